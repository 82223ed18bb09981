/*
 * Drives parameter attachments block by block and checks the values they deliver to their
 * callbacks and write into their buffers. RecordingModule runs an attachment inside a processor
 * and logs each delivery with its block and sample, while other tests call an attachment directly
 * through prepareBlock, jumpToTarget and getValues. Together they cover glides to a new target,
 * delivery per sample, per interval and per block, and modulators that shift or scale the target.
 * The last two tests check that running blocks allocates nothing and that inputs from other
 * threads end in the right value.
 */
#include "framework/VAttachment.h"
#include "support/AllocationCounter.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using vardel::Modulator;
using vardel::ParameterSpec;
using vardel::VAttachment;
using vardel::VParameter;
using vardel::VwidgetProcessor;
using vardel::test::TestProcessor;
using vardel::test::TestVwidget;

namespace
{
// One callback call: the block it fell in, the sample the processor stood at, and the value in the
// parameter's own units.
struct Delivery
{
    int block, sample;
    float value;
};

// One module with the parameter "P" (0..1) whose processors record every delivery of "P".
struct RecordingModule
{
    // The interval is 1 for a delivery each sample, n for one every n samples, and 0 for one per
    // block with a change. The default value is the start of the range, so the first glide begins
    // at normalised 0. The callbacks capture this object's address, so it must stay where it was
    // built.
    explicit RecordingModule (int updateInterval, juce::NormalisableRange<float> range = { 0.0f, 1.0f })
    {
        // Room for 65536 deliveries up front, so that recording does not keep moving the log while
        // blocks run.
        deliveries.reserve (1 << 16);
        module = std::make_unique<TestVwidget> ("Test", "Test0", std::vector<ParameterSpec> { { "P", "P", range, range.start } },
            [this, updateInterval] (vardel::Vwidget& owner)
            {
                auto processor = std::make_unique<TestProcessor> (owner);
                // The callback needs the processor that will own it, so it keeps a plain pointer;
                // returning the unique_ptr hands over ownership without moving the object.
                auto* raw = processor.get();
                processor->addParameterCallbacks ({ { "P", [this, raw] (float v) { deliveries.push_back ({ block, raw->currentSample, v }); },
                                                      updateInterval } });
                return processor;
            });
        module->placeInVoices (1);
    }

    TestProcessor& processor() { return module->processorAt (0); }
    VParameter& parameter() { return *module->getParameter ("P"); }

    // Deliveries made while preparing are thrown away, so the tests count only what follows. Block
    // numbering restarts as well.
    void prepare (double sampleRate, int blockSize)
    {
        processor().prepareToPlay (sampleRate, blockSize);
        deliveries.clear();
        block = 0;
    }

    void runBlocks (int count, int blockSize)
    {
        // The block number carries on from one call to the next, so a delivery can be tied to the
        // call that caused it.
        for (int i = 0; i < count; ++i, ++block)
            processor().runBlock (blockSize);
    }

    // Declared before the module so that it is destroyed after it; the module's callbacks write
    // into this log.
    std::vector<Delivery> deliveries;
    int block = 0;
    std::unique_ptr<TestVwidget> module;
};

// Ignores both arguments, so a modulator using it scales by 0.5 whatever its value or depth.
float half (const float*, float) { return 0.5f; }

// Stores only the pointer. The buffer must stay alive and in place while the modulator is in use.
void pointAt (Modulator& modulator, float* values, int numValues)
{
    modulator.values = values;
    modulator.numValues = numValues;
}
float zero (const float*, float) { return 0.0f; }
}

