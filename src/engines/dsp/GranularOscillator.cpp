#include "engines/dsp/GranularOscillator.h"

#include "modules/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
namespace
{
    constexpr float switchThreshold = 0.5f;
    constexpr float leastWindowFade = 1.0e-6f;
    constexpr float samplerLoopFadeSeconds = 0.004f;
    constexpr float risingRateSpread = 6.0f;
    constexpr float fallingRateSpread = 1.5f;
    constexpr float samplerRateFactor = 6.0f;
    constexpr float rateRandExponent = 0.3f;
    constexpr float preparedTriggerRate = 100.0f;

    float semitonesToFactor (float semitones) noexcept { return std::exp2 (semitones / 12.0f); }

    /** sin (x * pi / 2) for x in 0..1 (clamped), from a table with linear interpolation: within
        2e-8 of the library's sine, at a fraction of its cost per grain and sample. */
    class QuarterSine
    {
    public:
        static constexpr int size = 4096;

        QuarterSine()
        {
            for (int i = 0; i <= size; ++i)
                table[(size_t) i] = (float) std::sin ((double) i / size * 1.5707963267948966);
        }

        float operator() (float x) const noexcept
        {
            const auto position = std::clamp (x, 0.0f, 1.0f) * (float) size;
            const auto index = std::min ((int) position, size - 1);
            const auto fraction = position - (float) index;
            return table[(size_t) index] + fraction * (table[(size_t) index + 1] - table[(size_t) index]);
        }

    private:
        std::array<float, size + 1> table {};
    };

    const QuarterSine quarterSine;

    Oscillator::StereoSample withoutNaN (float left, float right) noexcept
    {
        return { std::isnan (left) ? 0.0f : left, std::isnan (right) ? 0.0f : right };
    }

    void advanceGrain (Grain& grain, float step) noexcept
    {
        const auto advance = step * grain.rateFactor;
        grain.position += (double) advance;
        grain.progress += advance * grain.inverseLength;
    }
}

const std::array<const char*, GranularOscillator::numSlots> GranularOscillator::slotParameterIds {
    "Start", "StartRand", "Size", "SizeRand", "Rate", "RateRand", "Width", "WidthRand", "Pan",
    "PanChan1", "PanChan2", "PanChan3", "PanChan4", "PanRand", "Pitch", "PitchMod", "PitchRand", "Level",
    "SamplerLevel", "GranularLevel", "VehicleLevel", "Channel1", "Channel2", "Channel3", "Channel4",
    "LevelMod", "LevelRand", "Quench", "Robin", "SALoop", "AutoRate", "Autoplay", "Shape", "GrainMax",
    "Threshold", "Cycles", "PhaseLock", "PhaseSync", "Normalise", "MuteUp", "MuteDown", "Smoothing",
    "Delay", "Overlap", "Loopsize", "Loop2size", "Loop2level", "ASpray", "AMix", "BSize", "BRate", "BSpray",
    "BMix", "Mute", "Solo"
};

GranularOscillator::GranularOscillator()
{
    activeGrains.reserve ((size_t) SampleEngine::numGrains);
}

GranularOscillator::~GranularOscillator() = default;

void GranularOscillator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) newSampleRate;
    inverseSampleRate = 1.0f / sampleRateFloat;
    triggerRate = preparedTriggerRate;
    phasor.increment = preparedTriggerRate * inverseSampleRate;
}

void GranularOscillator::setFrequency (float hz)
{
    noteFrequency = std::clamp (hz, 1.1920929e-7f, sampleRateFloat * 0.5f);
}

void GranularOscillator::noteOn (int noteFlags, float noteVelocity, int voiceIndex)
{
    voice = voiceIndex;

    if (engine != nullptr)
    {
        mode = engine->engineType.load (std::memory_order_relaxed);
        vehicle = mode == 2;
    }

    sampleIndex = 0;
    autoplay = slotValue (Autoplay) > switchThreshold;
    resetDone = false;
    noteHeld = true;
    velocity = noteVelocity;
    autoplayNote = (noteFlags & autoplayNoteFlag) != 0;
    setFrequency (440.0f * std::exp2 ((float) ((noteFlags & 0x7F) - 69) / 12.0f));
    phasor.force();
}

