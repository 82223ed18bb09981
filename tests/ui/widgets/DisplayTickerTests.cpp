#include "ui/widgets/DisplayTicker.h"
#include "ui/widgets/NotifierFrameDrive.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

using vardel::DisplayTicker;
using vardel::MessageThreadNotifier;
using vardel::test::pumpMessagesUntil;

namespace
{
    /** A window holding a panel holding the ticking view. */
    struct TickingView : ::testing::Test
    {
        TickingView()
        {
            window.setSize (200, 100);
            panel.setBounds (0, 0, 200, 100);
            view.setBounds (10, 10, 50, 50);
            window.addAndMakeVisible (panel);
            panel.addAndMakeVisible (view);
        }

        juce::Component window, panel, view;
        int ticks = 0;
        DisplayTicker ticker { view, 30, [this] { ++ticks; } };
    };
}

TEST_F (TickingView, AFrameTicksItOncePerInterval)
{
    ticker.frame();
    EXPECT_EQ (ticks, 1);
    ticker.frame();
    EXPECT_EQ (ticks, 1) << "a second frame within the interval";

    ticker.setInterval (0);
    ticker.frame();
    EXPECT_EQ (ticks, 2);
}

TEST_F (TickingView, TheFramesOfTheWindowItIsInTickItAndNothingElseDoes)
{
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (ticks, 0) << "in no window";

    vardel::test::DesktopMouse onDesktop (window);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ticks >= 3; }, 10000));
}

TEST (NotifierFrameDrive, AWindowsFramesServeTheNotifiersUntilTheyStop)
{
    int calls = 0;
    MessageThreadNotifier notifier ([&calls] { ++calls; });
    juce::Component window, editor;
    window.setSize (100, 100);
    window.addAndMakeVisible (editor);
    vardel::NotifierFrameDrive drive (editor);
    EXPECT_FALSE (drive.isDriving()) << "no frames come before the window is on the desktop";
    EXPECT_TRUE (MessageThreadNotifier::isPollTimerRunning());

    {
        vardel::test::DesktopMouse onDesktop (window);
        ASSERT_TRUE (pumpMessagesUntil ([&drive] { return drive.isDriving(); }, 10000));
        EXPECT_FALSE (MessageThreadNotifier::isPollTimerRunning());

        notifier.notify();
        EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls == 1; }, 10000));
    }

    // The window left the desktop: the notifiers' timer finds the frames gone and polls again.
    EXPECT_TRUE (pumpMessagesUntil ([] { return MessageThreadNotifier::isPollTimerRunning(); },
                                    10 * MessageThreadNotifier::frameWatchIntervalMs));
    notifier.notify();
    EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls == 2; }, 2000));
}