// Checks the glide length, the number of deliveries and the values of one full glide from 0 to 1.
TEST (VAttachment, PerSampleRampsLandExactlyOnTheTargetThenFallSilent)
{
    struct Case { double sampleRate; int blockSize; int rampLength; };

    // 0.02 s as a float lies just below 0.02; a block longer than the glide stretches it to the block.
    for (const auto& c : { Case { 48000.0, 512, 959 }, Case { 44100.0, 512, 881 }, Case { 44100.0, 1024, 1024 },
                           Case { 44100.0, 64, 881 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.blockSize);
        RecordingModule rig (1);
        rig.prepare (c.sampleRate, c.blockSize);
        // The length is cut to whole samples: 0.02 s at 48000 Hz comes to just under 960 and gives
        // 959, and at 44100 Hz just under 882 and gives 881.
        EXPECT_EQ (rig.processor().getAttachment ("P")->getRampLength(), c.rampLength);

        rig.parameter().setDenormalisedValue (1.0f);
        // Runs well past the glide, for example 11 blocks of 512 samples for a glide of 959, so
        // that deliveries after settling would show up in the count.
        rig.runBlocks (4000 / c.blockSize + 4, c.blockSize);

        // Moving blocks, one settling block at the target, then nothing.
        const auto movingBlocks = (c.rampLength + c.blockSize - 1) / c.blockSize;
        // A glide of 959 samples in blocks of 512 touches 2 blocks, and with the settling block
        // that makes 3 * 512 = 1536 deliveries. For 881 samples in blocks of 64 it is 14 + 1
        // blocks, or 960.
        ASSERT_EQ ((int) rig.deliveries.size(), (movingBlocks + 1) * c.blockSize);

        const auto step = 1.0f / (float) c.rampLength;
        // Sample k has already taken k + 1 steps, so the first value delivered is one step above
        // 0. The tolerance allows for rounding that builds up over the additions.
        for (int k = 0; k < c.rampLength - 1; ++k)
        {
            ASSERT_NEAR (rig.deliveries[(size_t) k].value, (float) (k + 1) * step, 1.0e-4f) << k;
            ASSERT_LT (rig.deliveries[(size_t) k].value, 1.0f) << k;
        }

        // The last sample of the glide is set to the target instead of being added up, so exact
        // equality can be demanded from here on.
        for (size_t k = (size_t) c.rampLength - 1; k < rig.deliveries.size(); ++k)
            ASSERT_EQ (rig.deliveries[k].value, 1.0f) << k;
    }
}

TEST (VAttachment, AGlideAddsItsStepOnceASampleAcrossBlocksAndEndsOnTheTarget)
{
    // Blocks shorter and longer than the glide, starting before and inside it.
    for (const auto blockSize : { 64, 100, 256 })
    {
        SCOPED_TRACE (blockSize);
        // With a range of 8, the targets 3 and 7 are 0.375 and 0.875 in normalised form. Both are
        // exact in floats, so the model below can be compared bit for bit.
        RecordingModule rig (1, { 0.0f, 8.0f });
        rig.prepare (44100.0, blockSize);
        const auto rampLength = rig.processor().getAttachment ("P")->getRampLength();

        rig.parameter().setDenormalisedValue (3.0f);
        // Three blocks are 192, 300 or 768 samples, less than the 881 of the glide, so the next
        // target arrives while the first glide is still moving.
        rig.runBlocks (3, blockSize);
        rig.parameter().setDenormalisedValue (7.0f);
        rig.runBlocks (2 * rampLength / blockSize + 3, blockSize);

        // The first glide from 0 to 3/8, then from where it stood towards 7/8, step by step in floats.
        std::vector<float> expected;
        // The model works on the normalised value and scales by 8 only when storing it, which
        // keeps its rounding the same as that of the attachment.
        float current = 0.0f, step = 0.375f / (float) rampLength;
        auto left = rampLength;

        const auto glide = [&] (float target, int samples)
        {
            for (int i = 0; i < samples; ++i)
            {
                // Counts down once a sample and sets the target on the last one. With 2 samples
                // left, the first adds a step and the second lands on the target; from then on the
                // count stays at 0 and the value holds.
                if (left > 0 && --left > 0)
                    current += step;
                else
                    current = target;

                expected.push_back (8.0f * current);
            }
        };

        glide (0.375f, 3 * blockSize);
        left = rampLength;
        // A new target starts a full-length glide from the value reached so far, without a jump
        // and without reusing the rest of the old glide.
        step = (0.875f - current) / (float) rampLength;
        // The model runs for as many samples as were recorded, so this test compares values and
        // leaves the number of deliveries to the test before.
        glide (0.875f, (int) rig.deliveries.size() - 3 * blockSize);

        ASSERT_EQ (rig.deliveries.size(), expected.size());
        // Mismatches are counted rather than asserted one by one, so a wrong glide gives one
        // failure with a total instead of stopping at the first sample.
        int differing = 0;

        for (size_t k = 0; k < expected.size(); ++k)
            differing += rig.deliveries[k].value != expected[k] ? 1 : 0;

        EXPECT_EQ (differing, 0);
        EXPECT_EQ (rig.deliveries.back().value, 7.0f);
    }
}

TEST (VAttachment, DeliversEveryIntervalWithTheRampValuesOfThoseSamples)
{
    RecordingModule rig (64);
    rig.prepare (44100.0, 256);
    rig.parameter().setDenormalisedValue (0.5f);
    rig.runBlocks (1, 256);

    // The buffer still holds the ramp of the block just run, so each delivery can be checked
    // against the sample it belongs to.
    const auto* values = rig.processor().getAttachment ("P")->getValues();
    ASSERT_EQ (rig.deliveries.size(), 4u);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rig.deliveries[(size_t) i].sample, i * 64);
        EXPECT_EQ (rig.deliveries[(size_t) i].value, values[i * 64]);
        // Sample i * 64 has taken i * 64 + 1 steps of the 881-sample glide to 0.5; for i = 1 that
        // is 0.5 * 65 / 881, about 0.037.
        EXPECT_NEAR (rig.deliveries[(size_t) i].value, 0.5f * (float) (i * 64 + 1) / 881.0f, 1.0e-5f);
    }
}

