/*
 * Gives the waveform tests a sound with known content and a listener that records what an editor
 * reports. ThreeSampleSound fills one joined buffer, describes its three parts as regions, swaps
 * both into the engine and only then opens the sound.
 */
#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "ui/widgets/WaveformViewerAndEditor.h"

namespace vardel::test
{
    /** A sound holding three samples of 1000, 2000 and 1500 frames (offsets 0, 1000, 3000)
        with the selections [100, 900), [1200, 2600) and [3100, 4400), and its lock open. */
    struct ThreeSampleSound
    {
        ThreeSampleSound()
        {
            /* 4500 frames is 1000 + 2000 + 1500. The second channel has half the amplitude of the
               first. */
            juce::AudioBuffer<float> buffer (2, 4500);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.8f * std::sin ((float) i * 0.05f) * (ch == 0 ? 1.0f : 0.5f));

            SampleRegionArray records;
            const int offsets[] = { 0, 1000, 3000 }, lengths[] = { 1000, 2000, 1500 };
            /* These are positions in the joined buffer, not offsets within each sample. */
            const int selectionStarts[] = { 100, 1200, 3100 }, selectionEnds[] = { 900, 2600, 4400 };

            for (int i = 0; i < 3; ++i)
            {
                SampleRegion region;
                region.name = "Sample " + juce::String (i + 1);
                region.sampleRate = 48000;
                region.offset = offsets[i];
                region.length = lengths[i];
                region.selectionStart = selectionStarts[i];
                /* The region stores a length, not an end: the second sample gets 2600 - 1200 =
                   1400. */
                region.selectionLength = selectionEnds[i] - selectionStarts[i];
                records.add (region);
            }

            sound->engine.swapInSamples (*sound, buffer, records);
            sound->setOpen (true);
        }

        /* The reference is valid only while the sound is alive. */
        SampleEngine& engine() { return sound->engine; }

        VardelSampleOscillatorSound::Ptr sound { new VardelSampleOscillatorSound() };
    };

    /** Everything an editor tells its listeners. */
    struct EditorLog final : WaveformViewerAndEditor::Listener
    {
        /* Appends one entry per notification, so tests can check the number of reports as well as
           their content. */
        void selectionsChanged (WaveformViewerAndEditor*, std::vector<std::pair<int, int>> s) override { selections.push_back (s); }
        void filesDropped (WaveformViewerAndEditor*, const juce::StringArray& files) override { drops.push_back (files); }
        void visibleRangeChanged (juce::Range<float> range) override { ranges.push_back (range); }

        std::vector<std::vector<std::pair<int, int>>> selections;
        std::vector<juce::StringArray> drops;
        std::vector<juce::Range<float>> ranges;
    };
}
