/*
 * Plays a voice as overlapping grains of a sample and sums them to stereo, either sample by sample
 * or in chunks. In each step the clock runs first and may take a grain from the engine's pool;
 * then the voice's grains are shaped, panned, added, and moved on or given back. Pitch is one
 * frequency for the whole voice, so playing grains follow it, while gain and pan offset are drawn
 * when a grain starts. The chunk path repeats the sample path's trigger, release and summing
 * order, so the two must change together. The sample rate, engine and slot pointers must be set
 * before rendering.
 */
#include "engines/dsp/GranularOscillator.h"
#include "engines/dsp/GrainLanes.h"
#include "engines/dsp/QuarterSine.h"

#include "framework/ParameterTable.h"

#include <algorithm>
#include <cmath>


namespace vardel
{
namespace
{
    constexpr float switchThreshold = 0.5f;
    // Keeps the window's fade above zero, because granularStep divides by it when Shape is 0.
    constexpr float leastWindowFade = 1.0e-6f;
    constexpr float samplerLoopFadeSeconds = 0.004f;
    // With RateRand at 1 the random term g runs from -0.5 to just under 0.5, so these two slopes
    // give factors from 1 - 0.75 = 0.25 up to nearly 1 + 3 = 4: four times slower to four times
    // faster.
    constexpr float risingRateSpread = 6.0f;
    constexpr float fallingRateSpread = 1.5f;
    constexpr float samplerRateFactor = 6.0f;
    // Lifts small RateRand settings: 0.1 to the power 0.3 is about 0.5, so a tenth of the range
    // already gives half the spread.
    constexpr float rateRandExponent = 0.3f;
    constexpr float preparedTriggerRate = 100.0f;

    float semitonesToFactor (float semitones) noexcept { return std::exp2 (semitones / 12.0f); }

    // Replaces NaN in each channel on its own, so a bad left value does not mute the right.
    // Infinities pass through.
    Oscillator::StereoSample withoutNaN (float left, float right) noexcept
    {
        return { std::isnan (left) ? 0.0f : left, std::isnan (right) ? 0.0f : right };
    }

    // Moves position in source frames and progress as a fraction of the grain's length by the same
    // advance. For a length of 1000 and an advance of 2, progress grows by 0.002 and reaches 1
    // after about 500 samples. Position is a double so that fractions of a frame survive deep into
    // long samples.
    void advanceGrain (Grain& grain, float step) noexcept
    {
        const auto advance = step * grain.rateFactor;
        grain.position += (double) advance;
        grain.progress += advance * grain.inverseLength;
    }
}

// The order must follow the Slot enum, since a slot's number is its index here. A missing name
// would still compile and leave a null pointer at the end of the array.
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
    // Reserved here so that push_back on the audio thread does not allocate while the voice holds
    // no more than numGrains grains.
    activeGrains.reserve ((size_t) SampleEngine::numGrains);
}

GranularOscillator::~GranularOscillator() = default;

void GranularOscillator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) newSampleRate;
    inverseSampleRate = 1.0f / sampleRateFloat;
    // A starting rate that stands until clockEvent takes one from the Rate slot. At 48000 Hz the
    // increment is 100 / 48000, a cycle of 480 samples.
    triggerRate = preparedTriggerRate;
    phasor.increment = preparedTriggerRate * inverseSampleRate;
}

void GranularOscillator::setFrequency (float hz)
{
    // The ceiling is half the sample rate, so prepare has to run first. The tiny floor keeps the
    // frequency above zero.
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

    // slotValue reads at sampleIndex, so this must be zeroed before the Autoplay lookup below; an
    // index left from the last block would read a later sample's value.
    sampleIndex = 0;
    autoplay = slotValue (Autoplay) > switchThreshold;
    // Lets the voice sound again after reset. Grains still playing from an earlier note are not
    // ended here, and they move to the new note's pitch because their step uses the voice's
    // frequency.
    resetDone = false;
    noteHeld = true;
    velocity = noteVelocity;
    autoplayNote = (noteFlags & autoplayNoteFlag) != 0;
    // Equal temperament around note 69 at 440 Hz: note 57 gives 220 Hz and note 81 gives 880 Hz.
    // The mask strips the flag bits that share the integer with the note number.
    setFrequency (440.0f * std::exp2 ((float) ((noteFlags & note_flags::noteMask) - 69) / 12.0f));
    phasor.force();
}

