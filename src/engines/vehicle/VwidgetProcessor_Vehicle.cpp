/*
 * Renders one voice: the oscillator fills short stretches of stereo sound, which are scaled by
 * velocity and mute fade and then passed through the distance filter. Most parameter values reach
 * the oscillator through slot pointers into the attachments' buffers; prepareToPlay sets them, so
 * it has to run before the first block. "Distance" instead arrives by a callback that updates the
 * filter and counts deliveries, and renderStereo uses that count to choose how it steps the
 * parameters.
 */
#include "engines/vehicle/VwidgetProcessor_Vehicle.h"

#include "framework/ModuleParameterIds.h"
#include "framework/Vwidget.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Vehicle;

    constexpr float switchThreshold = 0.5f;
    constexpr int distanceUpdateInterval = 10;
    const juce::String lockUserPrefix { "Vehicle::process::" };
}

// NOR is left out because the module itself reads it for the note gate. Mute has to stay, since
// renderLocked reads its attachment in every block.
const juce::StringArray VwidgetProcessor_Vehicle::boundParameterIds {
    ids::Start, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod, ids::Width, ids::Pan, ids::PanChan1, ids::PanChan2,
    ids::PanChan3, ids::PanChan4, ids::Level, ids::VehicleLevel, ids::Channel1, ids::Channel2, ids::Channel3,
    ids::Channel4, ids::LevelMod, ids::StartRand, ids::SizeRand, ids::RateRand, ids::PitchRand, ids::WidthRand,
    ids::PanRand, ids::LevelRand, ids::Quench, ids::Robin, ids::SALoop, ids::AutoRate, ids::PhaseLock, ids::PhaseSync,
    ids::Normalise, ids::MuteUp, ids::MuteDown, ids::Autoplay, ids::Shape, ids::GrainMax, ids::Threshold, ids::Cycles,
    ids::Smoothing, ids::Delay, ids::Overlap, ids::Loopsize, ids::Loop2size, ids::Loop2level, ids::ASpray, ids::AMix,
    ids::BSize, ids::BRate, ids::BSpray, ids::BMix, ids::Mute, ids::Solo, ids::MIDIMode, ids::Distance
};

VwidgetProcessor_Vehicle::VwidgetProcessor_Vehicle (Vwidget& ownerModule, VardelSampleOscillatorSound::Ptr soundToPlay)
    : SampleEngineVoice (ownerModule, std::move (soundToPlay), lockUserPrefix)
{
    bindParameters (boundParameterIds, ids::Distance, [this] (float metres)
    {
        // The exact comparison works because 1 is the range's minimum and its steps are whole: 1
        // bypasses the filter, 2 does not.
        distanceBypassed = metres == 1.0f;
        distanceFilter.setDistance (metres);
        distanceDeliveries.fetch_add (1, std::memory_order_relaxed);
    }, distanceUpdateInterval);

    // Slots without a parameter of this module (the sampler and granular levels) stay empty.
    for (int slot = 0; slot < GranularOscillator::numSlots; ++slot)
        slotAttachments[(size_t) slot] = findAttachment (GranularOscillator::slotParameterIds[(size_t) slot]);

    // Gives the filter its distance and bypass state now instead of waiting for the first
    // delivery.
    if (auto* distance = ownerModule.getParameter (ids::Distance))
    {
        distanceBypassed = distance->getDenormalisedValue() == 1.0f;
        distanceFilter.setDistance (distance->getDenormalisedValue());
    }

    oscillator.setEngine (sound->getSampleEngine());
}

VwidgetProcessor_Vehicle::~VwidgetProcessor_Vehicle() = default;

void VwidgetProcessor_Vehicle::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Comes first because it makes the value buffers whose addresses are handed to the slots
    // below.
    SampleEngineVoice::prepareToPlay (sampleRate, maximumBlockSize);

    // The attachments' value buffers are made only here, so that the slots keep pointing into
    // them from block to block without the attachments being looked at again.
    for (int slot = 0; slot < GranularOscillator::numSlots; ++slot)
        oscillator.setSlot (slot, slotAttachments[(size_t) slot] != nullptr ? slotAttachments[(size_t) slot]->getValues() : nullptr);
}

void VwidgetProcessor_Vehicle::prepare (double sampleRate, int)
{
    prepareSound (sampleRate);
    oscillator.prepare (sampleRate);
    distanceFilter.reset();
}