void GranularOscillator::reset() noexcept
{
    noteHeld = false;

    if (resetDone)
        return;

    resetDone = true;

    for (auto* grain : activeGrains)
        grain->inUse = false;

    activeGrains.clear();

    if (engine != nullptr)
        engine->activeGrainCount = engine->countGrainsInUse();
}

void GranularOscillator::endGrain (size_t activeIndex) noexcept
{
    activeGrains[activeIndex]->inUse = false;
    activeGrains.erase (activeGrains.begin() + (std::ptrdiff_t) activeIndex);
    engine->activeGrainCount = engine->countGrainsInUse();
}

//==============================================================================
Oscillator::StereoSample GranularOscillator::renderSample (int index)
{
    if (engine == nullptr || resetDone || engine->getNumSamples() <= 0 || engine->samples.isEmpty())
        return { 0.0f, 0.0f };

    sampleIndex = index;
    mode = engine->engineType.load (std::memory_order_relaxed);
    vehicle = mode == 2;

    {
        const auto* autoplayValues = slots[(size_t) Autoplay];
        autoplay = autoplayValues != nullptr && autoplayValues[0] > switchThreshold;
    }

    StereoSample result;
    int levelSlot;

    switch (mode)
    {
        case 0: result = samplerStep(); levelSlot = SamplerLevel; break;
        case 1: result = granularStep(); levelSlot = GranularLevel; break;
        case 2: result = renderVehicleStep(); levelSlot = VehicleLevel; break;
        default: return { 0.0f, 0.0f };
    }

    const auto gain = decibelsToGain (slotValue (levelSlot));
    return { result.first * gain, result.second * gain };
}

void GranularOscillator::runTriggers (bool sampler) noexcept
{
    pitchModulation = slotValue (PitchMod);
    currentFrequency = noteFrequency * semitonesToFactor (pitchModulation) * semitonesToFactor (slotValue (Pitch));

    phasor.advance();
    bool started = false;

    if (phasor.wrapped && ! (autoplayNote && ! autoplay))
    {
        engine->grainLimit = (int) slotValue (GrainMax);
        const auto quench = slotValue (Quench);
        const bool allowed = noteHeld || (sampler ? quench <= switchThreshold : quench == 0.0f);

        if (allowed)
        {
            auto* grain = engine->allocateGrain();
            loop = slotValue (SALoop) > switchThreshold;

            if (grain != nullptr)
            {
                const auto g = std::pow (slotValue (RateRand), rateRandExponent) * (nextRandom() - 0.5f);
                rateFactor = sampler ? samplerRateFactor
                                     : (g > 0.0f ? 1.0f + risingRateSpread * g : 1.0f + fallingRateSpread * g);

                if (sampler)
                    startSamplerGrain (*grain);
                else
                    startGranularGrain (*grain);

                started = true;
            }
        }
    }

    if (loop)
    {
        lastRate = 0.0f;
        triggerRate = 0.0f;
        phasor.increment = 0.0f;
        return;
    }

    const auto rate = slotValue (Rate);

    if (! started && rate == lastRate)
        return;

    lastRate = rate;
    triggerRate = rate * rateFactor;
    phasor.increment = triggerRate * inverseSampleRate;
}

float GranularOscillator::grainLevel (int sample) noexcept
{
    const auto spread = 1.0f + (nextRandom() - 0.5f) * 2.0f * slotValue (LevelRand);
    return spread * spread * (1.0f + slotValue (Normalise) * (engine->getSampleNormaliseGain (sample) - 1.0f));
}

