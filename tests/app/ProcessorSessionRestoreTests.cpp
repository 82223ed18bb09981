// A session the host restores plays as the sound it saved: the master pair and every tab's own
// output pair.

#include "ProcessorTestSupport.h"

#include "content/factory/FactoryContentSupport.h"
#include "support/RealTimePresets.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using Levels = std::array<float, 5>;

/** The RMS of each stereo output pair over a held chord. */
Levels pairLevels (VardelStudioAudioProcessor& processor)
{
    constexpr int blockSize = 512;
    // prepareToPlay() does not itself set the rate and block size that the processor's getters
    // return, so they are set first, as a host wrapper does.
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    // Lets messages posted during preparation be handled before the first block.
    vardel::test::pumpMessagesUntil ([] { return false; }, 200);

    // JUCE passes input and output in one buffer, so it needs the larger of the two channel
    // counts.
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
    std::array<double, 5> sums {};
    // 94 blocks of 512 samples are 48128 samples, just over one second at 48 kHz.
    for (int block = 0; block < 94; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        // The notes start in the first block and get no note-off, so the chord sounds through the
        // whole measurement.
        if (block == 0)
            for (const auto note : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        processor.processBlock (buffer, midi);
        // Pair p lies on channels 2p and 2p + 1. Squared levels are added up, because RMS values
        // themselves can't be averaged. A pair the buffer lacks adds nothing and ends as 0.
        for (size_t pair = 0; pair < sums.size(); ++pair)
            for (int c = 0; c < 2; ++c)
                if ((int) pair * 2 + c < buffer.getNumChannels())
                    sums[pair] += juce::square ((double) buffer.getRMSLevel ((int) pair * 2 + c, 0, blockSize));
    }
    processor.releaseResources();

    Levels levels {};
    // The mean of 94 * 2 squared levels, then its root. A steady 0.1 on both channels sums to
    // 1.88, and 1.88 / 188 = 0.01 gives 0.1 again.
    for (size_t pair = 0; pair < levels.size(); ++pair)
        levels[pair] = (float) std::sqrt (sums[pair] / (94.0 * 2.0));
    return levels;
}
}

TEST (ProcessorSessionRestore, EveryTabsOutputPairSoundsAfterTheHostRestoresTheSession)
{
    const vardel::test::ScopedStudioRoot root;
    const auto content = vardel::test::factoryContentFolder();
    ASSERT_TRUE (content.getChildFile ("manifest.json").existsAsFile()) << "the build makes the factory package";
    vardel::test::useFactoryContent (content);
    const vardel::test::ScopedWrapperType plugIn (juce::AudioProcessor::wrapperType_VST3);   // with the tabs' own outputs

    auto built = vardel::test::makeProductProcessor();
    ASSERT_TRUE (vardel::test::waitForStartupLoad (*built));
    juce::Array<vardel::Vwidget*> vehicles;
    ASSERT_TRUE (vardel::test::buildFourTabPreset (*built, content, 1, vehicles).wasOk());
    const auto before = pairLevels (*built);
    // Each pair must be audible to begin with; a silent one would make the comparison after the
    // restore meaningless.
    for (size_t pair = 0; pair < before.size(); ++pair)
        ASSERT_GT (before[pair], 1.0e-4f) << "the built sound feeds pair " << pair << " of " << built->getTotalNumOutputChannels() << " channels";


    juce::MemoryBlock session;
    built->getStateInformation (session);
    // The first processor is gone before the second is built, so the sound must come from the
    // saved bytes.
    built.reset();

    auto restored = vardel::test::makeProductProcessor();
    // Called straight after construction, without waiting for the startup load first.
    restored->setStateInformation (session.getData(), (int) session.getSize());
    ASSERT_TRUE (vardel::test::waitForStartupLoad (*restored));
    ASSERT_TRUE (vardel::test::runUntil ([&] { return vardel::test::enginesAnalysed (*restored); }, 60000)) << "the session's samples load again";
    vardel::test::runUntil ([] { return false; }, 2000);   // the sample loads
    const auto after = pairLevels (*restored);

    for (size_t pair = 0; pair < before.size(); ++pair)
    {
        SCOPED_TRACE (pair == 0 ? juce::String ("master") : "tab " + juce::String (pair));
        // A quarter of the built level is enough, since this looks for pairs that fell silent and
        // not for an identical sound: 0.08 before needs more than 0.02 after.
        EXPECT_GT (after[pair], before[pair] * 0.25f) << "restored " << after[pair] << ", built " << before[pair];
    }
}
