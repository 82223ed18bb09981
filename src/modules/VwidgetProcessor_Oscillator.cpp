/*
 * Supplies pitch and amplitude access to the derived oscillators, which define the phase units and
 * produce the samples. prepare() must come before noteOn(), because the phase step is computed
 * from the stored rate.
 */
#include "modules/VwidgetProcessor_Oscillator.h"

#include "framework/ModuleParameterIds.h"
#include "framework/NoteFlags.h"

#include <cmath>

namespace vardel
{
VwidgetProcessor_Oscillator::VwidgetProcessor_Oscillator (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    // Sine and Sawtooth share the id.
    addParameterCallbacks ({ { moduleids::Sine::Amp, {}, -1 } });
    // No callback is attached; the attachment is kept so its values can be read directly.
    amp = getAttachment (moduleids::Sine::Amp).get();
}

VwidgetProcessor_Oscillator::~VwidgetProcessor_Oscillator() = default;

void VwidgetProcessor_Oscillator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void VwidgetProcessor_Oscillator::noteOn (int note, float, int)
{
    // Drops the flag bits a note may carry, which would otherwise shift the pitch.
    const auto midiNote = note & note_flags::noteMask;
    // Note 69 gives 440 Hz and note 81 gives 880 Hz.
    frequency = (float) (440.0 * std::pow (2.0, (midiNote - 69) / 12.0));
    increment = incrementFor (frequency, (float) sampleRate);
}

void VwidgetProcessor_Oscillator::writeToAllChannels (juce::AudioBuffer<float>& buffer, int i, float value) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.getWritePointer (channel)[i] = value;
}
}
