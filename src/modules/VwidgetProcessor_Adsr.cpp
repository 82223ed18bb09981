/*
 * Runs an ADSR envelope per sample, writes it to a modulator output and hands it with the audio to
 * multiplyChannels(). Parameter callbacks and prepare() feed one stored parameter set into the
 * envelope. Notes start and release it, and process() resets it once when it has run out.
 * noteHeld, autoplayNote and idleHandled carry the state between these calls.
 */
#include "modules/VwidgetProcessor_Adsr.h"

#include "framework/ModuleParameterIds.h"
#include "framework/NoteFlags.h"
#include "modules/ProcessorBlocks.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Adsr;

    constexpr double unpreparedSampleRate = 44100.0;
}

VwidgetProcessor_Adsr::VwidgetProcessor_Adsr (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    using Parameters = juce::ADSR::Parameters;

    addParameterCallbacks ({ { ids::Attack, [this] (float v) { setEnvelopeParameter (&Parameters::attack, v); }, 0 },
                             { ids::Decay, [this] (float v) { setEnvelopeParameter (&Parameters::decay, v); }, 0 },
                             { ids::Sustain, [this] (float v) { setEnvelopeParameter (&Parameters::sustain, v); }, 2 },
                             { ids::Release, [this] (float v) { setEnvelopeParameter (&Parameters::release, v); }, 0 } });
    output = &addModulator (true);

    // The rate goes in before the parameters, here and in prepare(), because setParameters()
    // derives the per-sample steps from it.
    envelope.setSampleRate (unpreparedSampleRate);
    envelope.setParameters (envelopeParameters);
}

VwidgetProcessor_Adsr::~VwidgetProcessor_Adsr() = default;

void VwidgetProcessor_Adsr::setEnvelopeParameter (float juce::ADSR::Parameters::* field, float value)
{
    envelopeParameters.*field = value;
    envelope.setParameters (envelopeParameters);
}

void VwidgetProcessor_Adsr::prepare (double sampleRate, int maximumBlockSize)
{
    envelope.setSampleRate (sampleRate);
    envelope.setParameters (envelopeParameters);
    prepareModulatorOutput (*output, outputBuffer, maximumBlockSize);
}

void VwidgetProcessor_Adsr::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A block longer than the prepared output is processed only up to the output's length.
    const auto numSamples = juce::jmin (buffer.getNumSamples(), outputBuffer.getNumSamples());
    startParameterBlock (numSamples);
    processSamples (buffer, numSamples);

    // The flag limits the reset to one per idle spell; noteOn() clears it.
    if (! envelope.isActive() && ! idleHandled)
    {
        reset();
        idleHandled = true;
    }
}

void VwidgetProcessor_Adsr::processSamples (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* out = getOutput();

    for (int i = 0; i < numSamples; ++i)
    {
        // Parameters advance first, so each sample already uses their new values.
        advanceParameters();
        out[i] = nextEnvelopeSample();
    }

    multiplyChannels (buffer, out, numSamples);
}

void VwidgetProcessor_Adsr::noteOn (int note, float, int)
{
    // The synthesiser's release trigger of a note-off is no played note: an envelope that sits
    // directly in a voice (engines hand theirs the bare note) would start the note again.
    if ((note & note_flags::releaseTrigger) != 0)
        return;

    // Stored even if the note is then ignored, so the latest note decides whether noteOff() is
    // obeyed.
    autoplayNote = (note & note_flags::autoplay) != 0;

    // A running envelope is not retriggered, and its release stage still counts as running.
    if (envelope.isActive())
        return;

    if ((note & note_flags::autoplay) != 0 && (note & note_flags::stopRequest) != 0)
    {
        noteHeld = false;
        envelope.noteOff();
        return;
    }

    noteHeld = true;
    envelope.noteOn();
    idleHandled = false;
}

void VwidgetProcessor_Adsr::noteOff (float)
{
    // Autoplay notes ignore note-offs, and a second note-off does nothing.
    if (autoplayNote || ! noteHeld)
        return;

    noteHeld = false;
    envelope.noteOff();
}

bool VwidgetProcessor_Adsr::isActive()
{
    return envelope.isActive();
}

void VwidgetProcessor_Adsr::reset()
{
    noteHeld = false;
    envelope.reset();
}
}
