#include "engines/dsp/GranularOscillator.h"
#include "engines/dsp/QuarterSine.h"

#include "modules/ParameterTable.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define VARDEL_GRAIN_LANES 1
#endif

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

GranularOscillator::PanMix& GranularOscillator::panMix (const Grain& grain, float u, float e) noexcept
{
    auto& mix = panMixes[(size_t) (&grain - engine->grains.data())];

    if (mix.u != u || mix.e != e) [[unlikely]]
        remakePanMix (mix, u, e);

    return mix;
}

void GranularOscillator::remakePanMix (PanMix& mix, float u, float e) noexcept
{
    // Equal-power pan, then the width: e = 1 keeps the sides, e = 0 sums them to the middle.
    const auto toLeft = quarterSine (1.0f - u), toRight = quarterSine (u);
    const auto own = (1.0f + e) * 0.5f, other = (1.0f - e) * 0.5f;
    mix = { u, e, toLeft * own, toRight * other, toLeft * other, toRight * own };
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
    updateFrequency();
    runClock (sampler);
}

void GranularOscillator::updateFrequency() noexcept
{
    pitchModulation = slotValue (PitchMod);
    currentFrequency = noteFrequency * semitonesToFactor (pitchModulation) * semitonesToFactor (slotValue (Pitch));
}

