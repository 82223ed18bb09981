/*
 * Checks a pop-up window's scale, its opacity on the desktop and its behaviour while modal. A
 * small subclass gives it a size and something to paint, and opens up its style flags. The tests
 * that put a window on the desktop take it off again at the end, because the desktop is shared by
 * the whole process.
 */
#include "support/TestCorpusAnalysis.h"
#include "views/DesktopPopupWindow.h"

#include <gtest/gtest.h>

using vardel::DesktopPopupWindow;

namespace
{
    struct Popup : DesktopPopupWindow
    {
        Popup() : DesktopPopupWindow ("Popup") { setSize (200, 120); }
        // Lets a test hand the window's own flags to the general addToDesktop call.
        int styleFlags() const { return getDesktopWindowStyleFlags(); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    // JUCE keeps desktop components from back to front, so the last one is in front; null when
    // there are none.
    juce::Component* frontDesktopComponent()
    {
        auto& desktop = juce::Desktop::getInstance();
        return desktop.getNumComponents() > 0 ? desktop.getComponent (desktop.getNumComponents() - 1) : nullptr;
    }
}

TEST (DesktopPopupWindow, ScalesWithTheEditor)
{
    Popup popup;
    EXPECT_EQ (popup.getName(), "Popup");
    EXPECT_FALSE (popup.isOnDesktop());
    EXPECT_FLOAT_EQ (popup.getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor());

    popup.scaleFactor = 0.8f;
    EXPECT_FLOAT_EQ (popup.getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor() * 0.8f);
}

TEST (DesktopPopupWindow, GoesOnTheDesktopOpaqueWithoutTransparentWindows)
{
    Popup popup;
    // Asks for transparency, so an opaque result can only come from the window's own decision when
    // it goes on the desktop.
    popup.setOpaque (false);
    popup.addToDesktop();
    ASSERT_TRUE (popup.isOnDesktop());
    ASSERT_NE (popup.getPeer(), nullptr);

    const bool transparent = juce::Desktop::canUseSemiTransparentWindows();
    EXPECT_EQ (popup.isOpaque(), ! transparent);
    EXPECT_EQ ((popup.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0, transparent);
    EXPECT_EQ (popup.getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    popup.removeFromDesktop();

    // Added as any component is, with the window's own flags.
    Popup other;
    other.setOpaque (false);
    // The cast reaches the overload that takes flags. That function is virtual, so the pop-up's
    // handling still applies.
    static_cast<juce::Component&> (other).addToDesktop (other.styleFlags());
    EXPECT_EQ (other.isOpaque(), ! transparent);
    EXPECT_EQ ((other.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0, transparent);
    other.removeFromDesktop();
}

TEST (DesktopPopupWindow, AnInputAttemptWhileModalBringsItToTheFront)
{
    Popup popup;
    popup.addToDesktop();
    popup.setVisible (true);

    // Another window raised over the modal pop-up (JUCE may bring a modal component forward
    // by itself when the other window's activation arrives, so its order is not checked here).
    juce::DocumentWindow other ("Other", juce::Colours::black, 0, true);
    other.setSize (300, 200);
    other.setVisible (true);
    popup.enterModalState (false);
    other.toFront (false);

    // Called directly, in place of a real click on the other window. The pump gives the window
    // system time to apply the new order.
    popup.inputAttemptWhenModal();
    vardel::test::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (frontDesktopComponent(), &popup);
    EXPECT_TRUE (popup.isCurrentlyModal());

    // The modal state ends before the window leaves the desktop, so it does not linger into later
    // tests.
    popup.exitModalState (0);
    popup.removeFromDesktop();
}
