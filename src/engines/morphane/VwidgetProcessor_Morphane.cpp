/*
 * Renders one voice: the module's parameters go into oscillator slots, the oscillator plays into
 * two stack buffers, and velocity and mute shape the result. The constructor binds the parameters
 * first, then caches one attachment per slot and gives the oscillator the sound's engine. In a
 * block, startParameterBlock comes before the slots are refilled, and beginBlock and endBlock
 * enclose the stretches. previousMute carries the mute value from one block to the next, which is
 * what the fade is measured against.
 */
#include "engines/morphane/VwidgetProcessor_Morphane.h"

#include "framework/ModuleParameterIds.h"
#include "framework/NoteFlags.h"
#include "framework/Vwidget.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Morphane;

    const juce::String lockUserPrefix { "Morphane::process::" };

    /** Mute fades only at the ends of the switch's travel: out when it reaches 1 from between,
        in when it leaves 1 for a value above 0.5; a one-sample block takes the end value. */
    float muteGain (float mute, float previous, int i, float span) noexcept
    {
        // With 512 samples span is 511, so a rise from 0.5 to 1 fades from 1 at i = 0 to 0 at i =
        // 511. A direct step from 0 to 1 gives 0 for the whole block, and one from 1 to 0 gives 1
        // throughout.
        if (mute == 1.0f)
            return mute > previous && previous > 0.0f ? (span > 0.0f ? 1.0f - (float) i / span : 0.0f) : 0.0f;

        if (previous > mute && mute > 0.5f)
            return span > 0.0f ? (float) i / span : 1.0f;

        return 1.0f;
    }
}

const juce::StringArray VwidgetProcessor_Morphane::boundParameterIds {
    ids::Start, ids::PuckX, ids::PuckY, ids::Nearest, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod, ids::Width,
    ids::Pan, ids::Level, ids::GranularLevel, ids::LevelMod, ids::StartRand, ids::SizeRand, ids::RateRand,
    ids::PitchRand, ids::WidthRand, ids::PanRand, ids::LevelRand, ids::Popcorn, ids::Quench, ids::Robin, ids::SALoop,
    ids::Normalise, ids::Autoplay, ids::Shape, ids::GrainMax, ids::Segmentation, ids::FeatureExtr, ids::Mute,
    ids::Solo, ids::MIDIMode, ids::Tracking, ids::Coeff0, ids::Coeff1, ids::Coeff2, ids::Coeff3, ids::Coeff4,
    ids::Coeff5, ids::Coeff6, ids::Coeff7, ids::SelectX, ids::SelectY, ids::SelectZ, ids::Proximity, ids::Radius
};

VwidgetProcessor_Morphane::VwidgetProcessor_Morphane (Vwidget& ownerModule, VardelSampleOscillatorSound::Ptr soundToPlay)
    : SampleEngineVoice (ownerModule, std::move (soundToPlay), lockUserPrefix)
{
    bindParameters (boundParameterIds, {}, nullptr, -1);

    for (int slot = 0; slot < MorphaneOscillator::numSlots; ++slot)
        slotAttachments[(size_t) slot] = getAttachment (MorphaneOscillator::slotParameterIds[(size_t) slot]);

    // soundToPlay was moved into the base class, so the engine has to come from the sound held
    // there.
    oscillator.setEngine (sound->getSampleEngine());
}

VwidgetProcessor_Morphane::~VwidgetProcessor_Morphane() = default;

void VwidgetProcessor_Morphane::prepare (double sampleRate, int)
{
    prepareSound (sampleRate);
    oscillator.prepare (sampleRate);
}

void VwidgetProcessor_Morphane::renderLocked (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    buffer.setNotClear();
    startParameterBlock (numSamples);

    for (int slot = 0; slot < MorphaneOscillator::numSlots; ++slot)
        oscillator.setSlot (slot, slotAttachments[(size_t) slot]->getValues());

    // Mute is read once, at the block's first sample; the fade covers the change since the
    // previous block.
    const float mute = slotAttachments[(size_t) MorphaneOscillator::Mute]->getValues()[0];
    const float g = oscillator.getVelocity();
    const float span = numSamples > 1 ? (float) (numSamples - 1) : 0.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    oscillator.beginBlock();

    // The oscillator renders a stretch at a time; the mute fade follows.
    constexpr int stretch = GrainChunk::size;
    float oscillatorLeft[stretch], oscillatorRight[stretch];

    for (int done = 0; done < numSamples; done += stretch)
    {
        const int n = std::min (stretch, numSamples - done);
        oscillator.renderBlock (done, oscillatorLeft, oscillatorRight, n);

        // One step per rendered sample, so the parameters have moved numSamples steps by the end
        // of the block.
        for (int l = 0; l < n; ++l)
            advanceParameters();

        if (right == nullptr)
        {
            for (int l = 0; l < n; ++l)
                left[done + l] = (g * oscillatorRight[l] + g * oscillatorLeft[l]) * 0.5f;

            continue;
        }

        for (int l = 0; l < n; ++l)
        {
            // done + l is the place in the whole block, so a fade runs on across stretches instead
            // of starting again in each.
            const float a = muteGain (mute, previousMute, done + l, span);
            left[done + l] = g * oscillatorLeft[l] * a;
            right[done + l] = g * oscillatorRight[l] * a;
        }
    }

    oscillator.endBlock();
    previousMute = mute;
    sound->liveGrains.publish (sound->engine);
}

void VwidgetProcessor_Morphane::noteOn (int note, float velocity, int voiceIndex)
{
    // A note can start between blocks, so the Autoplay slot is refreshed before the oscillator's
    // note-on.
    oscillator.setSlot (MorphaneOscillator::Autoplay, slotAttachments[(size_t) MorphaneOscillator::Autoplay]->getValues());
    oscillator.noteOn (note & note_flags::noteMask, velocity, voiceIndex);
}

void VwidgetProcessor_Morphane::noteOff (float)
{
    oscillator.noteOff();
}

void VwidgetProcessor_Morphane::reset()
{
    oscillator.reset();
    // A voice that stops rendering must not leave its grains on show.
    sound->liveGrains.publish (sound->engine);
}
}