VardelAudioBuffer::StereoSample GranularOscillator::readGrain (const Grain& grain) const noexcept
{
    // Clamped into the buffer; the last frame and anything past it read silence.
    return engine->getInterpolatedStereoSample (grain.position);
}

void GranularOscillator::keepViewValues (Grain& grain) const noexcept
{
    grain.level = slotValue (LevelMod);
    grain.pitchOctaves = pitchModulation / 12.0f;
}

//==============================================================================
void GranularOscillator::initSamplerGrain (Grain& grain) noexcept
{
    const int s = grain.sampleIndex;
    grain.start = engine->getSelectionStart (s);
    grain.position = (double) grain.start;
    grain.length = std::clamp (engine->getSelectionLength (s), 1, std::max (1, engine->getNumSamples()));
    grain.progress = 0.0f;
    grain.inverseLength = 1.0f / (float) grain.length;
    grain.rateFactor = 1.0f + (nextRandom() - 0.5f) * slotValue (PitchRand);
    grain.fade = 0.0f;
}

void GranularOscillator::startSamplerGrain (Grain& grain) noexcept
{
    const int s = engine->currentSample.load (std::memory_order_relaxed);
    engine->selectNextSample (slotValue (Robin) == 0.0f);

    activeGrains.push_back (&grain);
    grain.panOffset = (2.0f * nextRandom() - 1.0f) * slotValue (PanRand);
    grain.width = 1.0f;
    grain.sampleIndex = s;

    loopFadeLength = (float) std::max (1, (int) (samplerLoopFadeSeconds * sampleRateFloat));
    const auto playbackRate = engine->engineSampleRate.load (std::memory_order_relaxed);
    const auto ratio = playbackRate > 0.0f ? (float) engine->getSampleFileRate (s) / playbackRate : 0.0f;
    loopFadeIncrement = ratio / loopFadeLength;
    grain.rate = ratio / pitchReference;

    grain.gain = grainLevel (s);
    grain.type = autoplayNote ? 5 : 4;
    grain.label = voice;
    initSamplerGrain (grain);

    // A sample that could not be read has no frames: it plays nothing.
    if (engine->getSampleLength (s) <= 0)
        endGrain (activeGrains.size() - 1);
}

