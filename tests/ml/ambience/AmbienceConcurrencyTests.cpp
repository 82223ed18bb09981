/*
 * Makes generator operations overlap on purpose and checks that they neither deadlock nor lose
 * catalogue entries. The first test holds the start-up load inside a prompt lookup while three
 * threads call the generator; the second keeps a generation busy with a slow web reply while a
 * watcher is destroyed. Flags and sleeps set the order, so their sequence matters.
 */
#include "ml/FactoryAssetsWatcher.h"
#include "support/AmbienceFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
    const juce::StringArray names { "AMBUrbn_Traffic", "RAIN_Rain", "WIND_Wind" };
    const std::string plan = R"({"labels": ["a", "b", "c", "d"], "assets": ["rain general, rain", "x", "y", "z"]})";
}

// A generation, a rebuild and a catalogue reload all wait for the start-up load and for one another.
TEST (AmbienceConcurrency, AGenerationARebuildAndARemovalDuringTheLoad)
{
    AmbienceGeneratorRig rig;
    std::atomic<bool> release { false };
    // Holds the loading thread inside its lookup until release is set, then answers as the rig
    // normally does.
    rig.promptLookup = [&] (const char* name)
    {
        while (! release)
            juce::Thread::sleep (2);
        return rig.embedded (name);
    };
    rig.answerWith (plan);
    // Returns while the load is still held in the lookup, as the assertion on the running thread
    // requires.
    rig.make (names, {}, false);
    auto& generator = *rig.generator;
    ASSERT_TRUE (generator.isThreadRunning());

    juce::Array<juce::File> files;
    for (const auto& name : names)
    {
        files.add (rig.sounds.getChildFile (name + ".wav"));
        makeSparseFile (files.getLast(), AmbienceCatalogue::minimumAssetBytes);
    }

    AmbienceResult result;
    std::atomic<bool> rebuilt { false }, reloaded { false };
    std::thread generation ([&] { result = generator.generateAmbience ("heavy rain"); });
    std::thread rebuild ([&] { rebuilt = generator.rebuildAssets (files); });
    std::thread removal ([&] { reloaded = generator.reloadCatalogue(); });

    // Gives the three threads time to reach the generator while the load is held. release has to
    // be set before the joins, or the load would stay in its lookup.
    juce::Thread::sleep (100);
    release = true;
    generation.join();
    rebuild.join();
    removal.join();
    EXPECT_TRUE (generator.waitForThreadToExit (5000));

    EXPECT_EQ (result.status, 0) << result.message;
    EXPECT_TRUE (rebuilt);
    EXPECT_TRUE (generator.isAvailable());
    // The catalogue is read under the generator's lock. All three names must still be there after
    // the rebuild and the reload.
    const juce::ScopedLock scope (generator.lock);
    EXPECT_EQ (generator.getCatalogue().getAssetTexts().size(), 3u);
}

// The watcher's rebuild waits for a generation that holds the generator through a slow exchange;
// destroying the watcher meanwhile comes back at once and kills nothing.
TEST (AmbienceConcurrency, TheWatcherDestroyedWhileItsRebuildWaitsOnAGeneration)
{
    AmbienceGeneratorRig rig;
    auto slow = FakeWebService::Reply::json (200, serviceEnvelope (plan));
    // Longer than the 2000 ms allowed below: about 300 ms are used before the reset, so waiting
    // for the reply would take some 2700 ms and fail.
    slow.delayMs = 3000;
    rig.service.route ("POST", "/v1/messages", slow);
    rig.make (names);
    for (const auto& name : names)
        makeSparseFile (rig.sounds.getChildFile (name + ".wav"), AmbienceCatalogue::minimumAssetBytes);

    std::thread generation ([&] { rig.generator->generateAmbience ("rain"); });
    // A request at the service shows that the generation is inside its exchange before the watcher
    // starts.
    while (rig.requestCount() == 0)
        juce::Thread::sleep (5);

    auto watcher = std::make_unique<FactoryAssetsWatcher> (rig.sounds, 50, rig.generator);
    juce::Thread::sleep (300);
    const auto started = juce::Time::getMillisecondCounter();
    watcher.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);

    generation.join();
    // The rebuild that was given up must not record the folder as processed.
    EXPECT_FALSE (rig.resources.getChildFile (".ttfStatus").exists());
}
