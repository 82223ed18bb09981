/*
 * Passes audio sample by sample through a phase vocoder whose one general control changes meaning
 * with the mode. The voice stays active for as long as the vocoder still has output to deliver.
 */
#include "modules/VwidgetProcessor_PhaseVocoder.h"

#include "framework/ModuleParameterIds.h"

#include <cmath>

namespace vardel
{
namespace
{
    namespace ids = moduleids::PhaseVocoder;
}

VwidgetProcessor_PhaseVocoder::VwidgetProcessor_PhaseVocoder (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks ({
        { ids::GeneralParam, [this] (float value) { applyGeneralParam (value); }, 0 },
        { ids::Mode, [this] (float value) { vocoder.mode = (int) value; }, 0 },
        { ids::WindowType, [this] (float value) { vocoder.setWindowType ((int) value); }, 0 },
    });
}

VwidgetProcessor_PhaseVocoder::~VwidgetProcessor_PhaseVocoder() = default;

// Reads the value according to the mode in force when it is called; an unlisted mode changes
// nothing.
void VwidgetProcessor_PhaseVocoder::applyGeneralParam (float value) noexcept
{
    switch (vocoder.mode)
    {
        case PhaseVocoder::robotise:
            // Runs from a hop of 64 at 0 to the full FFT size at 1: with a size of 1024, 0.5 gives
            // 544.
            vocoder.analysisHop = vocoder.synthesisHop = (int) ((float) (vocoder.fftSize - 64) * value + 64.0f);
            // The type is unchanged, but it is set again after the hops so that the call sees
            // their new size.
            vocoder.setWindowType (vocoder.windowType);
            break;

        case PhaseVocoder::pitchShift:
            vocoder.analysisHop = vocoder.synthesisHop = 128;
            // Spans an octave either way: 0 gives a ratio of 0.5, 0.5 gives 1 and 1 gives 2.
            vocoder.pitchRatio = std::pow (2.0f, (24.0f * value - 12.0f) / 12.0f);
            break;

        case PhaseVocoder::timeStretch:
            vocoder.stretchFactor = 1.5f * value + 0.5f;
            // Cut to whole samples: a value of 0.5 stretches by 1.25, turning an analysis hop of
            // 128 into 160.
            vocoder.synthesisHop = (int) ((float) vocoder.analysisHop * vocoder.stretchFactor);
            break;

        default:
            break;
    }
}

void VwidgetProcessor_PhaseVocoder::prepare (double, int) {}

void VwidgetProcessor_PhaseVocoder::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    // Channels beyond the vocoder's own count pass unchanged.
    const auto numProcessed = juce::jmin (buffer.getNumChannels(), PhaseVocoder::numChannels);
    startParameterBlock (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Once per sample and outside the channel loop, so all processed channels see the same
        // settings.
        advanceParameters();

        for (int channel = 0; channel < numProcessed; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            samples[i] = vocoder.processSample (channel, samples[i]);
        }
    }
}

bool VwidgetProcessor_PhaseVocoder::isActive()
{
    return vocoder.hasPendingOutput();
}

void VwidgetProcessor_PhaseVocoder::reset()
{
    vocoder.reset();
}
}