void GranularOscillator::reset() noexcept
{
    noteHeld = false;

    // A second call has nothing left to free, so it skips the recount of the pool, but the note is
    // still marked as released above.
    if (resetDone)
        return;

    resetDone = true;

    // The grains go back to the shared pool before the list is cleared, since the list is the
    // voice's record of which ones it holds. The count is taken afterwards so that it no longer
    // includes them.
    for (auto* grain : activeGrains)
        grain->inUse = false;

    activeGrains.clear();

    if (engine != nullptr)
        engine->activeGrainCount = engine->countGrainsInUse();
}

// Takes an index into activeGrains, not a pool index, and needs an engine. The grain loops run
// from the back, so removing an entry does not disturb the ones still to be visited.
void GranularOscillator::endGrain (size_t activeIndex) noexcept
{
    endActiveGrain (*engine, activeGrains, activeIndex);
}

//==============================================================================
Oscillator::StereoSample GranularOscillator::renderSample (int index)
{
    if (engine == nullptr || resetDone || engine->getNumSamples() <= 0 || engine->samples.isEmpty())
        return { 0.0f, 0.0f };

    sampleIndex = index;
    // Read again for each sample, so a mode change made during a block takes effect at the next
    // sample on this path.
    mode = engine->engineType.load (std::memory_order_relaxed);
    vehicle = mode == 2;

    {
        // Autoplay is taken from the block's first value, not from this sample's, so it holds for
        // the whole block. beginChunk does the same.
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
        // An unknown mode gives silence and also keeps the modeLevels index below within its three
        // entries.
        default: return { 0.0f, 0.0f };
    }

    auto& level = modeLevels[(size_t) mode];
    const auto gain = level.get (slotValue (levelSlot), [] (float decibels) { return decibelsToGain (decibels); });
    return { result.first * gain, result.second * gain };
}

void GranularOscillator::runTriggers (bool sampler) noexcept
{
    // The frequency comes first because it also stores pitchModulation, which viewValues reads
    // later in the same step.
    updateFrequency();
    runClock (sampler);
}

void GranularOscillator::updateFrequency() noexcept
{
    pitchModulation = slotValue (PitchMod);
    // Both slots are in semitones and their factors multiply: a 440 Hz note with Pitch at 12 and
    // PitchMod at -12 stays at 440 Hz.
    currentFrequency = noteFrequency * pitchModulationFactor.get (pitchModulation, semitonesToFactor)
                       * pitchFactor.get (slotValue (Pitch), semitonesToFactor);
}

