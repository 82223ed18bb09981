#include "support/TestModuleHost.h"
#include "views/ModulationAssigner.h"
#include "views/ModulationAssignerTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace vardel;

namespace
{
    const juce::StringArray sourceTypes { "XYPad", "MacroSlider" };

    /** Runs the work on a thread of its own while the message loop runs (the host's removal
        waits for the message thread there). */
    void runOnOtherThread (std::function<void()> work)
    {
        std::atomic<bool> done { false };
        std::thread thread ([&] { work(); done = true; });
        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        thread.join();
    }
}

// The host may remove a module on another thread; its processing guard holds the message
// manager's lock meanwhile, so the assigner's pages and tables go at once and safely.
TEST (ModulationAssignerConcurrencyTests, RemovalFromAnotherThreadTakesThePagesAway)
{
    test::TestModuleHost host;
    ModulationAssigner assigner (host, sourceTypes);
    const auto pad = host.createVwidget ("XYPad", "")->getId();
    const auto macro = host.createVwidget ("MacroSlider", "")->getId();
    host.addModulation (macro, 0, "MasterFXFilter", "Cutoff", 0.2f, 0);
    ASSERT_EQ (assigner.getTable ({ macro, 0 })->rowCount, 1);
    assigner.showTabNamed (pad + "0");

    runOnOtherThread ([&host, pad, macro] { host.removeVwidget (pad); host.removeVwidget (macro); });

    EXPECT_EQ (assigner.getTable ({ pad, 0 }), nullptr);
    EXPECT_EQ (assigner.getTable ({ macro, 0 }), nullptr);
    EXPECT_EQ (assigner.dropArea->multiDropComponents.size(), 0);
    EXPECT_EQ (assigner.getCurrentTabName(), "Assign");
    EXPECT_EQ (assigner.getNumTabs(), 1);
}
