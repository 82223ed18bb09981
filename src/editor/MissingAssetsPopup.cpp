/*
 * Wraps the library's missing-assets window in a component that passes calls through to it and
 * follows its visibility. A new list makes the inner window visible again, and when the inner
 * window hides itself the wrapper ends its modal state and hides too.
 */
#include "editor/MissingAssetsPopup.h"

#include "library/MissingAssetsWindow.h"

namespace vardel
{
MissingAssetsPopup::MissingAssetsPopup (const juce::String& missing)
    : window (std::make_unique<MissingAssetsWindow> (missing))
{
    // The refresh member is looked up at each recheck, so it can be set after construction; while
    // unset, the window gets nullopt.
    window->onRecheck = [this] (bool libraryChanged) -> std::optional<juce::String>
    {
        if (refresh)
            return refresh (libraryChanged);
        return std::nullopt;
    };
    addAndMakeVisible (*window);
    window->addComponentListener (this);
    setWantsKeyboardFocus (false);
}

MissingAssetsPopup::~MissingAssetsPopup()
{
    // Unregistered before the window member is destroyed, so its teardown cannot call back here.
    window->removeComponentListener (this);
}

void MissingAssetsPopup::setMissingAssets (const juce::String& missing)
{
    window->setMissingAssets (missing);
    // The window hides itself on closing, so a reused pop-up must show it again.
    window->setVisible (true);
}

int MissingAssetsPopup::getMissingFileCount() const { return window->getMissing().size(); }
int MissingAssetsPopup::getMessageHeight() const { return window->getMessageHeight(); }
int MissingAssetsPopup::getFileListIdealHeight() const { return window->getFileList().getIdealHeight(); }

void MissingAssetsPopup::resized()
{
    window->setBounds (getLocalBounds());
}

void MissingAssetsPopup::componentVisibilityChanged (juce::Component& component)
{
    // The window closes itself (OK, Escape, every file found); the pop-up goes with it.
    if (&component != window.get() || window->isVisible())
        return;
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}
} // namespace vardel