// Starts a grain if the clock wrapped, then sets the clock's speed. runClock also calls this for a
// loop or a changed Rate, so the wrap has to be tested again here.
void GranularOscillator::clockEvent (bool sampler) noexcept
{
    bool started = false;

    if (phasor.wrapped && ! (autoplayNote && ! autoplay))
    {
        // The limit lives on the shared engine and is written just before allocation, so the
        // GrainMax of the voice that triggered last is the one that stands.
        engine->grainLimit = (int) slotValue (GrainMax);
        const auto quench = slotValue (Quench);
        // After release the two modes treat Quench differently. At 0.3 the sampler goes on
        // triggering, since it is a switch there, while the granular mode stops, since it needs
        // exactly 0.
        const bool allowed = noteHeld || (sampler ? quench <= switchThreshold : quench == 0.0f);

        if (allowed)
        {
            auto* grain = engine->allocateGrain();
            loop = slotValue (SALoop) > switchThreshold;

            if (grain != nullptr)
            {
                // The random number is drawn in sampler mode too, where the result is not used;
                // skipping it would shift the random values that follow. With RateRand at 0, g is
                // 0 and the granular factor is exactly 1.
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

    // A loop stops the clock, so the next trigger has to come from phasor.force. Clearing lastRate
    // makes any non-zero Rate count as changed once the loop ends, which starts the clock again.
    if (loop)
    {
        lastRate = 0.0f;
        triggerRate = 0.0f;
        phasor.increment = 0.0f;
        return;
    }

    const auto rate = slotValue (Rate);

    // A new grain drew a new rateFactor, so the increment is worked out again even if Rate stood
    // still. Rate 10 with g at 0.25 gives 10 * 2.5 = 25 triggers a second.
    if (! started && rate == lastRate)
        return;

    lastRate = rate;
    triggerRate = rate * rateFactor;
    phasor.increment = triggerRate * inverseSampleRate;
}

// The random spread is squared: LevelRand 0.5 gives a spread from 0.5 to 1.5 and so a gain from
// 0.25 to 2.25. Normalise blends from unity to the sample's own gain: 0.5 with a gain of 3 gives
// 2.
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
    // LevelMod serves the display and is also a factor of the audible gain, so a voice whose
    // LevelMod slot has no values is silent.
    return { slotValue (LevelMod), pitchModulation / 12.0f };
}

//==============================================================================
void GranularOscillator::initSamplerGrain (Grain& grain) noexcept
{
    // Needs grain.sampleIndex to be set. It also runs at each loop restart, where the grain keeps
    // its rate, gain and pan but draws a new PitchRand factor and fades in again from zero.
    const int s = grain.sampleIndex;
    grain.start = engine->getSelectionStart (s);
    grain.position = (double) grain.start;
    // At least 1, so that the inverse length stays finite for an empty selection.
    grain.length = std::clamp (engine->getSelectionLength (s), 1, std::max (1, engine->getNumSamples()));
    grain.progress = 0.0f;
    grain.inverseLength = 1.0f / (float) grain.length;
    grain.rateFactor = 1.0f + (nextRandom() - 0.5f) * slotValue (PitchRand);
    grain.fade = 0.0f;
}

void GranularOscillator::startSamplerGrain (Grain& grain) noexcept
{
    // Read before selectNextSample moves on, so this grain plays the current sample and the move
    // counts for the next trigger.
    const int s = engine->currentSample.load (std::memory_order_relaxed);
    engine->selectNextSample (slotValue (Robin) == 0.0f);

    // Added at the back, where the removal at the end of this method and the chunk code look for
    // the newest grain.
    activeGrains.push_back (&grain);
    grainChunk.forgetPanMix (*engine, grain);
    grain.panOffset = (2.0f * nextRandom() - 1.0f) * slotValue (PanRand);
    grain.width = 1.0f;
    grain.sampleIndex = s;

    // The fade is 192 long at 48000 Hz. For a file at twice the playback rate the increment
    // doubles, so the ramp takes 96 samples, in which the grain crosses 192 frames at the
    // reference pitch.
    loopFadeLength = (float) std::max (1, (int) (samplerLoopFadeSeconds * sampleRateFloat));
    const auto playbackRate = engine->engineSampleRate.load (std::memory_order_relaxed);
    // A playback rate of zero gives a ratio of zero instead of a division by zero; the grain then
    // stands still.
    const auto ratio = playbackRate > 0.0f ? (float) engine->getSampleFileRate (s) / playbackRate : 0.0f;
    loopFadeIncrement = ratio / loopFadeLength;
    // Source frames per output sample for each Hz. A 44100 Hz file played at 48000 Hz moves about
    // 0.919 frames a sample at 261.63 Hz, and twice that an octave up.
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
    // The clock runs before the grain loop, so a grain that starts at this sample is heard at this
    // sample.
    runTriggers (true);

    const auto view = viewValues();
    const auto gain = levelGain.get (slotValue (Level), decibelsToGain) * view.level;
    const auto pan = slotValue (Pan);
    float left = 0.0f, right = 0.0f;

    for (auto index = activeGrains.size(); index-- > 0;)
    {
        auto& grain = *activeGrains[index];
        // Maps the pan from -1..1 to 0..1 after clamping: 0.8 with an offset of 0.5 is held at 1
        // and gives u = 1.
        const auto u = (std::clamp (pan + grain.panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto step = grain.rate * currentFrequency;
        grain.envelope = 1.0f;

        float h = 1.0f;

        if (loop)
        {
            // Falls within the last loopFadeLength frames and rises elsewhere, so each pass of the
            // loop starts and ends quietly.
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
        const auto& mix = grainChunk.panMix (*engine, grain, u, 1.0f);
        left += mix.ll * frame.left * level;
        right += mix.rr * frame.right * level;

        grain.level = view.level;
        grain.pitchOctaves = view.pitchOctaves;

        // Tested after the frame was added, so the sample at which the end is reached still
        // sounds. planSamplerRun counts it the same way.
        if (grain.position >= (double) grain.start + (double) grain.length)
        {
            // SALoop is read again here, so switching it off during a pass lets the grain finish
            // and end.
            loop = slotValue (SALoop) > switchThreshold;

            // Without autoplay the same grain starts over in its pool slot. With autoplay it ends,
            // the clock is forced so that a new trigger can pick the next sample, and
            // sampleFinished is raised.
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
    grainChunk.forgetPanMix (*engine, grain);
    grain.panOffset = (2.0f * nextRandom() - 1.0f) * slotValue (PanRand);
    grain.width = 1.0f - nextRandom() * slotValue (WidthRand);

    // Start is a percentage of the selection, while StartRand is a fraction of the whole sample.
    // With a selection from 1000 to 5000 in a sample of 10000, Start 50 and StartRand 0.1 give
    // base 3000 and a range from 2500 to 3500.
    const int base = selectionStart + (int) (slotValue (Start) * 0.01f * (float) selectionLength);
    const int halfSpread = (int) (slotValue (StartRand) * 0.5f * (float) sampleLength);
    const int selectionEnd = selectionStart + selectionLength;
    int low, high;

    // A spread as wide as the selection uses all of it. This also keeps the clamp bounds below in
    // order.
    if (selectionLength <= 2 * halfSpread)
    {
        low = selectionStart;
        high = selectionEnd;
    }
    else
    {
        // Slides the range back inside the selection without narrowing it: in the example above,
        // Start 100 gives 4000 to 5000.
        low = std::clamp (base - halfSpread, selectionStart, selectionEnd - 2 * halfSpread);
        high = low + 2 * halfSpread;
    }

    grain.position = (double) low + (double) nextRandom() * (double) (high - low);
    grain.start = (int) grain.position;

    const auto playbackRate = engine->engineSampleRate.load (std::memory_order_relaxed);
    grain.rate = playbackRate > 0.0f ? (float) engine->getSampleFileRate (s) / playbackRate / pitchReference : 0.0f;

    const auto sizeRand = 1.0f - nextRandom() * slotValue (SizeRand);
    const auto nominal = (int) (slotValue (Size) * 0.01f * (float) sampleLength);
    // Size is a percentage of the whole sample: 50 of 48000 frames is 24000, and a sizeRand of
    // 0.75 makes it 18000. The result is capped by the selection's length, not by what remains
    // after the start, so a late grain can read past the selection's end.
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
    const auto gain = levelGain.get (slotValue (Level), decibelsToGain) * view.level;
    const auto pan = slotValue (Pan);
    // The fade's share of the grain at each end. Shape 0.5 gives t = 0.25: up over the first
    // quarter, full in the middle, down over the last. At progress 0.125 the window is quarterSine
    // (0.5), about 0.707.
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

            // While looping, the clock stands still, so the last remaining grain forces it during
            // its fade-out. The next grain then overlaps the tail, and with two grains active the
            // forcing stops.
            if (activeGrains.size() == 1 && loop)
                phasor.force();
        }

        grain.envelope = w;

        const auto frame = readGrain (grain);
        const auto& mix = grainChunk.panMix (*engine, grain, u, width * grain.width);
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
    // canRenderChunks uses the engine without a null check, so this has to be tested first.
    const bool ready = engine != nullptr && ! resetDone;
    const bool sampler = ready && canRenderChunks (0, first, numSamples);

    GrainChunk::renderBlock (first, left, right, numSamples,
                             sampler || (ready && canRenderChunks (1, first, numSamples)),
                             [this, sampler] (float* l, float* r, int start, int n)
                             {
                                 if (sampler)
                                     renderSamplerChunk (l, r, start, n);
                                 else
                                     renderGranularChunk (l, r, start, n);
                             },
                             [this] (int index) { return renderSample (index); });
}

bool GranularOscillator::canRenderChunks (int chunkMode, int first, int numSamples) const noexcept
{
    // loop can still be true after SALoop goes off, since it is refreshed at a trigger or at the
    // end of a sampler pass; such blocks go sample by sample too.
    if (engine->getNumSamples() <= 0 || engine->samples.isEmpty()
        || engine->engineType.load (std::memory_order_relaxed) != chunkMode || loop)
        return false;

    // A looping grain re-arms the clock, or starts again with its fades, from inside the grain
    // loop: that stays sample by sample.
    return ! GrainChunk::switchedOnWithin (slots[(size_t) SALoop], first, numSamples, switchThreshold);
}

void GranularOscillator::beginChunk (int chunkMode, int start, int numSamples) noexcept
{
    mode = chunkMode;
    vehicle = false;
    {
        const auto* autoplayValues = slots[(size_t) Autoplay];
        autoplay = autoplayValues != nullptr && autoplayValues[0] > switchThreshold;
    }

    auto& chunk = grainChunk.values;
    chunk.start = start;
    chunk.numSamples = numSamples;
    const bool sampler = chunkMode == 0;
    auto& outputLevel = sampler ? modeLevels[0] : granularLevelGain;
    const int outputSlot = sampler ? SamplerLevel : GranularLevel;

    const auto fill = [&] (int i) noexcept
    {
        // slotValue and updateFrequency read at sampleIndex, so it moves before any lookup.
        sampleIndex = start + i;
        updateFrequency();
        const auto levelMod = slotValue (LevelMod);
        chunk.set (i, { .frequency = currentFrequency,
                        .gain = levelGain.get (slotValue (Level), decibelsToGain) * levelMod,
                        .pan = slotValue (Pan),
                        .fade = std::max (leastWindowFade, slotValue (Shape) * 0.5f),
                        .width = slotValue (Width),
                        .outputGain = outputLevel.get (slotValue (outputSlot), decibelsToGain),
                        .viewLevel = levelMod,
                        .viewOctaves = pitchModulation / 12.0f });
    };

    // The shortcut below copies these values, so its list must name each slot that fill reads. One
    // left out would stay at its first value for the whole chunk while the listed slots hold
    // still.
    fill (0);

    // Slots that hold still over the chunk give every sample the first one's values.
    if (chunk.repeatFirstIfStill ({ getSlot (PitchMod), getSlot (Pitch), getSlot (LevelMod), getSlot (Level), getSlot (Pan),
                                    getSlot (Shape), getSlot (Width), getSlot (outputSlot) }, start, numSamples))
    {
        // Leaves the index where the full loop would have left it.
        sampleIndex = start + numSamples - 1;
        return;
    }

    for (int i = 1; i < numSamples; ++i)
        fill (i);
}

void GranularOscillator::endChunk (float* left, float* right, int numSamples) noexcept
{
    const auto& chunk = grainChunk.values;
    // Puts back the last sample's controls, because the chunk has run ahead and the trigger loop
    // has changed the frequency since. At least one sample is needed for this index.
    pitchModulation = chunk.viewOctaves[(size_t) numSamples - 1] * 12.0f;
    currentFrequency = chunk.frequency[(size_t) numSamples - 1];

    for (int i = 0; i < numSamples; ++i)
    {
        // NaN is removed before the output level is applied, the same order as in renderSample.
        const auto [l, r] = withoutNaN (left[i], right[i]);
        left[i] = l * chunk.outputGain[(size_t) i];
        right[i] = r * chunk.outputGain[(size_t) i];
    }
}

void GranularOscillator::renderSamplerChunk (float* left, float* right, int start, int numSamples) noexcept
{
    beginChunk (0, start, numSamples);
    const auto& chunk = grainChunk.values;

    // Where each grain goes first, then the triggers in sample order: a grain's pool slot is
    // given back at the sample after it ends, as sample by sample.
    numSamplerRuns = 0;
    samplerEnds.clear();

    for (auto* grain : activeGrains)
        planSamplerRun (*grain, 0);

    const auto endAt = [this] (size_t index) { endGrain (index); };

    for (int i = 0; i < numSamples; ++i)
    {
        sampleIndex = start + i;
        // Before the clock runs, so a trigger at this sample can reuse a slot whose grain ended
        // earlier.
        samplerEnds.releaseBefore (i, activeGrains, endAt);
        currentFrequency = chunk.frequency[(size_t) i];
        // Counted after the release above; otherwise a grain given back and one started at the
        // same sample would cancel out and the new one would go unplanned.
        const auto before = activeGrains.size();
        runClock (true);

        if (activeGrains.size() > before)
            planSamplerRun (*activeGrains.back(), i);
    }

    // Releases the remaining ends, including one at the chunk's last sample, so the next chunk
    // starts with the right pool.
    samplerEnds.releaseBefore (GrainChunk::size, activeGrains, endAt);

    // The step sums a sample's grains from the newest to the oldest.
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // Floating-point sums depend on their order, so going backwards keeps the rounding equal to
    // the step's.
    for (auto k = numSamplerRuns; --k >= 0;)
        addSamplerRun (samplerRuns[(size_t) k], left, right);

    endChunk (left, right, numSamples);
}

void GranularOscillator::planSamplerRun (Grain& grain, int from) noexcept
{
    const auto& chunk = grainChunk.values;
    // Copies the values needed for the sound, because the grain's pool slot may be given to a new
    // grain later in the chunk, before addSamplerRun is called.
    SamplerRun run { &grain, grain.position, (double) grain.start + (double) grain.length,
                     grain.rate, grain.rateFactor, grain.gain, grain.panOffset, from, from };
    auto position = grain.position;
    auto progress = grain.progress;

    for (int i = from; i < chunk.numSamples; ++i)
    {
        // Set before the end test so that the end sample is included. From 0 with length 3 and an
        // advance of 1, the positions are 0, 1, 2 and 3: stop becomes 4 and the end is noted at
        // sample 3.
        run.stop = i + 1;

        if (position >= run.end)
        {
            samplerEnds.add (i, &grain);
            break;
        }

        const auto step = run.rate * chunk.frequency[(size_t) i];
        const auto advance = step * run.rateFactor;
        position += (double) advance;
        progress += advance * grain.inverseLength;
    }

    const auto last = (size_t) (run.stop - 1);
    grain.position = position;
    grain.progress = progress;
    grain.envelope = 1.0f;
    grain.fade = 0.0f;
    grain.level = chunk.viewLevel[last];
    grain.pitchOctaves = chunk.viewOctaves[last];
    // The array has room for the whole pool plus one new grain for each sample of a chunk, since a
    // slot can be used again within it.
    samplerRuns[(size_t) numSamplerRuns++] = run;
}

void GranularOscillator::addSamplerRun (const SamplerRun& run, float* left, float* right) noexcept
{
    const auto& chunk = grainChunk.values;
    const BufferReader reader (*engine);
    alignas (16) double positions[GrainChunk::size];
    auto position = run.position;

    for (int i = run.from; i < run.stop; ++i)
    {
        positions[i] = position;
        // The product is formed in float and then widened, in the same order as in planSamplerRun,
        // so the positions read here match the planned end.
        position += (double) (run.rate * chunk.frequency[(size_t) i] * run.rateFactor);
    }

    const auto addSample = [&] (int i) noexcept
    {
        const auto u = (std::clamp (chunk.pan[(size_t) i] + run.panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto& mix = grainChunk.panMix (*engine, *run.grain, u, 1.0f);
        const auto frame = reader.read (positions[i]);
        const auto level = chunk.gain[(size_t) i] * run.gain;
        left[i] += mix.ll * frame.left * level;
        right[i] += mix.rr * frame.right * level;
    };

    // Shared by both loops: for a run from 3 to 13 the lanes take 3 to 6 and 7 to 10, and the last
    // loop adds 11 and 12. Without lanes the last loop does the whole run.
    int i = run.from;

   #if VARDEL_GRAIN_LANES
    using namespace grainlanes;
    const auto one = _mm_set1_ps (1.0f);

    for (; i + 4 <= run.stop; i += 4)
    {
        const auto u = _mm_mul_ps (_mm_add_ps (_mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_loadu_ps (chunk.pan.data() + i), _mm_set1_ps (run.panOffset)),
                                                                       _mm_set1_ps (-1.0f)), one), one), _mm_set1_ps (0.5f));
        const auto& mix = grainChunk.panMix (*engine, *run.grain, _mm_cvtss_f32 (u), 1.0f);

        // A pan that moves within these samples takes the gains sample by sample.
        if (_mm_movemask_ps (_mm_cmpneq_ps (u, _mm_set1_ps (mix.u))) != 0)
        {
            for (int k = 0; k < 4; ++k)
                addSample (i + k);

            continue;
        }

        __m128 frameLeft, frameRight;
        read4 (reader, positions + i, frameLeft, frameRight);

        const auto level = _mm_mul_ps (_mm_loadu_ps (chunk.gain.data() + i), _mm_set1_ps (run.gain));
        // Unaligned access, since a run can begin at any sample. The factors multiply in the same
        // order as in addSample, so both ways round alike.
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (mix.ll), frameLeft), level)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (mix.rr), frameRight), level)));
    }
   #endif

    for (; i < run.stop; ++i)
        addSample (i);
}

