/*
 * Checks that notifications arriving on a foreign thread are carried out later by the message
 * thread, and that those still queued when a view is destroyed do nothing. The tests share one
 * pattern: call the view from a thread, join it, pump until the effect shows, then queue late
 * calls, delete the view and pump again. The thread is joined before the deletion, so that queued
 * messages, not running calls, are what outlives the view.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "support/TestCorpusAnalysis.h"
#include "views/EditModeComponent.h"
#include "views/SharedModeComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vardel::SharedModeComponent;

namespace
{
    struct SharedModeConcurrency : ::testing::Test
    {
        SharedModeConcurrency()
        {
            vardel::test::pumpMessagesUntil ([this] { return ! processor.isStartupLoadPending(); }, 10000);
        }

        // The fixture holds no view, because each test deletes its own halfway through and the
        // processor must outlive it.
        VardelStudioAudioProcessor processor;
        juce::Value mode { processor.getEditorModeValue() };
    };
}

TEST_F (SharedModeConcurrency, RemovalsFromAnotherThreadRunOnTheMessageThreadAndNotAfterTheAreaIsGone)
{
    auto area = std::make_unique<SharedModeComponent> (processor, mode, processor.getRecorder());
    area->setSize (1144, 662);
    const auto before = area->getNumPanels();
    for (int i = 0; i < 3; ++i)
        area->addModuleOfType ("XYPad");
    ASSERT_EQ (area->getNumPanels(), before + 3);

    juce::Array<vardel::Vwidget*> pads;
    // Matching on the hyphen collects the three pads added above and leaves out other ids such as
    // XYPad0.
    for (auto* module : processor.getVwidgets())
        if (module->getId().startsWith ("XYPad-"))
            pads.add (module);
    ASSERT_EQ (pads.size(), 3);

    // The first pad's removal is told from a thread and carried out by the message thread.
    std::thread first ([&] { area->vwidgetRemoved (pads[0]); });
    first.join();
    // Nothing has been pumped since the thread ran, so the panel must still be there; if it were
    // gone, the foreign thread would have removed it itself.
    EXPECT_NE (area->getPanel (pads[0]->getId()), nullptr);
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return area->getPanel (pads[0]->getId()) == nullptr; }, 2000));

    // Many more while the message thread delivers them; the area goes before the last ones run.
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        // The index alternates between pads 1 and 2, so each is reported 100 times and the repeats
        // after its panel has gone must do no harm.
        for (int i = 0; i < 200; ++i)
            area->vwidgetRemoved (pads[1 + i % 2]);
        done = true;
    });
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return done.load() && area->getNumPanels() == before; }, 5000));
    host.join();
    EXPECT_EQ (area->getNumPanels(), before);

    std::thread late ([&] { for (int i = 0; i < 50; ++i) area->vwidgetRemoved (pads[1]); });
    late.join();
    area.reset();
    vardel::test::pumpMessagesUntil ([] { return false; }, 100);
    // The host keeps its modules: the views only drop their panels.
    EXPECT_NE (processor.getVwidget (pads[1]->getId()), nullptr);
}

TEST_F (SharedModeConcurrency, RecorderStateChangesFromAnotherThreadRepaintOnTheMessageThread)
{
    auto area = std::make_unique<SharedModeComponent> (processor, mode, processor.getRecorder());
    area->setSize (1144, 662);

    std::atomic<int> changes { 0 };
    std::thread recorderThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            area->recorderStateChanged (i % 3);
            // Counted after the call returns, so a count of 300 means that all the calls have been
            // made.
            ++changes;
        }
    });
    // The message thread repaints meanwhile; nothing is painted on the recorder's thread.
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return changes.load() == 300; }, 5000));
    recorderThread.join();
    vardel::test::pumpMessagesUntil ([] { return false; }, 50);

    std::thread late ([&] { for (int i = 0; i < 50; ++i) area->recorderStateChanged (1); });
    late.join();
    // The late repaints are still queued here. Nothing is asserted afterwards: the test passes if
    // the pump runs them without touching the deleted view.
    area.reset();
    vardel::test::pumpMessagesUntil ([] { return false; }, 100);
}

TEST_F (SharedModeConcurrency, EngineRemovalsFromAnotherThreadReachTheTabsOnce)
{
    auto customData = processor.getParameterManager().getState().getChildWithName ("CUSTOMDATA");
    auto view = std::make_unique<vardel::EditModeComponent> (processor, customData);
    // Created after the view, which must give the engine a panel in the first tab without a pump.
    auto* engine = processor.createVwidget ("Morphane", "Tab1");
    ASSERT_NE (engine, nullptr);
    auto& tabs = view->getEngineTabs();
    ASSERT_EQ (tabs.getTabOf (engine->getId()), 0);

    std::thread host ([&] { for (int i = 0; i < 100; ++i) view->vwidgetRemoved (engine); });
    host.join();
    // Taken before any pump: the 100 queued removals of one engine must lower this by exactly 1.
    const auto panels = tabs.getLayout (0)->getNumPanels();
    EXPECT_NE (tabs.getLayout (0)->getPanel (engine->getId()), nullptr);
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return tabs.getLayout (0)->getPanel (engine->getId()) == nullptr; }, 2000));
    EXPECT_EQ (tabs.getLayout (0)->getNumPanels(), panels - 1);
    EXPECT_EQ (tabs.getTabOf (engine->getId()), -1);

    std::thread late ([&] { for (int i = 0; i < 20; ++i) view->vwidgetRemoved (engine); });
    late.join();
    view.reset();
    vardel::test::pumpMessagesUntil ([] { return false; }, 100);
}
