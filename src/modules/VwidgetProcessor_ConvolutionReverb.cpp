/*
 * Runs the convolution engine in place on the first two channels and decides how long the voice
 * must live after its input stops. Parameter callbacks write gains and predelay straight into the
 * engine, while the impulse path arrives through a change handler that starts a load. process()
 * cuts the block into pieces no longer than the prepared size, and renderPiece() mixes each one
 * and measures its wet part. That measurement feeds quietSamples, which isActive() compares with
 * the response length.
 */
#include "modules/VwidgetProcessor_ConvolutionReverb.h"

#include "core/SampleResolution.h"
#include "framework/ModuleParameterIds.h"
#include "modules/Vwidget_ConvolutionReverb.h"

#include <cmath>

namespace vardel
{
namespace
{
    namespace ids = moduleids::ConvolutionReverb;

    const float silenceLevel = juce::Decibels::decibelsToGain (-90.0f);

    CustomParameter& impulsePathOf (Vwidget& owner)
    {
        auto* parameter = owner.getCustomParameter (ids::ImpulsePath);
        jassert (parameter != nullptr);
        return *parameter;
    }
}

// The parameter must exist on the owner, since the initialisers dereference it to bind impulsePath
// to the same node and property.
VwidgetProcessor_ConvolutionReverb::VwidgetProcessor_ConvolutionReverb (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule),
      impulsePath (impulsePathOf (ownerModule).node, impulsePathOf (ownerModule).property, nullptr)
{
    // The square roots keep dry and wet power summing to 1: a mix of 0.25 gives a dry gain of
    // about 0.866 and a wet gain of 0.5. WetGain is in decibels, so -20 becomes 0.1.
    addParameterCallbacks ({
        { ids::Mix, [this] (float value) { engine.dryGain = std::sqrt (1.0f - value); engine.wetMix = std::sqrt (value); }, 16 },
        { ids::Predelay, [this] (float value)
          {
              // Kept in milliseconds so that prepare() can convert it again when the rate changes.
              predelayMs = value;
              engine.predelaySamples = value * (float) preparedRate / 1000.0f;
          }, 16 },
        { ids::WetGain, [this] (float value) { engine.wetGain = std::pow (10.0f, value / 20.0f); }, 16 },
        { ids::Bypass, [this] (float value) { bypassed = value != 0.0f; }, 0 },
    });

    if (auto* model = dynamic_cast<Vwidget_ConvolutionReverb*> (&ownerModule))
    {
        // The status outlives the module while a load still runs.
        std::shared_ptr<ImpulseResponseLoadStatus> status = model->getLoadStatus();
        // Both handlers capture the shared status rather than this, so they stay valid if a load
        // ends after the processor is gone.
        engine.onLoadFailed = [status] (const juce::String& path, const juce::String& reason) { status->reportFailure (path, reason); };
        engine.onLoadInstalled = [status] { status->reportSuccess(); };
    }

    impulsePath.onChange = [this] (const juce::var& value) { setImpulseResponsePath (value.toString()); };
    // The handler only hears later changes, so the path already stored is loaded here.
    setImpulseResponsePath (impulsePath.getValue().toString());
}

VwidgetProcessor_ConvolutionReverb::~VwidgetProcessor_ConvolutionReverb()
{
    // The handler captures this, so it is detached before the members go.
    impulsePath.onChange = nullptr;
}

void VwidgetProcessor_ConvolutionReverb::setImpulseResponsePath (const juce::String& path)
{
    engine.setImpulseResponsePath (toWindowsDataPath (path));
}

void VwidgetProcessor_ConvolutionReverb::prepare (double sampleRate, int maximumBlockSize)
{
    preparedRate = sampleRate;
    // At least 1, because process() uses it as its loop step and 0 would never end.
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    engine.prepare (sampleRate, preparedBlockSize);
    // At 48000 Hz a predelay of 20 ms becomes 960 samples.
    engine.predelaySamples = predelayMs * (float) sampleRate / 1000.0f;
}

void VwidgetProcessor_ConvolutionReverb::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 2)
        return;

    const auto numSamples = buffer.getNumSamples();
    startParameterBlock (numSamples);

    if (bypassed)
    {
        // Parameters keep moving while bypassed, so they are up to date when the effect returns.
        for (int i = 0; i < numSamples; ++i)
            advanceParameters();

        return;
    }

    // With 512 prepared, a block of 1200 is rendered as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        renderPiece (buffer, start, juce::jmin (preparedBlockSize, numSamples - start));
}

void VwidgetProcessor_ConvolutionReverb::renderPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const float* inputs[] { buffer.getReadPointer (0, start), buffer.getReadPointer (1, start) };
    engine.process (inputs, numSamples, 2);

    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);
    float wetPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        advanceParameters();
        // Saved before the write below, since the mix overwrites the input; subtracting the scaled
        // dry signal then leaves the wet part alone.
        const auto dryLeft = left[i], dryRight = right[i];
        left[i] = engine.mixSample (i, 0);
        right[i] = engine.mixSample (i, 1);
        wetPeak = juce::jmax (wetPeak, std::abs (left[i] - dryLeft * engine.dryGain),
                              std::abs (right[i] - dryRight * engine.dryGain));
    }

    // One loud sample restarts the count for the whole piece.
    quietSamples = wetPeak > silenceLevel ? 0 : quietSamples + numSamples;
}

bool VwidgetProcessor_ConvolutionReverb::isActive()
{
    // A response of 48000 samples with 960 of predelay keeps the voice alive for 48960 quiet
    // samples. Without a response it is never active.
    const auto length = engine.getResponseLength();
    return length > 0 && quietSamples < (juce::int64) length + (juce::int64) engine.predelaySamples;
}

void VwidgetProcessor_ConvolutionReverb::reset()
{
    engine.reset();
    // Far above a real tail length, so the voice is idle at once, yet half the maximum leaves room
    // to add further blocks without overflow.
    quietSamples = std::numeric_limits<juce::int64>::max() / 2;
}
}