void GranularOscillator::renderGranularChunk (float* left, float* right, int start, int numSamples) noexcept
{
    beginChunk (1, start, numSamples);
    const auto& chunk = grainChunk.values;

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    // The grains already playing. Their slots are given back at the sample after they end, so
    // that the triggers below find the pool as they would sample by sample.
    grainChunk.renderPlaying (*engine, activeGrains, left, right);

    // The triggers, in sample order; each new grain plays from its own sample.
    for (int i = 0; i < numSamples; ++i)
    {
        sampleIndex = start + i;
        // Comes before the clock and before the count below, for the same reasons as in
        // renderSamplerChunk.
        releaseEndedGrains (i);
        currentFrequency = chunk.frequency[(size_t) i];
        const auto before = activeGrains.size();
        runClock (false);

        if (activeGrains.size() > before)
        {
            // Adds the new grain from its trigger sample on. One without frames was already
            // removed when it started, so the count did not grow and nothing is rendered.
            grainChunk.renderStarted (*engine, *activeGrains.back(), i, left, right);
        }
    }

    releaseEndedGrains (GrainChunk::size);
    endChunk (left, right, numSamples);
}

void GranularOscillator::releaseEndedGrains (int beforeSample) noexcept
{
    grainChunk.releaseEnded (beforeSample, activeGrains, [this] (size_t index) { endGrain (index); });
}


}