void GranularOscillator::runClock (bool sampler) noexcept
{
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

GranularOscillator::ViewValues GranularOscillator::viewValues() const noexcept
{
    return { slotValue (LevelMod), pitchModulation / 12.0f };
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
    panMixes[(size_t) (&grain - engine->grains.data())] = {};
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

    const auto view = viewValues();
    const auto gain = decibelsToGain (slotValue (Level)) * view.level;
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
        const auto& mix = panMix (grain, u, 1.0f);
        left += mix.ll * frame.left * level;
        right += mix.rr * frame.right * level;

        grain.level = view.level;
        grain.pitchOctaves = view.pitchOctaves;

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
    panMixes[(size_t) (&grain - engine->grains.data())] = {};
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

    const auto view = viewValues();
    const auto gain = decibelsToGain (slotValue (Level)) * view.level;
    const auto pan = slotValue (Pan);
    const auto t = std::max (leastWindowFade, slotValue (Shape) * 0.5f);
    const auto inverseT = 1.0f / t;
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
            w = quarterSine (grain.progress * inverseT);
        }
        else if (grain.progress >= 1.0f - t)
        {
            w = quarterSine ((1.0f - grain.progress) * inverseT);

            if (activeGrains.size() == 1 && loop)
                phasor.force();
        }

        grain.envelope = w;

        const auto frame = readGrain (grain);
        const auto& mix = panMix (grain, u, width * grain.width);
        const auto level = gain * grain.gain * w;
        left += (mix.ll * frame.left + mix.lr * frame.right) * level;
        right += (mix.rl * frame.left + mix.rr * frame.right) * level;

        grain.level = view.level;
        grain.pitchOctaves = view.pitchOctaves;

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

//==============================================================================
void GranularOscillator::renderBlock (int first, float* left, float* right, int numSamples) noexcept
{
    if (engine != nullptr && ! resetDone && canRenderGranularBlock (first, numSamples))
    {
        for (int done = 0; done < numSamples; done += chunkSize)
            renderGranularChunk (left + done, right + done, first + done, std::min (chunkSize, numSamples - done));

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto [l, r] = renderSample (first + i);
        left[i] = l;
        right[i] = r;
    }
}

bool GranularOscillator::canRenderGranularBlock (int first, int numSamples) const noexcept
{
    if (engine->getNumSamples() <= 0 || engine->samples.isEmpty()
        || engine->engineType.load (std::memory_order_relaxed) != 1 || loop)
        return false;

    // A looping grain re-arms the clock from inside the grain loop: that stays sample by sample.
    if (const auto* loopValues = slots[(size_t) SALoop])
        for (int i = first; i < first + numSamples; ++i)
            if (loopValues[i] > switchThreshold)
                return false;

    return true;
}

void GranularOscillator::renderGranularChunk (float* left, float* right, int start, int numSamples) noexcept
{
    mode = 1;
    vehicle = false;
    {
        const auto* autoplayValues = slots[(size_t) Autoplay];
        autoplay = autoplayValues != nullptr && autoplayValues[0] > switchThreshold;
    }

    chunk.start = start;
    chunk.numSamples = numSamples;

    for (int i = 0; i < numSamples; ++i)
    {
        sampleIndex = start + i;
        updateFrequency();
        const auto levelMod = slotValue (LevelMod);
        const auto fade = std::max (leastWindowFade, slotValue (Shape) * 0.5f);
        chunk.frequency[(size_t) i] = currentFrequency;
        chunk.gain[(size_t) i] = decibelsToGain (slotValue (Level)) * levelMod;
        chunk.pan[(size_t) i] = slotValue (Pan);
        chunk.fade[(size_t) i] = fade;
        chunk.inverseFade[(size_t) i] = 1.0f / fade;
        chunk.width[(size_t) i] = slotValue (Width);
        chunk.outputGain[(size_t) i] = decibelsToGain (slotValue (GranularLevel));
        chunk.viewLevel[(size_t) i] = levelMod;
        chunk.viewOctaves[(size_t) i] = pitchModulation / 12.0f;
    }

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // The grains already playing. Their slots are given back at the sample after they end, so
    // that the triggers below find the pool as they would sample by sample.
    numPendingEnds = 0;

    size_t next = 0;

   #if VARDEL_GRAIN_LANES
    for (; next + 4 <= activeGrains.size(); next += 4)
    {
        int ends[4];
        renderGrainRun4 (activeGrains.data() + next, left, right, ends);

        for (size_t k = 0; k < 4; ++k)
            if (ends[k] >= 0)
                pendingEnds[(size_t) numPendingEnds++] = { ends[k], activeGrains[next + k] };
    }
   #endif

    for (; next < activeGrains.size(); ++next)
        if (const auto end = renderGrainRun (*activeGrains[next], 0, left, right); end >= 0)
            pendingEnds[(size_t) numPendingEnds++] = { end, activeGrains[next] };

    // The triggers, in sample order; each new grain plays from its own sample.
    for (int i = 0; i < numSamples; ++i)
    {
        sampleIndex = start + i;
        releaseEndedGrains (i);
        currentFrequency = chunk.frequency[(size_t) i];
        const auto before = activeGrains.size();
        runClock (false);

        if (activeGrains.size() > before)
        {
            auto* grain = activeGrains.back();

            if (const auto end = renderGrainRun (*grain, i, left, right); end >= 0)
                pendingEnds[(size_t) numPendingEnds++] = { end, grain };
        }
    }

    releaseEndedGrains (chunkSize);
    pitchModulation = chunk.viewOctaves[(size_t) numSamples - 1] * 12.0f;
    currentFrequency = chunk.frequency[(size_t) numSamples - 1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto [l, r] = withoutNaN (left[i], right[i]);
        left[i] = l * chunk.outputGain[(size_t) i];
        right[i] = r * chunk.outputGain[(size_t) i];
    }
}

void GranularOscillator::releaseEndedGrains (int beforeSample) noexcept
{
    for (int k = numPendingEnds; --k >= 0;)
    {
        if (pendingEnds[(size_t) k].sample >= beforeSample)
            continue;

        auto* grain = pendingEnds[(size_t) k].grain;
        pendingEnds[(size_t) k] = pendingEnds[(size_t) --numPendingEnds];

        if (const auto it = std::find (activeGrains.begin(), activeGrains.end(), grain); it != activeGrains.end())
            endGrain ((size_t) (it - activeGrains.begin()));
    }
}

int GranularOscillator::renderGrainRun (Grain& grain, int from, float* left, float* right) noexcept
{
    auto position = grain.position;
    auto progress = grain.progress;
    const auto grainGain = grain.gain, panOffset = grain.panOffset, grainWidth = grain.width;
    const auto rate = grain.rate, rateFactor = grain.rateFactor, inverseLength = grain.inverseLength;
    auto& mix = panMixes[(size_t) (&grain - engine->grains.data())];

    // Inside the buffer the Catmull-Rom read needs no clamping (the engines' mode).
    const bool direct = engine->interpolationMode == VardelAudioBuffer::catmullRom && engine->getNumChannels() > 0;
    const float* bufferLeft = engine->getNumChannels() > 0 ? engine->getReadPointer (0) : nullptr;
    const float* bufferRight = engine->getNumChannels() > 1 ? engine->getReadPointer (1) : bufferLeft;
    const auto directEnd = (double) (engine->getNumSamples() - 2);

    int ended = -1, last = from;
    float w = grain.envelope;

    for (int i = from; i < chunk.numSamples; ++i)
    {
        last = i;
        const auto t = chunk.fade[(size_t) i];
        w = 1.0f;

        if (progress < t)
            w = quarterSine (progress * chunk.inverseFade[(size_t) i]);
        else if (progress >= 1.0f - t)
            w = quarterSine ((1.0f - progress) * chunk.inverseFade[(size_t) i]);

        VardelAudioBuffer::StereoSample frame;

        if (direct && position >= 1.0 && position < directEnd)
        {
            const auto index = (int) position;
            frame = VardelAudioBuffer::catmullRomStereo (bufferLeft, bufferRight, index, (float) (position - (double) index));
        }
        else
        {
            frame = engine->getInterpolatedStereoSample (position);
        }

        const auto u = (std::clamp (chunk.pan[(size_t) i] + panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto e = chunk.width[(size_t) i] * grainWidth;

        if (mix.u != u || mix.e != e) [[unlikely]]
            remakePanMix (mix, u, e);

        const auto level = chunk.gain[(size_t) i] * grainGain * w;
        left[i] += (mix.ll * frame.left + mix.lr * frame.right) * level;
        right[i] += (mix.rl * frame.left + mix.rr * frame.right) * level;

        if (progress >= 1.0f)
        {
            ended = i;
            break;
        }

        // As advanceGrain, in the same order of operations.
        const auto advance = rate * chunk.frequency[(size_t) i] * rateFactor;
        position += (double) advance;
        progress += advance * inverseLength;
    }

    grain.position = position;
    grain.progress = progress;
    grain.envelope = w;
    grain.level = chunk.viewLevel[(size_t) last];
    grain.pitchOctaves = chunk.viewOctaves[(size_t) last];
    return ended;
}

#if VARDEL_GRAIN_LANES
namespace
{
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /** quarterSine of four values. */
    inline __m128 quarterSine4 (__m128 x) noexcept
    {
        x = _mm_min_ps (_mm_max_ps (x, _mm_setzero_ps()), _mm_set1_ps (1.0f));
        const auto x2 = _mm_mul_ps (x, x);
        auto p = _mm_set1_ps (quartersine::series[quartersine::order]);

        for (int k = quartersine::order - 1; k >= 0; --k)
            p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (quartersine::series[k]));

        return _mm_mul_ps (x, p);
    }

    inline float sum4 (__m128 v) noexcept
    {
        const auto pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
    }

    /** The four Catmull-Rom weights of four fractions. */
    struct Weights4 { __m128 w0, w1, w2, w3; };

    inline Weights4 catmullRomWeights4 (__m128 t) noexcept
    {
        const auto t2 = _mm_mul_ps (t, t), t3 = _mm_mul_ps (t2, t);
        const auto half = _mm_set1_ps (0.5f);
        return { _mm_sub_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (-0.5f), t3), t2), _mm_mul_ps (half, t)),
                 _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (1.5f), t3), _mm_mul_ps (_mm_set1_ps (2.5f), t2)), _mm_set1_ps (1.0f)),
                 _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (-1.5f), t3), _mm_mul_ps (_mm_set1_ps (2.0f), t2)), _mm_mul_ps (half, t)),
                 _mm_sub_ps (_mm_mul_ps (half, t3), _mm_mul_ps (half, t2)) };
    }

    /** The Catmull-Rom read of four positions of one channel, each within 1 .. n - 3. */
    inline __m128 catmullRom4Lanes (const float* channel, const int* index, const Weights4& w) noexcept
    {
        auto y0 = _mm_loadu_ps (channel + index[0] - 1);
        auto y1 = _mm_loadu_ps (channel + index[1] - 1);
        auto y2 = _mm_loadu_ps (channel + index[2] - 1);
        auto y3 = _mm_loadu_ps (channel + index[3] - 1);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        return _mm_add_ps (_mm_add_ps (_mm_mul_ps (w.w0, y0), _mm_mul_ps (w.w1, y1)),
                           _mm_add_ps (_mm_mul_ps (w.w2, y2), _mm_mul_ps (w.w3, y3)));
    }
}