TEST (VAttachment, BlockRateAppliesANewValueToTheWholeNextBlockOnce)
{
    RecordingModule rig (0, { 0.0f, 100.0f });
    rig.prepare (48000.0, 128);
    // Two blocks without a change deliver nothing and bring the block number to 2, where the new
    // value is expected below.
    rig.runBlocks (2, 128);
    EXPECT_TRUE (rig.deliveries.empty());

    rig.parameter().setDenormalisedValue (25.0f);
    rig.runBlocks (3, 128);

    ASSERT_EQ (rig.deliveries.size(), 1u);
    EXPECT_EQ (rig.deliveries[0].block, 2);
    EXPECT_EQ (rig.deliveries[0].value, 25.0f);

    const auto* values = rig.processor().getAttachment ("P")->getValues();
    // At block rate there is no ramp: the buffer holds the new value from its first sample.
    EXPECT_TRUE (std::all_of (values, values + 128, [] (float v) { return v == 25.0f; }));
}

TEST (VAttachment, ANoteSettlesGlidingAttachmentsOnTheirTargets)
{
    RecordingModule rig (1, { 0.0f, 10.0f });
    rig.prepare (48000.0, 64);
    rig.parameter().setDenormalisedValue (8.0f);
    // One block of 64 samples leaves the glide far from its end, so the note has something to
    // settle.
    rig.runBlocks (1, 64);
    rig.deliveries.clear();

    rig.module->startNote (0, 60, 1.0f);
    // The note itself makes the delivery, with no block run in between, and passes on the target
    // instead of the value the glide had reached.
    ASSERT_EQ (rig.deliveries.size(), 1u);
    EXPECT_EQ (rig.deliveries[0].value, 8.0f);
    EXPECT_EQ (rig.processor().notesOn, 1);
    EXPECT_EQ (rig.processor().lastNote, 60);
    EXPECT_EQ (rig.module->getLastProcessor(), &rig.processor());

    // Settled: the next note makes no delivery of its own.
    rig.runBlocks (2, 64);
    rig.deliveries.clear();
    rig.module->startNote (0, 61, 1.0f);
    EXPECT_TRUE (rig.deliveries.empty());
}