void VwidgetProcessor_Vehicle::renderLocked (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    buffer.setNotClear();
    startParameterBlock (numSamples);
    // One value decides for the whole block. renderStereo fades from previousMute to it, so
    // previousMute may be replaced only after rendering.
    const auto mute = slotAttachments[(size_t) GranularOscillator::Mute]->getValues()[0];
    oscillator.beginBlock();
    renderStereo (mute, numSamples, oscillator.getVelocity(), buffer);
    oscillator.endBlock();
    previousMute = mute;
}

void VwidgetProcessor_Vehicle::renderStereo (float mute, int numSamples, float velocity, juce::AudioBuffer<float>& buffer)
{
    const bool muted = mute > switchThreshold;
    const bool wasMuted = previousMute > switchThreshold;
    const float span = numSamples > 1 ? (float) (numSamples - 1) : 0.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (numSamples <= 0)
        return;

    // "Distance" delivers at the first sample of every block in which it moves: in the others
    // the parameters' steps leave the filter alone, and it runs from a copy held in registers.
    const auto deliveries = distanceDeliveries.load (std::memory_order_relaxed);
    // Taken alone to learn whether "Distance" moves. A block of 64 samples gets 64 steps either
    // way: this one, then 63 more up front or inside the loop.
    advanceParameters();
    const bool distanceMoves = distanceDeliveries.load (std::memory_order_relaxed) != deliveries;

    if (! distanceMoves)
        for (int i = 1; i < numSamples; ++i)
            advanceParameters();

    // The oscillator renders a stretch at a time; the fade and the distance filter follow.
    const auto render = [&] (DistanceFilter& filter, auto stepping)
    {
        constexpr int stretch = GrainChunk::size;
        float oscillatorLeft[stretch], oscillatorRight[stretch];
        [[maybe_unused]] const bool heldBypass = distanceBypassed;

        for (int done = 0; done < numSamples; done += stretch)
        {
            // The last stretch takes the remainder, which keeps within the local arrays: with a
            // size of 32, 100 samples would give 32, 32, 32 and 4.
            const int length = std::min (stretch, numSamples - done);
            oscillator.renderBlock (done, oscillatorLeft, oscillatorRight, length);

            for (int k = 0; k < length; ++k)
            {
                const int i = done + k;

                // Sample 0 had its step before rendering began; another here would put the
                // parameters one step ahead.
                if constexpr (stepping)
                    if (i > 0)
                        advanceParameters();

                const auto x = oscillatorLeft[k], y = oscillatorRight[k];
                const float g = velocity * switchedMuteGain (muted, wasMuted, i, span);

                // One channel: the average of both, with the mute but without the distance model.
                if (right == nullptr)
                {
                    left[i] = (x + y) * 0.5f * g;
                    continue;
                }

                const float l = x * g, r = y * g;
                // Runs even while bypassed, so that the filter's state follows the sound and is
                // current when the bypass ends.
                const float filteredLeft = filter.processSample (l, 0);
                const float filteredRight = filter.processSample (r, 1);
                const bool bypassed = stepping ? distanceBypassed : heldBypass;
                left[i] = bypassed ? l : filteredLeft;
                right[i] = bypassed ? r : filteredRight;
            }
        }
    };

    if (distanceMoves)
    {
        // Uses the member itself: the "Distance" callback changes distanceFilter between samples,
        // and a copy would miss that.
        render (distanceFilter, std::true_type {});
        return;
    }

    auto filter = distanceFilter;
    render (filter, std::false_type {});
    // Carries the filter's state into the next block, which would otherwise start from where this
    // one began.
    distanceFilter = filter;
}

void VwidgetProcessor_Vehicle::noteOn (int noteFlags, float velocity, int voiceIndex)
{
    // Renewed before the oscillator starts the note, so the slot points to the attachment's
    // current values by then.
    if (const auto& autoplay = slotAttachments[(size_t) GranularOscillator::Autoplay])
        oscillator.setSlot (GranularOscillator::Autoplay, autoplay->getValues());

    oscillator.noteOn (noteFlags, velocity, voiceIndex);
}

void VwidgetProcessor_Vehicle::noteOff (float)
{
    oscillator.releaseNote();
}

bool VwidgetProcessor_Vehicle::isActive()
{
    // The module's constructor stores a nonzero engine type, so a released or silent oscillator
    // does not end the voice here.
    return sound->engine.engineType.load (std::memory_order_relaxed) != 0;
}

void VwidgetProcessor_Vehicle::reset()
{
    oscillator.reset();
}
}
