/*
 * Loads sample files into one joined stereo buffer and hands it to the engine that the voices and
 * views read. Loading runs in two passes: the first opens the files and adds up their lengths, the
 * second reads them one after another and writes a record for each. Only then are buffer and
 * records swapped in, the playback state reset, the lock opened and the listeners called, in that
 * order. A load that reads nothing, or whose swap fails, returns early.
 */
#include "engines/VardelSampleOscillatorSound.h"

#include <algorithm>

namespace vardel
{
namespace
{
    // Quieter files are raised by at most 60 dB.
    constexpr float maximumNormaliseGain = 1000.0f;

    // One gain serves all channels, so the stereo balance is kept. A peak of 0.25 gives 4, a peak
    // of 0.0005 would give 2000 and is held at 1000, and silence gives 1 instead of a division by
    // zero.
    float normaliseGainFor (const juce::AudioBuffer<float>& buffer, int offset, int length)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, offset, length));

        return peak > 0.0f ? std::min (1.0f / peak, maximumNormaliseGain) : 1.0f;
    }
}

VardelSampleOscillatorSound::VardelSampleOscillatorSound()
{
    formats.registerBasicFormats();
    engine.setSize (initialChannels, initialFrames);
    engine.clear();
    engine.engineSampleRate.store (0.0f);
}

VardelSampleOscillatorSound::~VardelSampleOscillatorSound() = default;

VardelSampleOscillatorSound::LoadResult VardelSampleOscillatorSound::loadSampleFiles (const juce::Array<juce::File>& files)
{
    LoadResult result;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::int64 totalFrames = 0;

    for (const auto& file : files)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;

        if (file.existsAsFile())
            reader.reset (formats.createReaderFor (file));

        // The joined buffer is indexed by int.
        if (reader != nullptr && (reader->lengthInSamples <= 0 || totalFrames + reader->lengthInSamples > std::numeric_limits<int>::max()))
            reader.reset();

        if (reader == nullptr)
            result.unreadable.add (file.getFullPathName());
        else
            totalFrames += reader->lengthInSamples;

        // A null reader is pushed too, so that readers[i] still belongs to files[i] in the second
        // pass.
        readers.push_back (std::move (reader));
    }

    // An empty list also counts as nothing readable, since 0 equals 0.
    result.nothingReadable = result.unreadable.size() == files.size();
    if (result.nothingReadable)
        return result;

    juce::AudioBuffer<float> buffer (2, (int) totalFrames);
    buffer.clear();
    SampleRegionArray records;
    int offset = 0;

    for (size_t i = 0; i < readers.size(); ++i)
    {
        SampleRegion record;
        record.name = files[(int) i].getFileNameWithoutExtension();
        record.path = files[(int) i].getFullPathName();
        // An unreadable file does not advance the offset: lengths of 100, unreadable and 50 give
        // the offsets 0, 100 and 100.
        record.offset = offset;

        if (auto& reader = readers[i])
        {
            const auto length = (int) reader->lengthInSamples;
            // A mono file's channel goes to both sides.
            reader->read (&buffer, offset, length, 0, true, reader->numChannels > 1);

            if (reader->numChannels == 1)
                buffer.copyFrom (1, offset, buffer, 0, offset, length);

            record.sampleRate = (int) reader->sampleRate;
            record.length = length;
            record.gain = normaliseGainFor (buffer, offset, length);
            offset += length;
        }
        else
        {
            // Plays nothing, and the sampler's order passes over it whatever its stored mute.
            record.muted.store (true);
            record.muteLock = true;
        }

        record.selectionStart.store (record.offset);
        record.selectionLength.store (record.length);
        records.add (record);
    }

    if (! engine.swapInSamples (*this, buffer, records))
        return result;

    // Reset before the lock opens, so that no reader meets an index left from the old samples.
    // Index 0 exists, because an empty list has returned above.
    engine.currentSample.store (0);
    engine.previousSample.store (-1);
    engine.resumeSample = -1;
    engine.allSamplesMuted.store (std::all_of (engine.samples.begin(), engine.samples.end(),
                                               [] (const SampleRegion& r) { return r.muted.load(); }));
    engine.activeGrainCount = engine.countGrainsInUse();

    setOpen (true);
    result.replaced = true;

    // The old samples go here, on the message thread, with no reader left.
    buffer.setSize (0, 0);
    records.clear();

    listeners.call ([this] (Listener& l) { l.samplesLoaded (Ptr (this)); });
    return result;
}

void VardelSampleOscillatorSound::clearSamples()
{
    engine.clearSamples (*this);
}
}
