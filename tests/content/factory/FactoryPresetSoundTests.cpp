// Every factory preset, loaded into the product processor at 48 kHz, plays a held four-note
// chord at a sensible level on the master pair, is silent after its release and allocates
// nothing while it renders.

#include "FactoryContentSupport.h"

#include "app/VardelStudioAudioProcessor.h"
#include "core/PresetFile.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// JUCE's plug-in factory function, declared here so that both tests build the processor through
// the entry point a plug-in wrapper uses. It returns the base class and hands over ownership,
// hence the static_cast and the unique_ptr at each call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace vardel::test;

namespace
{
struct ChordResult
{
    float heldPeak = 0.0f, heldRms = 0.0f, tailPeak = 0.0f;
    size_t allocations = 0;
};

/** One chord of four notes held for 1.5 s, then released for 2.5 s; the tail's last half
    second is measured. */
ChordResult playChord (VardelStudioAudioProcessor& processor, int blockSize)
{
    ChordResult result;
    const int notes[] = { 48, 55, 60, 64 };
    // Lengths in samples at 48 kHz, rounded down to whole blocks. With 512 samples a block: 72000
    // / 512 = 140 held blocks, 120000 / 512 = 234 tail blocks, and 234 - 46 = 188, so tail blocks
    // 188 to 233 are measured. With 64 samples the divisions are exact: 1125, 1875 and 1500.
    const int heldBlocks = 72000 / blockSize, tailBlocks = 120000 / blockSize, quietFrom = tailBlocks - 24000 / blockSize;
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    // Reserved ahead of the counter, so that adding the note events in the loop does not show up
    // as an allocation of the render.
    midi.ensureSize (1024);
    double sumSquares = 0.0;
    long long counted = 0;

    // Must stay below the buffers: their own allocations would otherwise be counted.
    const AllocationCounter counter;

    for (int block = 0; block < heldBlocks + tailBlocks; ++block)
    {
        midi.clear();
        // The note-ons fall on the first sample of block 0 and the note-offs on the first sample
        // of block heldBlocks, so the held measurement covers exactly the blocks before the
        // release.
        for (auto note : notes)
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            else if (block == heldBlocks)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        // processBlock takes the buffer as input as well as output: without the clear, each block
        // would be fed the one before it.
        buffer.clear();
        processor.processBlock (buffer, midi);

        const auto peak = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
        if (block < heldBlocks)
        {
            result.heldPeak = juce::jmax (result.heldPeak, peak);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    sumSquares += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
            // Both channels go into one sum, so each frame counts as two samples and heldRms is
            // the level over the pair.
            counted += 2 * blockSize;
        }
        else if (block - heldBlocks >= quietFrom)
            result.tailPeak = juce::jmax (result.tailPeak, peak);
    }

    result.allocations = counter.getCount();
    // A block size above 72000 would give no held block; the floor of 1 then makes the result 0
    // instead of dividing by zero.
    result.heldRms = (float) std::sqrt (sumSquares / (double) juce::jmax (1LL, counted));
    return result;
}

// Polled while messages are pumped. One engine without current results makes the answer false; a
// preset with neither engine type is ready at once.
bool enginesAreReady (VardelStudioAudioProcessor& processor)
{
    // Takes the outcome of a dynamic_cast: null means the module is of another type and has
    // nothing to wait for.
    const auto current = [] (auto* engine)
    {
        if (engine == nullptr)
            return true;
        // Results may be absent, or belong to an earlier state of the engine; both count as not
        // ready. The local keeps hold of them while isCurrent looks at them.
        const auto results = engine->getSound().engine.acquireResults();
        return results && engine->getSound().engine.isCurrent (*results);
    };

    // The sampler and granular modes need no analysis; the Vehicle's cycles and Morphane's grain map do.
    for (auto* module : processor.getVwidgets())
        if (! current (dynamic_cast<vardel::Vwidget_Vehicle*> (module)) || ! current (dynamic_cast<vardel::Vwidget_Morphane*> (module)))
            return false;
    return true;
}

class FactoryPresetSound : public ::testing::TestWithParam<std::tuple<juce::String, int>>
{
protected:
    // A fixture member outlives the locals of the test body, so the processor is destroyed before
    // its data root goes.
    const ScopedStudioRoot root;
};
}

