/*
 * These tests drive a module's processor through the path that a parameter change takes: the
 * change is made on the module, marked on the processor's attachment, and delivered to the
 * attachment's callback when a block runs. The processor under test is either taken from the
 * module before it has voices, or reached by voice index after placeInVoices. Callbacks write into
 * locals of the test, which then checks how often, in which order and with which values they ran.
 * The last test moves the blocks to a second thread while the main thread keeps changing
 * parameters.
 */
#include "framework/VwidgetProcessor.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vardel::VwidgetProcessor;
using vardel::test::linearSpecs;
using vardel::test::TestProcessor;
using vardel::test::TestVwidget;

TEST (VwidgetProcessor, PrepareToPlayLeavesTwoInputsAndTwoOutputs)
{
    TestVwidget module ("Test", "Test0", linearSpecs ({ "A" }));
    auto pending = module.takePendingProcessor();
    auto& processor = dynamic_cast<TestProcessor&> (*pending);

    // Starting from mono makes the later check meaningful: a processor that was already stereo
    // would pass without prepareToPlay setting the layout.
    processor.setPlayConfigDetails (1, 1, 44100.0, 64);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getSampleRate(), 48000.0);
    EXPECT_EQ (processor.getBlockSize(), 256);
    EXPECT_EQ (processor.preparedSampleRate, 48000.0);
}

TEST (VwidgetProcessor, AttachmentsByIdAndTheirKinds)
{
    int blockCalls = 0;
    TestVwidget module ("Test", "Test0", linearSpecs ({ "A", "B", "C" }), [&] (vardel::Vwidget& owner)
    {
        // B is listed twice with different intervals and C not at all, which sets up the repeated
        // id and the missing id checked below.
        return std::make_unique<TestProcessor> (owner, std::vector<VwidgetProcessor::ParameterCallbackSpec> {
            { "A", [&] (float) { ++blockCalls; }, 0 }, { "B", [] (float) {}, 16 }, { "B", [] (float) {}, 4 } });
    });
    module.placeInVoices (1);
    auto& processor = module.processorAt (0);

    EXPECT_FALSE (processor.getAttachment ("A")->isPerSample());
    // A repeated id points to the newest attachment.
    EXPECT_EQ (processor.getAttachment ("B")->getDeliveryInterval(), 4);
    EXPECT_EQ (processor.getAttachments().size(), 3u);
    EXPECT_THROW (processor.getAttachment ("C"), std::out_of_range);

    // Interval 0: at most one call per block, made while the block starts.
    processor.prepareToPlay (48000.0, 32);
    // Calls made while placing and preparing don't count here.
    blockCalls = 0;
    module.getParameter ("A")->setDenormalisedValue (0.25f);
    module.getParameter ("A")->setDenormalisedValue (0.5f);
    processor.startParameterBlock (32);
    EXPECT_EQ (blockCalls, 1);

    // Steps through the 32 samples of the block started by hand. The runBlock after it starts a
    // further block, and as nothing has changed since, the count must stay at 1.
    for (int i = 0; i < 32; ++i)
        processor.advanceParameters();

    processor.runBlock (32);
    EXPECT_EQ (blockCalls, 1);
}

TEST (VwidgetProcessor, ListenersAndModulators)
{
    TestVwidget module ("Test", "Test0", linearSpecs ({ "A" }));
    auto pending = module.takePendingProcessor();

    std::vector<float> heard;
    pending->addParameterListener ("A", [&] (float v) { heard.push_back (v); });
    // An unknown id is accepted without an exception, unlike in getAttachment. The callback
    // negates its value, so if it ran, a -0.75 would show up in the list.
    pending->addParameterListener ("Missing", [&] (float v) { heard.push_back (-v); });
    module.getParameter ("A")->setDenormalisedValue (0.75f);
    // No block has run, so the listener must have been called from within setDenormalisedValue
    // itself.
    EXPECT_EQ (heard, std::vector<float> { 0.75f });

    auto& first = pending->addModulator (true);
    auto& second = pending->addModulator (false);
    EXPECT_EQ (pending->getNumModulators(), 2);
    // The first reference is compared after the second modulator was added, so adding one must not
    // move those already there.
    EXPECT_EQ (pending->getModulator (0), &first);
    EXPECT_EQ (pending->getModulator (1), &second);
    EXPECT_TRUE (first.perSample);
    EXPECT_FALSE (second.perSample);
    EXPECT_EQ (pending->getModulator (2), nullptr);
}