// Each row sets up one parameter with one modulator and compares the resulting value in the
// parameter's own units.
TEST (VAttachment, ModulationsFollowTheirDepthPolarityAndTransfer)
{
    struct Case
    {
        const char* what;
        bool perSample;
        juce::NormalisableRange<float> range;
        float base;             // own units
        int polarity;
        // A share of the normalised range, not own units: 0.4 on a range of 0 to 10 can move the
        // value by up to 4.
        float depth;
        float modulatorValue;
        Modulator::TransferFunction transfer;
        float expected;         // own units
    };

    // Without a transfer function, unipolar adds depth * value and bipolar depth * (value - 0.5),
    // so 0.4 at the top gives 0.9 or 0.7 from 0.5. Sums are limited to the range: 8 of 10 is 0.8,
    // plus 0.4 is 1.2, which ends at 10. A transfer function returns a factor instead. On the
    // decibel ranges it scales the gain, so half is about 6.02 dB down; on -50 to 50 it scales the
    // position, so 30 is 0.8, halved is 0.4, which is -10.
    const Case cases[] = {
        { "bipolar at the middle adds nothing",   false, { 0, 1 },      0.5f,  0, 0.4f, 0.5f, nullptr, 0.5f },
        { "bipolar at the top adds half depth",   false, { 0, 1 },      0.5f,  0, 0.4f, 1.0f, nullptr, 0.7f },
        { "bipolar at the bottom",                false, { 0, 1 },      0.5f,  0, 0.4f, 0.0f, nullptr, 0.3f },
        { "unipolar at the top adds the depth",   false, { 0, 1 },      0.5f,  1, 0.4f, 1.0f, nullptr, 0.9f },
        { "any non-zero polarity is unipolar",    false, { 0, 1 },      0.5f,  7, 0.4f, 0.5f, nullptr, 0.7f },
        { "per-sample bipolar",                   true,  { 0, 1 },      0.5f,  0, 0.4f, 1.0f, nullptr, 0.7f },
        { "per-sample sum above 1 is the end",    true,  { 0, 10 },     8.0f,  1, 0.4f, 1.0f, nullptr, 10.0f },
        { "per-sample sum below 0 is the start",  true,  { -5, 5 },    -4.0f,  0, 0.4f, 0.0f, nullptr, -5.0f },
        { "per-sample ignores transfers",         true,  { 0, 1 },      0.5f,  1, 0.4f, 1.0f, half,    0.9f },
        { "decibels: half the gain",              false, { -60, 0 },    0.0f,  1, 1.0f, 1.0f, half,   -6.0206f },
        { "decibels: factor 0 is the start",      false, { -60, 0 },    0.0f,  1, 1.0f, 1.0f, zero,   -60.0f },
        { "decibels below -60 too",               false, { -80, 6 },  -20.0f,  1, 1.0f, 1.0f, half,   -26.0206f },
        { "other ranges scale the position",      false, { -50, 50 },  30.0f,  1, 1.0f, 1.0f, half,   -10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto parameter = std::make_shared<VParameter> ("P", "P", c.range, c.base);
        VAttachment attachment (parameter, 0.02f, 1, [] (float) {});
        attachment.prepare (48000.0, 32);

        std::vector<float> values (32, c.modulatorValue);
        Modulator modulator (c.perSample);
        pointAt (modulator, values.data(), c.perSample ? 32 : 1);
        modulator.transferFunction = c.transfer;
        attachment.addModulator (modulator, c.depth, c.polarity);

        if (c.perSample)
        {
            // A per-sample modulator is worked into the buffer by prepareBlock itself, with no
            // change message needed.
            ASSERT_TRUE (attachment.prepareBlock (32));
            EXPECT_NEAR (attachment.getValues()[31], c.expected, 1.0e-3f);
        }
        else
        {
            // Attaching a block-rate modulator does not move the target, so without this message
            // the jump would settle on the base value.
            modulator.sendChangeToListeners();
            attachment.jumpToTarget();
            EXPECT_NEAR (attachment.getValues()[0], c.expected, 1.0e-3f);
        }

        // The modulator is declared after the attachment and is destroyed first, so it is detached
        // while both still exist.
        attachment.removeModulator (modulator);
    }
}

// From a base of 0.4, offset then factor gives (0.4 + 0.2) * 0.5 = 0.3, while factor then offset
// gives 0.4 * 0.5 + 0.2 = 0.4.
TEST (VAttachment, OffsetsAndFactorsApplyInInsertionOrder)
{
    float one = 1.0f;

    for (const bool offsetFirst : { true, false })
    {
        auto parameter = std::make_shared<VParameter> ("P", "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.4f);
        VAttachment attachment (parameter, [] (float) {});
        attachment.prepare (48000.0, 16);

        Modulator offset (false), factor (false);
        offset.values = factor.values = &one;
        offset.numValues = factor.numValues = 1;
        factor.transferFunction = half;

        attachment.addModulator (offsetFirst ? offset : factor, 0.2f, 1);
        attachment.addModulator (offsetFirst ? factor : offset, 0.2f, 1);
        // Neither modulator has sent a change, so the target has to be recomputed by hand before
        // jumping to it.
        attachment.updateTarget();
        attachment.jumpToTarget();
        EXPECT_NEAR (attachment.getValues()[0], offsetFirst ? 0.3f : 0.4f, 1.0e-6f);

        attachment.removeModulator (offset);
        attachment.removeModulator (factor);
    }
}

TEST (VAttachment, RoutesChangeTheTargetOnlyWhenTheyShould)
{
    auto parameter = std::make_shared<VParameter> ("P", "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.2f);
    std::vector<float> heard;
    VAttachment attachment (parameter, [&] (float v) { heard.push_back (v); });
    attachment.prepare (48000.0, 16);
    // Drops what preparing delivered, so that the count at the end covers the route changes alone.
    heard.clear();

    // Attaching a block-rate modulator does not move the target ...
    float value = 1.0f;
    Modulator macro (false);
    pointAt (macro, &value, 1);
    attachment.addModulator (macro, 0.5f, 1);
    EXPECT_FALSE (attachment.prepareBlock (16));
    EXPECT_TRUE (heard.empty());

    // ... its change does, and so does setting its depth ...
    macro.sendChangeToListeners();
    attachment.prepareBlock (16);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_NEAR (heard.back(), 0.7f, 1.0e-6f);

    attachment.setModulationDepth (macro, 0.3f);
    attachment.prepareBlock (16);
    // The new depth acts on the modulator's current value of 1: 0.2 + 0.3 * 1 = 0.5.
    EXPECT_NEAR (heard.back(), 0.5f, 1.0e-6f);

    attachment.setModulationPolarity (macro, 0);
    attachment.prepareBlock (16);
    // As bipolar, the same value counts for half the depth: 0.2 + 0.3 * (1 - 0.5) = 0.35.
    EXPECT_NEAR (heard.back(), 0.35f, 1.0e-6f);

    // ... and detaching one recomputes at once.
    attachment.removeModulator (macro);
    attachment.prepareBlock (16);
    EXPECT_NEAR (heard.back(), 0.2f, 1.0e-6f);
    // One delivery each for the change message, the depth, the polarity and the removal, and none
    // for attaching.
    EXPECT_EQ (heard.size(), 4u);
}

TEST (VAttachment, RemovingTheLastPerSampleModulatorWritesOneSettlingBlock)
{
    auto parameter = std::make_shared<VParameter> ("P", "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    VAttachment attachment (parameter, 0.02f, 1, [] (float) {});
    attachment.prepare (48000.0, 8);

    std::vector<float> lfo (8, 1.0f);
    Modulator modulator (true);
    pointAt (modulator, lfo.data(), 8);
    attachment.addModulator (modulator, 0.25f, 1);

    EXPECT_TRUE (attachment.prepareBlock (8));
    EXPECT_FLOAT_EQ (attachment.getValues()[0], 0.25f);

    attachment.removeModulator (modulator);
    // The buffer still holds 0.25 from the modulated block, so one more block has to write the
    // base value before the attachment can report that nothing changes.
    EXPECT_TRUE (attachment.prepareBlock (8));
    EXPECT_FLOAT_EQ (attachment.getValues()[0], 0.0f);
    EXPECT_FALSE (attachment.prepareBlock (8));
}

TEST (VAttachment, ShortModulatorBuffersAndLongBlocksStayInsideTheirBuffers)
{
    auto parameter = std::make_shared<VParameter> ("P", "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    VAttachment attachment (parameter, 0.02f, 1, [] (float) {});
    attachment.prepare (48000.0, 16);

    std::vector<float> shortBuffer { 0.1f, 0.2f, 0.3f, 0.4f };
    Modulator modulator (true);
    pointAt (modulator, shortBuffer.data(), 4);
    // With a base of 0 and full unipolar depth, the output equals the modulator's value, so the
    // checks below read its buffer directly.
    attachment.addModulator (modulator, 1.0f, 1);

    // A block longer than prepared is cut to the buffer; past its buffer the modulator holds its last value.
    ASSERT_TRUE (attachment.prepareBlock (64));
    EXPECT_FLOAT_EQ (attachment.getValues()[2], 0.3f);
    EXPECT_FLOAT_EQ (attachment.getValues()[15], 0.4f);
    attachment.removeModulator (modulator);
}

// Exercises several delivery intervals, kinds of range and both kinds of modulator at once, since
// each may take a different path through the block.
TEST (VAttachment, BlockAndSamplePathsAllocateNothing)
{
    constexpr int blockSize = 256;
    int deliveries = 0;
    auto count = [&deliveries] (float) { ++deliveries; };

    TestVwidget module ("Test", "Test0",
                        { { "A", "A", { 0.0f, 1.0f }, 0.0f }, { "B", "B", { 20.0f, 20000.0f, 0.0f, 0.3f }, 1000.0f },
                          { "C", "C", { -60.0f, 0.0f }, -6.0f }, { "D", "D", { 0.0f, 1.0f, 0.01f }, 0.5f } },
                        [&] (vardel::Vwidget& owner)
                        {
                            return std::make_unique<TestProcessor> (owner, std::vector<VwidgetProcessor::ParameterCallbackSpec> {
                                { "A", count, 1 }, { "B", count, 64 }, { "C", count, 0 }, { "D", count, 2 } });
                        });
    module.placeInVoices (1);
    auto& processor = module.processorAt (0);

    float macroValue = 0.5f;
    std::vector<float> lfo (blockSize, 0.75f);
    auto& macro = processor.addModulator (false);
    pointAt (macro, &macroValue, 1);
    macro.transferFunction = half;
    auto& envelope = processor.addModulator (true);
    pointAt (envelope, lfo.data(), blockSize);

    // Preparing and attaching come before the counter exists, so whatever they allocate is not
    // held against the blocks.
    processor.prepareToPlay (48000.0, blockSize);
    processor.getAttachment ("C")->addModulator (macro, 0.5f, 1);
    processor.getAttachment ("D")->addModulator (envelope, 0.3f, 0);
    processor.getAttachment ("B")->addModulator (macro, 0.2f, 0);

    auto* a = module.getParameter ("A");
    auto* b = module.getParameter ("B");

    {
        // Counts only while it is alive; the inner scope limits it to the loop and the check after
        // it.
        const vardel::test::AllocationCounter allocations;

        for (int block = 0; block < 10000; ++block)
        {
            // New targets arrive every 50 blocks, or 12800 samples. That is far longer than the
            // 959-sample glide, so the run covers both moving and settled blocks.
            if (block % 50 == 0)
            {
                a->setDenormalisedValue ((float) (block % 7) / 7.0f);
                b->setDenormalisedValue (200.0f + (float) (block % 13) * 100.0f);
                macro.writeFirstValue ((float) (block % 5) / 5.0f);
                macro.sendChangeToListeners();
            }

            // Notes fall halfway between two target changes, on blocks 25, 125 and so on.
            if (block % 100 == 25)
                module.startNote (0, 60, 1.0f);

            processor.runBlock (blockSize);
        }

        EXPECT_EQ (allocations.getCount(), 0u);
    }

    // D is modulated per sample and delivers every 2nd sample, 128 times in a block of 256. The
    // glides of the other parameters push the total above that, which proves that the loop did
    // real work.
    EXPECT_GT (deliveries, 10000 * 128);
}

// Three threads take part: one runs blocks, one sets the parameter and the test's own thread moves
// the macro.
TEST (VAttachment, TargetsHandedOverFromOtherThreadsEndOnTheLastInputs)
{
    auto parameter = std::make_shared<VParameter> ("P", "P", juce::NormalisableRange<float> (0.0f, 100.0f), 0.0f);
    float lastDelivered = 0.0f;
    bool allInRange = true;
    // The glide of 0.001 s is at most 48 samples, short enough to finish in the few blocks run
    // after the threads stop. The range check covers intermediate values too: a base of 99 plus a
    // modulation of 20 must be held at 100.
    VAttachment attachment (parameter, 0.001f, 1, [&] (float v) { lastDelivered = v; allInRange &= (v >= 0.0f && v <= 100.0f); });
    attachment.prepare (48000.0, 32);

    float macroValue = 0.0f;
    Modulator macro (false);
    pointAt (macro, &macroValue, 1);
    attachment.addModulator (macro, 0.2f, 1);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        while (running)
        {
            // The stepper advances once per sample, and only for blocks that prepareBlock reports
            // as having something to deliver.
            if (attachment.prepareBlock (32))
                for (int i = 0; i < 32; ++i)
                    attachment.advanceStepper();
        }
    });

    std::thread automation ([&]
    {
        for (int i = 0; i <= 20000; ++i)
            parameter->setDenormalisedValue ((float) (i % 100));
    });

    for (int i = 0; i <= 20000; ++i)
    {
        macro.writeFirstValue ((float) (i % 3) * 0.5f);
        macro.sendChangeToListeners();
    }

    // Both input loops finish while blocks are still being run, and only then is the audio thread
    // stopped. It must be joined before this thread calls prepareBlock itself and reads what the
    // callback stored.
    automation.join();
    running = false;
    audio.join();

    // Last inputs: base 0 (20000 % 100), macro 20000 % 3 = 2 -> value 1, unipolar depth 0.2.
    for (int i = 0; i < 8; ++i)
        if (attachment.prepareBlock (32))
            for (int s = 0; s < 32; ++s)
                attachment.advanceStepper();

    // The normalised target is 0 + 0.2 * 1 = 0.2, which is 20 on a range of 0 to 100. The 8 blocks
    // above give 256 samples, enough for a whole glide even if the last input had not been picked
    // up before.
    EXPECT_NEAR (lastDelivered, 20.0f, 1.0e-4f);
    EXPECT_TRUE (allInRange);
    attachment.removeModulator (macro);
}