TEST_P (FactoryPresetSound, AHeldChordIsAudibleBelowClippingAndSilentAfterItsRelease)
{
    const auto& [relative, blockSize] = GetParam();
    useFactoryAssetsOf (factoryContentFolder());

    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    // Waited for before setState, so that the startup load is no longer pending when the preset
    // goes in.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000));
    processor->prepareToPlay (48000.0, blockSize);

    const auto file = factoryPresetFolderOf (factoryContentFolder()).getChildFile (relative);
    ASSERT_TRUE (processor->setState (loadPresetXml (file), file.getFileNameWithoutExtension())) << relative;
    // Only an EXPECT follows: after a timeout the chord is still played, and the failure comes
    // with its measured levels.
    const auto ready = pumpMessagesUntil ([&] { return enginesAreReady (*processor); }, 20000);
    EXPECT_TRUE (ready) << relative << ": its samples were never analysed";
    // The predicate never holds, so this pumps messages for the full 1.5 s.
    pumpMessagesUntil ([] { return false; }, 1500);  // the sample loads

    // The first chord is heard; a second one shows that the render path allocates nothing once
    // each voice has played (a voice's graph sizes its buffers on first use).
    ChordResult result, again;
    // Both results are written through references and read right after this call, so it has to
    // block until the lambda has finished.
    runOnHostThread ([&]
    {
        result = playChord (*processor, blockSize);
        again = playChord (*processor, blockSize);
    });
    // A gain of 0 becomes -200 dB, a finite number that passes the tail check and fails the
    // audibility check.
    const auto db = [] (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); };
    RecordProperty ("peak_dbfs", juce::String (db (result.heldPeak), 1).toStdString());
    RecordProperty ("rms_dbfs", juce::String (db (result.heldRms), 1).toStdString());

    const auto levels = " (peak " + juce::String (db (result.heldPeak), 1) + " dBFS, tail " + juce::String (db (result.tailPeak), 1)
                        + " dBFS, second chord " + juce::String (db (again.heldPeak), 1) + " dBFS)";
    // As gains, the three limits are 0.01 for the quietest chord, about 0.89 for the loudest and
    // 0.0001 for the tail.
    EXPECT_GT (db (result.heldPeak), -40.0f) << relative << levels;
    EXPECT_LT (db (result.heldPeak), -1.0f) << relative << levels;
    EXPECT_LT (db (result.tailPeak), -80.0f) << relative << " still sounds after its release" << levels;
    EXPECT_EQ (again.allocations, 0u) << relative;
    RecordProperty ("second_chord_peak_dbfs", juce::String (db (again.heldPeak), 1).toStdString());
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPresetSound,
                          ::testing::Combine (::testing::ValuesIn (factoryPresetPaths()), ::testing::Values (64, 512)),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores, and names
                              // must differ: "Vehicle/Car Engine.vsp" at 512 becomes
                              // "VehicleCarEngine_512". Two paths that differ only in dropped
                              // characters would clash.
                              auto name = std::get<0> (info.param).upToLastOccurrenceOf (".", false, false)
                                              .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
                              return (name + "_" + juce::String (std::get<1> (info.param))).toStdString();
                          });

// Each engine recording of the package, put in the place of the Car Engine preset's own, is
// analysed into cycles: a Vehicle whose recording has none stays silent.
TEST (FactoryVehicleRecordings, TheCycleAnalysisFindsCyclesInEveryEngineRecording)
{
    const ScopedStudioRoot root;
    useFactoryAssetsOf (factoryContentFolder());
    const auto preset = factoryPresetFolderOf (factoryContentFolder()).getChildFile ("Vehicle/Car Engine.vsp");
    const auto xml = preset.loadFileAsString();
    const juce::String own ("Vehicle Engines\\Engine Sweep 01.wav");
    // If the path were not in the text, the replace below would change nothing and each round
    // would test the preset's own recording.
    ASSERT_TRUE (xml.contains (own));

    juce::StringArray recordings;
    const auto assets = factoryManifest()["resources"][0]["audio_assets"];
    // Takes the folders whose name starts with "Vehicle " and drops the package name:
    // "DIZadozed/Vehicle Engines/Engine Sweep 01.wav" becomes "Vehicle Engines/Engine Sweep
    // 01.wav".
    for (const auto& asset : *assets.getArray())
        if (asset.toString().startsWith ("DIZadozed/Vehicle "))
            recordings.add (asset.toString().fromFirstOccurrenceOf ("/", false, false));
    EXPECT_GE (recordings.size(), 14);

    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000));
    processor->prepareToPlay (48000.0, 512);

    for (const auto& recording : recordings)
    {
        // Starts from the unchanged preset text each time, and writes the path with backslashes as
        // the preset does.
        const auto tree = juce::ValueTree::fromXml (xml.replace (own, recording.replaceCharacter ('/', '\\')));
        ASSERT_TRUE (processor->setState (tree, "Car Engine")) << recording;

        // Collected again after each setState, so no pointer from the previous state is used.
        juce::Array<vardel::Vwidget_Vehicle*> vehicles;
        for (auto* module : processor->getVwidgets())
            if (auto* vehicle = dynamic_cast<vardel::Vwidget_Vehicle*> (module))
                vehicles.add (vehicle);
        // Has to stop the test here, as the wait below reads vehicles[0].
        ASSERT_EQ (vehicles.size(), 1) << recording;

        // An analysis that finds no cycle leaves no new results: it ends the wait too.
        pumpMessagesUntil ([&] { return enginesAreReady (*processor) || vehicles[0]->hasNoCycles(); }, 20000);
        // The two checks tell the outcomes apart: an analysis that ended without a cycle fails the
        // first, one that ran out of time fails only the second.
        EXPECT_FALSE (vehicles[0]->hasNoCycles()) << recording << ": the analysis found no cycle";
        EXPECT_TRUE (enginesAreReady (*processor)) << recording << " was never analysed";
    }
}