TEST (VwidgetProcessor, ABlockSeesEveryChangedAttachmentOnceInAttachmentOrder)
{
    // More attachments than one word of change bits holds, and more than all of them reach.
    constexpr int numBlockRate = 300;
    std::vector<juce::String> ids;

    for (int i = 0; i < numBlockRate; ++i)
        ids.push_back ("P" + juce::String (i));

    ids.push_back ("Glide");
    std::vector<vardel::ParameterSpec> specs;

    for (auto& id : ids)
        specs.push_back ({ id, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f });

    std::vector<std::pair<int, float>> calls;
    int glideCalls = 0;

    TestVwidget module ("Test", "Test0", specs, [&] (vardel::Vwidget& owner)
    {
        std::vector<VwidgetProcessor::ParameterCallbackSpec> entries;

        for (int i = 0; i < numBlockRate; ++i)
            entries.push_back ({ ids[(size_t) i], [&calls, i] (float v) { calls.push_back ({ i, v }); }, 0 });

        entries.push_back ({ "Glide", [&] (float) { ++glideCalls; }, 1 });
        return std::make_unique<TestProcessor> (owner, entries);
    });
    module.placeInVoices (1);
    auto& processor = module.processorAt (0);
    processor.prepareToPlay (48000.0, 32);

    const auto blocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
            processor.runBlock (32);
    };

    // Uses up deliveries left over from preparing, so that the lists cleared next record only the
    // changes made below.
    blocks (2);
    calls.clear();
    glideCalls = 0;

    // The changes are made out of attachment order, and P65 changes twice. The block must still
    // report 3, 65, 69, 299, with P65 once and at its last value, 0.75.
    module.getParameter ("P69")->setDenormalisedValue (0.5f);
    module.getParameter ("P3")->setDenormalisedValue (0.25f);
    module.getParameter ("P65")->setDenormalisedValue (0.1f);
    module.getParameter ("P65")->setDenormalisedValue (0.75f);
    module.getParameter ("P299")->setDenormalisedValue (0.125f);
    blocks (1);
    EXPECT_EQ (calls, (std::vector<std::pair<int, float>> { { 3, 0.25f }, { 65, 0.75f }, { 69, 0.5f }, { 299, 0.125f } }));

    calls.clear();
    blocks (3);
    EXPECT_TRUE (calls.empty());

    // A glide keeps delivering without further changes, until the block after it ends.
    const auto rampBlocks = (processor.getAttachment ("Glide")->getRampLength() + 31) / 32;
    module.getParameter ("Glide")->setDenormalisedValue (1.0f);
    blocks (rampBlocks + 5);
    // Interval 1 gives 32 calls a block, for the blocks of the ramp and one more. With a ramp of
    // 100 samples, rampBlocks is (100 + 31) / 32 = 4, so 9 blocks run and the first 5 make 160
    // calls.
    EXPECT_EQ (glideCalls, 32 * (rampBlocks + 1));
    EXPECT_TRUE (calls.empty());

    // Preparing again delivers every block-rate value once more.
    processor.prepareToPlay (48000.0, 32);
    // Drops whatever prepareToPlay itself delivered. The block that follows must deliver nothing,
    // so preparing may not leave old changes waiting.
    calls.clear();
    blocks (1);
    EXPECT_TRUE (calls.empty());
    module.getParameter ("P0")->setDenormalisedValue (0.5f);
    module.getParameter ("P64")->setDenormalisedValue (0.5f);
    blocks (1);
    // P0 and P64 are the first attachments of two neighbouring words of change bits.
    EXPECT_EQ (calls, (std::vector<std::pair<int, float>> { { 0, 0.5f }, { 64, 0.5f } }));
}

TEST (VwidgetProcessorConcurrency, ChangesMadeOnAnotherThreadWhileBlocksRunAllArrive)
{
    constexpr int numAttachments = 70;
    std::vector<vardel::ParameterSpec> specs;

    for (int i = 0; i < numAttachments; ++i)
        specs.push_back ({ "P" + juce::String (i), "P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f });

    // Written and read on the block thread only.
    std::vector<float> lastDelivered ((size_t) numAttachments, -1.0f);

    // Declared after lastDelivered because the callbacks keep a reference to it, so the module is
    // destroyed first.
    TestVwidget module ("Test", "Test0", specs, [&] (vardel::Vwidget& owner)
    {
        std::vector<VwidgetProcessor::ParameterCallbackSpec> entries;

        for (int i = 0; i < numAttachments; ++i)
            entries.push_back ({ "P" + juce::String (i), [&lastDelivered, i] (float v) { lastDelivered[(size_t) i] = v; }, 0 });

        return std::make_unique<TestProcessor> (owner, entries);
    });
    module.placeInVoices (1);
    auto& processor = module.processorAt (0);
    processor.prepareToPlay (48000.0, 32);

    std::atomic<bool> written { false };
    std::thread blocks ([&]
    {
        while (! written.load())
            processor.runBlock (32);

        // Once written reads true, every change has been made, but the last block of the loop may
        // have started before some of them. These blocks deliver what was still waiting.
        processor.runBlock (32);
        processor.runBlock (32);
    });

    // Each round moves one attachment of each word, so that both words keep changing.
    for (int round = 1; round <= 2000; ++round)
    {
        const auto value = (float) round / 2000.0f;
        module.getParameter ("P" + juce::String (round % 64))->setDenormalisedValue (value);
        module.getParameter ("P" + juce::String (64 + round % 6))->setDenormalisedValue (value);
    }

    written = true;
    // The vector has no lock of its own, so it may be read here only after the join.
    blocks.join();

    // The last value written to each attachment is the one it delivered last.
    for (int i = 0; i < numAttachments; ++i)
    {
        // Finds the last round up to 2000 that wrote attachment i. For i = 17 that is 2000 - 1983
        // % 64 = 1937, and 1937 % 64 is 17. For i = 69 it is 2000 - 1995 % 6 = 1997, and 1997 % 6
        // is 5.
        const int lastRound = i < 64 ? 2000 - ((2000 - i) % 64) : 2000 - ((2000 - (i - 64)) % 6);
        EXPECT_EQ (lastDelivered[(size_t) i], (float) lastRound / 2000.0f) << "P" << i;
    }
}
