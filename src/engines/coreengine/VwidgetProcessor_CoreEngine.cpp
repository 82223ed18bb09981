/*
 * Renders one voice of the CoreEngine, passing notes and parameter values to its granular
 * oscillator. For each block the slots receive their values, then the oscillator's output goes in
 * short stretches through velocity, mute fade and distance filter into the buffer. Parameters
 * advance once per sample during that work, and a distance arriving on the way is noted so that
 * the filter changes at exactly that sample. The previous block's mute is kept to detect a switch.
 */
#include "engines/coreengine/VwidgetProcessor_CoreEngine.h"

#include "framework/ModuleParameterIds.h"
#include "framework/Vwidget.h"

#include <algorithm>

namespace vardel
{
namespace
{
    namespace ids = moduleids::CoreEngine;

    // Compared with "greater than", so exactly 0.5 still counts as off.
    constexpr float switchThreshold = 0.5f;
    constexpr int distanceUpdateInterval = 10;
    const juce::String lockUserPrefix { "CoreEngine::process::" };
}

const juce::StringArray VwidgetProcessor_CoreEngine::boundParameterIds {
    ids::Start, ids::Size, ids::Rate, ids::Pitch, ids::PitchMod, ids::Width, ids::Pan, ids::Level,
    ids::SamplerLevel, ids::GranularLevel, ids::VehicleLevel, ids::LevelMod, ids::StartRand, ids::SizeRand,
    ids::RateRand, ids::PitchRand, ids::WidthRand, ids::PanRand, ids::LevelRand, ids::Quench, ids::Robin,
    ids::SALoop, ids::AutoRate, ids::PhaseLock, ids::PhaseSync, ids::Normalise, ids::MuteUp, ids::MuteDown,
    ids::Autoplay, ids::Shape, ids::GrainMax, ids::Tracking, ids::Cycles, ids::Smoothing, ids::Sensitivity,
    ids::ASize, ids::ARate, ids::ASpray, ids::AMix, ids::BSize, ids::BRate, ids::BSpray, ids::BMix, ids::Mode,
    ids::Mute, ids::Solo, ids::MIDIMode, ids::Distance
};

VwidgetProcessor_CoreEngine::VwidgetProcessor_CoreEngine (Vwidget& ownerModule, VardelSampleOscillatorSound::Ptr soundToPlay)
    : SampleEngineVoice (ownerModule, std::move (soundToPlay), lockUserPrefix)
{
    bindParameters (boundParameterIds, ids::Distance, [this] (float metres) { deliverDistance (metres); },
                    distanceUpdateInterval);

    // Looked up once, so that rendering needs no search by id. A slot without an attachment stays
    // null and is skipped in renderLocked.
    for (int slot = 0; slot < GranularOscillator::numSlots; ++slot)
        slotAttachments[(size_t) slot] = findAttachment (GranularOscillator::slotParameterIds[(size_t) slot]);

    oscillator.setEngine (sound->getSampleEngine());
}

VwidgetProcessor_CoreEngine::~VwidgetProcessor_CoreEngine() = default;

void VwidgetProcessor_CoreEngine::prepare (double sampleRate, int)
{
    prepareSound (sampleRate);
    oscillator.prepare (sampleRate);
    distanceFilter.reset();
}

void VwidgetProcessor_CoreEngine::renderLocked (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    buffer.setNotClear();
    startParameterBlock (numSamples);

    for (int slot = 0; slot < GranularOscillator::numSlots; ++slot)
        if (const auto& attachment = slotAttachments[(size_t) slot])
            oscillator.setSlot (slot, attachment->getValues());

    const auto mute = slotAttachments[(size_t) GranularOscillator::Mute]->getValues()[0];
    renderStereo (mute, numSamples, oscillator.getVelocity(), buffer);
    // Stored only after rendering, which compares the old value with the new one to find a switch.
    previousMute = mute;
}

void VwidgetProcessor_CoreEngine::deliverDistance (float metres) noexcept
{
    // The same distance gives the same filter: only a new one moves it.
    if (metres == filterDistance)
        return;

    // While renderStereo walks a stretch, the samples before this point are not filtered yet. The
    // distance is therefore only noted, and renderStereo moves the filter once they are done.
    if (notingDistance)
    {
        notedDistance = metres;
        distanceMoved = true;
        return;
    }

    filterDistance = metres;
    distanceFilter.setDistance (metres);
}

void VwidgetProcessor_CoreEngine::renderStereo (float mute, int numSamples, float velocity, juce::AudioBuffer<float>& buffer)
{
    const bool muted = mute > switchThreshold;
    const bool wasMuted = previousMute > switchThreshold;
    // A one-sample block at a change takes the fade's end value.
    const float span = numSamples > 1 ? (float) (numSamples - 1) : 0.0f;
    auto* left = buffer.getWritePointer (0);
    // With a mono buffer both pointers are equal, and the right signal is not copied out.
    auto* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0);

