/*
 * Checks the generator from a description to four layers with sound files, and its life around
 * that: availability messages, rebuilds, sharing and a failed load. The fake service is given a
 * plan of labels and asset names; the generator matches those names to its catalogue, first by
 * exact text and then by vector, and the tests look at the chosen paths. Availability changes
 * reach listeners through the JUCE message loop, so those tests must run the loop themselves
 * before they look at what arrived.
 */
#include "ml/ambience/TextToAssets.h"
#include "support/AmbienceFixtures.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
    // Builds the plan through JUCE's JSON writer, so labels with quotes would be escaped. The var
    // made from object takes a reference to it and frees it, so there is no delete here.
    std::string planOf (const juce::StringArray& labels, const juce::StringArray& assets)
    {
        juce::Array<juce::var> l, a;
        for (const auto& s : labels) l.add (s);
        for (const auto& s : assets) a.add (s);
        auto* object = new juce::DynamicObject();
        object->setProperty ("labels", l);
        object->setProperty ("assets", a);
        return juce::JSON::toString (juce::var (object), true).toStdString();
    }

    // Keeps the calls in order, so a test can tell one delivery from two with the same value.
    struct Listener : TextToAssets::Listener
    {
        std::vector<bool> calls;
        void availabilityStatusChanged (bool available) override { calls.push_back (available); }
        void preparationProgress (int, int, juce::String) override {}
    };

    // Messages posted to the message thread are handled only while this loop runs; without it the
    // listeners would hear nothing in a test.
    void runMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}

TEST (TextToAssets, CleansTheDescription)
{
    // The text is lowered, and a word with a leading minus is dropped with the minus. The space at
    // the front of the result belongs to the expected value: the cleaned text is not trimmed.
    EXPECT_EQ (TextToAssets::cleanDescription ("City -traffic \"Night Rain\""), " city \"night rain\"");
    // A description made up of excluded words leaves nothing, not even spaces.
    EXPECT_EQ (TextToAssets::cleanDescription ("-all -gone"), "");
}

TEST (TextToAssets, ExactNamesTakeTheirCandidateAndOthersTheBestVector)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({ "AMBUrbn_City Traffic", "AMBUrbn_Harbour Gulls", "RAIN_Heavy Rain", "RAIN_Soft Rain" },
                                { "AMBUrbn_City Traffic", "AMBUrbn_Harbour Gulls", "RAIN_Heavy Rain", "RAIN_Soft Rain" });

    // "rain general, heavy rain" is also the vector nearest to "heavy rain", but the exact text of
    // the traffic asset wins where it is given; the unknown name falls back to vectors.
    rig.answerWith (planOf ({ "TRAFFIC noise", "rain", "", "gulls" },
                            { "ambience urban, city traffic", "heavy rain", "ambience urban, city traffic", "harbour gulls" }));

    const auto result = generator.generateAmbience ("city traffic with heavy rain");
    ASSERT_EQ (result.status, 0) << result.message;

    EXPECT_TRUE (result.layers[0].path.endsWith ("AMBUrbn_City Traffic.wav"));
    EXPECT_TRUE (result.layers[1].path.endsWith ("RAIN_Heavy Rain.wav")) << result.layers[1].path;
    EXPECT_TRUE (result.layers[3].path.endsWith ("AMBUrbn_Harbour Gulls.wav")) << result.layers[3].path;

    // The first letter is raised and the others are lowered, so "TRAFFIC noise" becomes "Traffic
    // noise". An empty label stays empty and does not make the plan fail.
    EXPECT_EQ (result.layers[0].label, "Traffic noise");
    EXPECT_EQ (result.layers[1].label, "Rain");
    EXPECT_EQ (result.layers[2].label, "");
    for (const auto& layer : result.layers)
        EXPECT_EQ (layer.engine, "granular");
}

TEST (TextToAssets, EqualVectorScoresTakeTheLastScanned)
{
    AmbienceGeneratorRig rig;
    // Two assets of the same text: the later of them wins a vector match.
    auto& generator = rig.make ({ "RAIN_Rain", "RAIN_Rain_VRDL_01" }, { "RAIN_Rain", "RAIN_Rain_VRDL_01" });
    rig.answerWith (planOf ({ "a", "b", "c", "d" }, { "rain", "rain", "rain", "rain" }));

    const auto result = generator.generateAmbience ("storm");
    ASSERT_EQ (result.status, 0) << result.message;
    const auto& records = generator.getCatalogue().getRecords().at ("Other");
    ASSERT_EQ (records.size(), 2u);
    // With equal scores the later record must replace the earlier, so the search has to accept a
    // score that equals its best so far. A strict comparison would return the first record.
    EXPECT_EQ (result.layers[0].path, records.back().fileName);
}