Oscillator::StereoSample GranularOscillator::samplerStep() noexcept
{
    runTriggers (true);

    const auto gain = decibelsToGain (slotValue (Level)) * slotValue (LevelMod);
    const auto pan = slotValue (Pan);
    float left = 0.0f, right = 0.0f;

    for (auto index = activeGrains.size(); index-- > 0;)
    {
        auto& grain = *activeGrains[index];
        const auto u = (std::clamp (pan + grain.panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto step = grain.rate * currentFrequency;
        grain.envelope = 1.0f;

        float h = 1.0f;

        if (loop)
        {
            if (grain.position >= (double) grain.start + (double) grain.length - (double) loopFadeLength)
                grain.fade = std::max (0.0f, grain.fade - loopFadeIncrement);
            else
                grain.fade = std::min (1.0f, grain.fade + loopFadeIncrement);

            if (grain.fade != 1.0f)
            {
                // (1 + cos ((1 - fade) pi)) / 2, the raised cosine, is sin^2 (fade pi / 2).
                const auto rise = quarterSine (grain.fade);
                h = rise * rise;
            }
        }
        else
        {
            grain.fade = 0.0f;
        }

        const auto frame = readGrain (grain);
        const auto level = gain * grain.gain * h;
        left += quarterSine (1.0f - u) * frame.left * level;
        right += quarterSine (u) * frame.right * level;

        keepViewValues (grain);

        if (grain.position >= (double) grain.start + (double) grain.length)
        {
            loop = slotValue (SALoop) > switchThreshold;

            if (loop && ! autoplay)
            {
                initSamplerGrain (grain);
            }
            else
            {
                if (loop)
                {
                    phasor.force();
                    engine->sampleFinished.exchange (true);
                }

                endGrain (index);
            }
        }
        else
        {
            advanceGrain (grain, step);
        }
    }

    return withoutNaN (left, right);
}

//==============================================================================
void GranularOscillator::startGranularGrain (Grain& grain) noexcept
{
    const int s = engine->currentSample.load (std::memory_order_relaxed);
    const int selectionStart = engine->getSelectionStart (s);
    const int selectionLength = std::max (1, engine->getSelectionLength (s));
    const int sampleLength = std::max (1, engine->getSampleLength (s));

    activeGrains.push_back (&grain);
    grain.panOffset = (2.0f * nextRandom() - 1.0f) * slotValue (PanRand);
    grain.width = 1.0f - nextRandom() * slotValue (WidthRand);

    const int base = selectionStart + (int) (slotValue (Start) * 0.01f * (float) selectionLength);
    const int halfSpread = (int) (slotValue (StartRand) * 0.5f * (float) sampleLength);
    const int selectionEnd = selectionStart + selectionLength;
    int low, high;

    if (selectionLength <= 2 * halfSpread)
    {
        low = selectionStart;
        high = selectionEnd;
    }
    else
    {
        low = std::clamp (base - halfSpread, selectionStart, selectionEnd - 2 * halfSpread);
        high = low + 2 * halfSpread;
    }

    grain.position = (double) low + (double) nextRandom() * (double) (high - low);
    grain.start = (int) grain.position;

    const auto playbackRate = engine->engineSampleRate.load (std::memory_order_relaxed);
    grain.rate = playbackRate > 0.0f ? (float) engine->getSampleFileRate (s) / playbackRate / pitchReference : 0.0f;

    const auto sizeRand = 1.0f - nextRandom() * slotValue (SizeRand);
    const auto nominal = (int) (slotValue (Size) * 0.01f * (float) sampleLength);
    grain.length = std::clamp ((int) (sizeRand * (float) nominal), 1, selectionLength);
    grain.inverseLength = 1.0f / (float) grain.length;
    grain.progress = 0.0f;

    grain.rateFactor = 1.0f + (nextRandom() - 0.5f) * slotValue (PitchRand);
    grain.gain = grainLevel (s);
    grain.type = autoplayNote ? 5 : 4;
    grain.label = voice;
    grain.sampleIndex = s;

    if (engine->getSampleLength (s) <= 0)
        endGrain (activeGrains.size() - 1);
}

Oscillator::StereoSample GranularOscillator::granularStep() noexcept
{
    runTriggers (false);

    const auto gain = decibelsToGain (slotValue (Level)) * slotValue (LevelMod);
    const auto pan = slotValue (Pan);
    const auto t = std::max (leastWindowFade, slotValue (Shape) * 0.5f);
    const auto width = slotValue (Width);
    float left = 0.0f, right = 0.0f;

    for (auto index = activeGrains.size(); index-- > 0;)
    {
        auto& grain = *activeGrains[index];
        const auto u = (std::clamp (pan + grain.panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto step = grain.rate * currentFrequency;

        float w = 1.0f;

        if (grain.progress < t)
        {
            w = quarterSine (grain.progress / t);
        }
        else if (grain.progress >= 1.0f - t)
        {
            w = quarterSine (1.0f - (grain.progress - (1.0f - t)) / t);

            if (activeGrains.size() == 1 && loop)
                phasor.force();
        }

        grain.envelope = w;

        const auto frame = readGrain (grain);
        const auto a = quarterSine (1.0f - u) * frame.left;
        const auto b = quarterSine (u) * frame.right;
        const auto e = width * grain.width;
        const auto mono = (a + b) * (1.0f - e) * 0.5f;
        const auto level = gain * grain.gain * w;
        left += (e * a + mono) * level;
        right += (e * b + mono) * level;

        keepViewValues (grain);

        if (grain.progress >= 1.0f)
        {
            endGrain (index);
        }
        else
        {
            advanceGrain (grain, step);
        }
    }

    return withoutNaN (left, right);
}
}