void GranularOscillator::renderGrainRun4 (Grain* const* grains, float* left, float* right, int* ends) noexcept
{
    alignas (16) float progressOf[4], rate[4], rateFactor[4], inverseLength[4], gainOf[4], panOffset[4], widthOf[4];
    alignas (16) double positionOf[4];
    PanMix* mixes[4];

    for (int k = 0; k < 4; ++k)
    {
        const auto& grain = *grains[k];
        positionOf[k] = grain.position;
        progressOf[k] = grain.progress;
        rate[k] = grain.rate;
        rateFactor[k] = grain.rateFactor;
        inverseLength[k] = grain.inverseLength;
        gainOf[k] = grain.gain;
        panOffset[k] = grain.panOffset;
        widthOf[k] = grain.width;
        mixes[k] = &panMixes[(size_t) (grains[k] - engine->grains.data())];
        ends[k] = -1;
    }

    auto positionLow = _mm_load_pd (positionOf), positionHigh = _mm_load_pd (positionOf + 2);
    auto progress = _mm_load_ps (progressOf);
    const auto rateVector = _mm_load_ps (rate), rateFactorVector = _mm_load_ps (rateFactor);
    const auto inverseLengthVector = _mm_load_ps (inverseLength), grainGain = _mm_load_ps (gainOf);
    const auto offset = _mm_load_ps (panOffset), grainWidth = _mm_load_ps (widthOf);
    const auto one = _mm_set1_ps (1.0f);

    const auto loadMixes = [&mixes] (float PanMix::* field)
    {
        return _mm_setr_ps (mixes[0]->*field, mixes[1]->*field, mixes[2]->*field, mixes[3]->*field);
    };
    auto mixU = loadMixes (&PanMix::u), mixE = loadMixes (&PanMix::e);
    auto ll = loadMixes (&PanMix::ll), lr = loadMixes (&PanMix::lr), rl = loadMixes (&PanMix::rl), rr = loadMixes (&PanMix::rr);

    const bool direct = engine->interpolationMode == VardelAudioBuffer::catmullRom && engine->getNumChannels() > 0;
    const float* bufferLeft = engine->getNumChannels() > 0 ? engine->getReadPointer (0) : nullptr;
    const float* bufferRight = engine->getNumChannels() > 1 ? engine->getReadPointer (1) : bufferLeft;
    const auto directStart = _mm_set1_pd (1.0), directEnd = _mm_set1_pd ((double) (engine->getNumSamples() - 2));

    auto alive = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    auto envelope = _mm_setr_ps (grains[0]->envelope, grains[1]->envelope, grains[2]->envelope, grains[3]->envelope);

    for (int i = 0; i < chunk.numSamples && _mm_movemask_ps (alive) != 0; ++i)
    {
        // The window: a rising and a falling quarter sine over the fade, 1 between them.
        const auto fade = _mm_set1_ps (chunk.fade[(size_t) i]);
        const auto inverseFade = _mm_set1_ps (chunk.inverseFade[(size_t) i]);
        const auto rising = _mm_cmplt_ps (progress, fade);
        const auto falling = _mm_andnot_ps (rising, _mm_cmpge_ps (progress, _mm_sub_ps (one, fade)));
        const auto x = select (rising, _mm_mul_ps (progress, inverseFade), _mm_mul_ps (_mm_sub_ps (one, progress), inverseFade));
        const auto w = select (_mm_or_ps (rising, falling), quarterSine4 (x), one);
        envelope = select (alive, w, envelope);

        // The reads.
        __m128 frameLeft, frameRight;
        const auto inside = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (positionLow, directStart), _mm_cmplt_pd (positionLow, directEnd)))
                          & _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (positionHigh, directStart), _mm_cmplt_pd (positionHigh, directEnd)));

        if (direct && inside == 3)
        {
            const auto indexLow = _mm_cvttpd_epi32 (positionLow), indexHigh = _mm_cvttpd_epi32 (positionHigh);
            alignas (16) int index[4];
            _mm_store_si128 ((__m128i*) index, _mm_unpacklo_epi64 (indexLow, indexHigh));
            const auto fractionLow = _mm_cvtpd_ps (_mm_sub_pd (positionLow, _mm_cvtepi32_pd (indexLow)));
            const auto fractionHigh = _mm_cvtpd_ps (_mm_sub_pd (positionHigh, _mm_cvtepi32_pd (indexHigh)));
            const auto weights = catmullRomWeights4 (_mm_movelh_ps (fractionLow, fractionHigh));
            frameLeft = catmullRom4Lanes (bufferLeft, index, weights);
            frameRight = catmullRom4Lanes (bufferRight, index, weights);
        }
        else
        {
            _mm_store_pd (positionOf, positionLow);
            _mm_store_pd (positionOf + 2, positionHigh);
            alignas (16) float l[4], r[4];

            for (int k = 0; k < 4; ++k)
            {
                const auto frame = engine->getInterpolatedStereoSample (positionOf[k]);
                l[k] = frame.left;
                r[k] = frame.right;
            }

            frameLeft = _mm_load_ps (l);
            frameRight = _mm_load_ps (r);
        }

        // The pan law and width, remade only for lanes whose position or width moved.
        const auto u = _mm_mul_ps (_mm_add_ps (_mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_set1_ps (chunk.pan[(size_t) i]), offset),
                                                                       _mm_set1_ps (-1.0f)), one), one), _mm_set1_ps (0.5f));
        const auto e = _mm_mul_ps (_mm_set1_ps (chunk.width[(size_t) i]), grainWidth);

        if (const auto changed = _mm_movemask_ps (_mm_or_ps (_mm_cmpneq_ps (u, mixU), _mm_cmpneq_ps (e, mixE))); changed != 0) [[unlikely]]
        {
            alignas (16) float us[4], es[4];
            _mm_store_ps (us, u);
            _mm_store_ps (es, e);

            for (int k = 0; k < 4; ++k)
                if ((changed >> k) & 1)
                    remakePanMix (*mixes[k], us[k], es[k]);

            mixU = loadMixes (&PanMix::u);
            mixE = loadMixes (&PanMix::e);
            ll = loadMixes (&PanMix::ll);
            lr = loadMixes (&PanMix::lr);
            rl = loadMixes (&PanMix::rl);
            rr = loadMixes (&PanMix::rr);
        }

        const auto level = _mm_and_ps (alive, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (chunk.gain[(size_t) i]), grainGain), w));
        const auto toLeft = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (ll, frameLeft), _mm_mul_ps (lr, frameRight)), level);
        const auto toRight = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (rl, frameLeft), _mm_mul_ps (rr, frameRight)), level);
        // A lane that has ended adds nothing, not even a NaN of its last read.
        left[i] += sum4 (_mm_and_ps (alive, toLeft));
        right[i] += sum4 (_mm_and_ps (alive, toRight));

        // Lanes at the end of their grain stop here; the others move on.
        const auto ending = _mm_and_ps (alive, _mm_cmpge_ps (progress, one));

        if (const auto endingLanes = _mm_movemask_ps (ending); endingLanes != 0)
        {
            for (int k = 0; k < 4; ++k)
                if ((endingLanes >> k) & 1)
                    ends[k] = i;

            alive = _mm_andnot_ps (ending, alive);
        }

        const auto advance = _mm_and_ps (alive, _mm_mul_ps (_mm_mul_ps (rateVector, _mm_set1_ps (chunk.frequency[(size_t) i])), rateFactorVector));
        positionLow = _mm_add_pd (positionLow, _mm_cvtps_pd (advance));
        positionHigh = _mm_add_pd (positionHigh, _mm_cvtps_pd (_mm_movehl_ps (advance, advance)));
        progress = _mm_add_ps (progress, _mm_mul_ps (advance, inverseLengthVector));
    }

    _mm_store_pd (positionOf, positionLow);
    _mm_store_pd (positionOf + 2, positionHigh);
    _mm_store_ps (progressOf, progress);
    alignas (16) float envelopes[4];
    _mm_store_ps (envelopes, envelope);

    for (int k = 0; k < 4; ++k)
    {
        auto& grain = *grains[k];
        const auto last = (size_t) (ends[k] >= 0 ? ends[k] : chunk.numSamples - 1);
        grain.position = positionOf[k];
        grain.progress = progressOf[k];
        grain.envelope = envelopes[k];
        grain.level = chunk.viewLevel[last];
        grain.pitchOctaves = chunk.viewOctaves[last];
    }
}
#endif
}
