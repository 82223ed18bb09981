/*
 * Floods the panel with selection requests from a second thread while the message thread pumps,
 * and checks that the last one is shown.
 */
#include "engines/EnginePanelRig.h"

#include <atomic>
#include <thread>

namespace vardel::test
{
TEST (EnginePanelConcurrency, PlayedSamplesFromAnotherThreadArriveAsTheLatestOnTheMessageThread)
{
    for (const auto* type : { "CoreEngine", "Vehicle" })
    {
        SCOPED_TRACE (type);
        EnginePanelRig rig (type);
        rig.drop (rig.writeSamples (3));
        ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "3 of 3"; }));
        auto& engine = rig.sound().engine;
        const auto chosen = engine.currentSample.load();

        std::atomic<bool> finished { false };
        std::thread voices ([&]
        {
            for (int i = 0; i < 5000; ++i)
                rig.panel->requestSelection (i % 3, false);

            rig.panel->requestSelection (1, false);
            finished.store (true);
        });

        while (! finished.load())
            DesktopMouse::pump (2);

        // The join comes before the assertion, since returning early with a joinable thread would
        // end the program.
        voices.join();
        ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "2 of 3"; }));
        EXPECT_EQ (rig.panel->currentSampleIndex, 1);
        // These requests pass false, so the display moves while the engine keeps its own choice.
        EXPECT_EQ (engine.currentSample.load(), chosen);
    }
}
}