    // The oscillator renders a stretch at a time; the fade follows, then the distance filter
    // over the runs between the samples at which a new distance comes.
    constexpr int stretch = 64;
    float oscillatorLeft[stretch], oscillatorRight[stretch];

    for (int done = 0; done < numSamples; done += stretch)
    {
        // The last stretch may be shorter: 100 samples run as 64 and 36.
        const int n = std::min (stretch, numSamples - done);
        oscillator.renderBlock (done, oscillatorLeft, oscillatorRight, n);

        for (int l = 0; l < n; ++l)
        {
            // Counted from the start of the block, so the fade spans the whole block and does not
            // restart with every stretch.
            const auto d = switchedMuteGain (muted, wasMuted, done + l, span);
            oscillatorLeft[l] = velocity * oscillatorLeft[l] * d;
            oscillatorRight[l] = velocity * oscillatorRight[l] * d;
        }

        int from = 0;
        notingDistance = true;

        for (int l = 0; l < n; ++l)
        {
            distanceMoved = false;
            advanceParameters();

            if (distanceMoved)
            {
                // Finishes the run under the old distance. If a new one comes at l = 20, samples 0
                // to 19 keep the old filter and 20 onwards get the new; at l = 0 the run is empty.
                distanceFilter.process (oscillatorLeft + from, oscillatorRight + from, l - from);
                from = l;
                filterDistance = notedDistance;
                distanceFilter.setDistance (notedDistance);
            }
        }

        // From here a new distance reaches the filter directly again.
        notingDistance = false;
        distanceFilter.process (oscillatorLeft + from, oscillatorRight + from, n - from);
        std::copy (oscillatorLeft, oscillatorLeft + n, left + done);

        if (right != left)
            std::copy (oscillatorRight, oscillatorRight + n, right + done);
    }
}

void VwidgetProcessor_CoreEngine::noteOn (int noteFlags, float velocity, int voiceIndex)
{
    // A note may start before the next block refreshes the slots, so the oscillator gets the
    // current Autoplay value first.
    if (const auto& autoplay = slotAttachments[(size_t) GranularOscillator::Autoplay])
        oscillator.setSlot (GranularOscillator::Autoplay, autoplay->getValues());

    oscillator.noteOn (noteFlags, velocity, voiceIndex);
}

void VwidgetProcessor_CoreEngine::noteOff (float)
{
    oscillator.releaseNote();
}

bool VwidgetProcessor_CoreEngine::isActive()
{
    auto& engine = sound->engine;

    // Types other than 0 keep the voice active even without grains; type 0 is active only while
    // the engine has grains in use.
    if (engine.engineType.load (std::memory_order_relaxed) != 0)
        return true;

    return engine.countGrainsInUse() > 0;
}

void VwidgetProcessor_CoreEngine::reset()
{
    oscillator.reset();
}
}