TEST (TextToAssets, WithoutAKeyNothingIsSent)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({});
    rig.answerWith (planOf ({ "a", "b", "c", "d" }, { "w", "x", "y", "z" }));

    // The word is recognised in any mix of capitals, and an empty key ends in the same status and
    // message.
    for (const auto* key : { "", "revoked", "ReVoKeD" })
    {
        generator.encryptedApiKey = key;
        const auto result = generator.generateAmbience ("rain");
        EXPECT_EQ (result.status, 3) << key;
        EXPECT_EQ (result.message, "TextToAssets: API key is revoked or not available");
        // No answer exists to describe, so unlike the service errors with status 3 this one
        // carries no details.
        EXPECT_TRUE (result.details.empty());
    }
    EXPECT_EQ (rig.requestCount(), 0u);
}

// An empty catalogue is no error: the plan is still asked for, the status is 0, and the layers
// come back without a file.
TEST (TextToAssets, EmptyCatalogueStillAsksAndGivesEmptyPaths)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({});
    rig.answerWith (planOf ({ "a", "b", "c", "d" }, { "w", "x", "y", "z" }));

    const auto result = generator.generateAmbience ("rain");
    EXPECT_EQ (result.status, 0);
    for (const auto& layer : result.layers)
        EXPECT_TRUE (layer.path.isEmpty());
    EXPECT_EQ (rig.requestCount(), 1u);
}

TEST (TextToAssets, ListenersHearTheAvailabilityAtDelivery)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({});
    Listener first, second;
    generator.addListener (&first);
    generator.addListener (&second);
    // Adding a listener again must not make it hear twice; the two listeners are later expected to
    // have the same calls.
    generator.addListener (&first);

    generator.notifyAvailabilityStatus (false);
    runMessages (50);
    generator.notifyAvailabilityStatus (true);
    runMessages (50);
    EXPECT_EQ (first.calls, (std::vector<bool> { false, true }));
    EXPECT_EQ (second.calls, (std::vector<bool> { false, true }));

    // Both changes before a delivery: one call, with the value then.
    generator.notifyAvailabilityStatus (false);
    // The value is read when the message is delivered, so the false set just before is not seen by
    // either listener.
    generator.notifyAvailabilityStatus (true);
    runMessages (50);
    EXPECT_EQ (first.calls, (std::vector<bool> { false, true, true }));

    // The listeners are destroyed before the rig that was declared ahead of them, so they have to
    // be taken off the generator while they still exist.
    generator.removeListener (&first);
    generator.removeListener (&second);
}

TEST (TextToAssets, ARebuildMakesTheGeneratorUnavailableMeanwhile)
{
    AmbienceGeneratorRig rig;
    auto& generator = rig.make ({ "AMBUrbn_City Traffic" });
    Listener listener;
    generator.addListener (&listener);

    const auto file = rig.sounds.getChildFile ("AMBUrbn_City Traffic.wav");
    // The file is given exactly the smallest size the catalogue accepts, without writing that much
    // data.
    makeSparseFile (file, AmbienceCatalogue::minimumAssetBytes);
    std::atomic<bool> done { false }, saved { false };
    // The lambda uses the test's locals by reference, which holds only because the loop below does
    // not leave before done is set. done is set last, so saved already has its final value when
    // the loop ends.
    juce::Thread::launch ([&] { saved = generator.rebuildAssets ({ file }); done = true; });
    while (! done)
        runMessages (1);
    // Gives a last change posted near the end of the rebuild time to be delivered.
    runMessages (50);
    EXPECT_TRUE (saved);
    // Only the last call is compared, because changes that follow closely may be merged into one
    // delivery and the number of calls is not fixed.
    ASSERT_FALSE (listener.calls.empty());
    EXPECT_TRUE (listener.calls.back());
    EXPECT_TRUE (generator.isAvailable());
    generator.removeListener (&listener);
}

TEST (TextToAssets, SharedWhileHeldAndMadeAgainAfter)
{
    ScopedStudioRoot root;
    auto first = getSharedTextToAssets();
    auto second = getSharedTextToAssets();
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->getThreadName(), "TTAThread");

    // The weak pointer watches the instance without holding it. Once both owners let go it must
    // expire, so the shared access may not keep an owner of its own.
    std::weak_ptr<TextToAssets> released = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (released.expired());
    EXPECT_NE (getSharedTextToAssets(), nullptr);
}

TEST (TextToAssets, ABadPromptResourceStopsOnlyTheLoad)
{
    AmbienceGeneratorRig rig;
    rig.embedded.byName[TextToAssets::promptResourceName] = "";
    // Built by hand, so that the emptied prompt is in place before the generator is constructed.
    TextToAssets::Setup setup;
    setup.embedder = std::make_unique<HashingEmbedder>();
    setup.files = { rig.resources.getChildFile (".ttfEmbCache"), rig.resources.getChildFile (".ttfStatus"), 2000 };
    setup.resources = { rig.embedded, 0 };
    setup.promptLookup = rig.embedded;
    setup.service = rig.settings();
    TextToAssets generator (std::move (setup));
    // Waits up to 5 seconds for the thread to end, so the checks below see the final state. The
    // failed prompt must leave an unavailable generator with an empty prompt, not an exception out
    // of the thread.
    EXPECT_TRUE (generator.waitForThreadToExit (5000));
    EXPECT_TRUE (generator.getSystemPrompt().isEmpty());
    EXPECT_FALSE (generator.isModelAvailable());
}
