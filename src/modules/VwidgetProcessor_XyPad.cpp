/*
 * Turns the puck's position into modulation. A change of posX or posY runs two listeners: one
 * stores the coordinate in position and notifies the outputs that depend on it, the other hands it
 * to that axis's VelocityTracker. Position outputs point straight at position, some with a shaping
 * function, so they change without process. What process fills is the velocity buffer: startBlock
 * measures each axis, nextSample smooths it, and the two speeds are combined per sample. prepare
 * has to come first, since it sizes that buffer and sets the filters.
 */
#include "modules/VwidgetProcessor_XyPad.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ProcessorBlocks.h"
#include "modules/Vwidget_XyPad.h"

#include <atomic>
#include <cmath>

namespace vardel
{
namespace
{
    namespace ids = moduleids::XYPad;

    constexpr float halfPi = 1.5707964f;
    // The square root of 0.5: the distance from (0.5, 0.5) to any corner of the unit square.
    constexpr float centreToCorner = 0.707107f;

    /** Position values are written whole by the thread that moves the pad. */
    float read (const float* values, int index) noexcept
    {
        // The const_cast is there for atomic_ref, which is given a non-const float; the value is
        // only loaded. Relaxed order keeps each float whole but does not pair x with y, so a
        // reader may see a new x beside an old y.
        return std::atomic_ref<float> (const_cast<float&> (values[index])).load (std::memory_order_relaxed);
    }

    float distanceAlongY (const float* values) noexcept
    {
        // Measured down from y = 1: y = 0.8 gives 0.2 and y = 0 gives 1.
        return juce::jmin (1.0f, std::abs (1.0f - read (values, 1)));
    }

    float distanceFromCentre (const float* values) noexcept
    {
        const auto dx = read (values, 0) - 0.5f, dy = read (values, 1) - 0.5f;
        return juce::jmin (1.0f, std::sqrt (dx * dx + dy * dy));
    }
}

//==============================================================================
void VelocityTracker::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    blocksPerSecond = blockSize > 0 ? (float) (sampleRate / blockSize) : 0.0f;
    speedScale = blocksPerSecond * speedFactor;

    if (sampleRate > 0.0)
        filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoffHz, q);

    // Old filter memory would leak into the first samples, and dropping the anchor keeps a
    // position from before prepare out of the first speed.
    filter.reset();
    filterAtRest = true;
    anchored = false;
}

// Called once per block before nextSample, which relies on the step set here. With numSamples 0
// the prepared length stands in, at least 1, so the divisions below have a non-zero divisor.
void VelocityTracker::startBlock (int numSamples) noexcept
{
    const auto now = position.load (std::memory_order_relaxed);

    if (! anchored)
    {
        lastPosition = now;
        anchored = true;
    }

    // The voices render in pieces shorter than the prepared block: speed and ramp follow the
    // length actually rendered.
    const auto length = numSamples > 0 ? numSamples : juce::jmax (1, blockSize);
    // At 48000 Hz, a move of 0.05 within 480 samples gives 0.05 * 100 * 0.1 = 0.5.
    blockSpeed = std::abs (now - lastPosition) * (float) (sampleRate / length) * speedFactor;
    lastPosition = now;
    // Starts from where the previous block's ramp ended, so a change of speed causes no jump. From
    // 0 to 0.5 over 480 samples the step is about 0.00104.
    rampStep = (blockSpeed - ramp) / (float) length;
}

float VelocityTracker::nextSample() noexcept
{
    ramp += rampStep;
    const auto v = juce::jlimit (0.0f, 1.0f, filter.processSample (ramp));

    // The limit also turns a negative undershoot of the low-pass into 0. Any zero output clears
    // the filter, so a stopped puck reaches exact rest instead of an endless tiny tail, and
    // isAtRest can become true.
    filterAtRest = v == 0.0f;

    if (filterAtRest)
        filter.reset();

    return v;
}

//==============================================================================
float VwidgetProcessor_XyPad::peak (const float* values, float d)
{
    const auto v = read (values, 0);
    // A parabola with its top at v = 0.5, blended with 1 by depth. At depth 1 the ends give 0; at
    // depth 0.5, v = 0.25 gives 0.5 + 0.375 = 0.875.
    return 1.0f - d + 4.0f * d * v * (1.0f - v);
}

template <int cornerX, int cornerY>
float VwidgetProcessor_XyPad::zone (const float* values, float d)
{
    const auto dx = read (values, 0) - (float) cornerX, dy = read (values, 1) - (float) cornerY;
    const auto r = std::sqrt (dx * dx + dy * dy);
    // Gives 1 at the corner and falls with distance along a quarter sine. At depth 1, a distance
    // of 0.5 gives about 0.707, and 1 or more gives 0.
    return std::sin ((1.0f - d * juce::jmin (1.0f, r)) * halfPi);
}

float VwidgetProcessor_XyPad::far (const float* values, float d)
{
    const auto a = distanceAlongY (values);
    // At depth 1 the factor falls from 1 at y = 1 to 0 at y = 0.5 and stays there below; y = 0.875
    // gives the root of 0.75, about 0.866.
    return a <= 0.5f ? std::sqrt (std::abs (1.0f - 2.0f * a * d)) : 1.0f - d;
}

float VwidgetProcessor_XyPad::middle (const float* values, float d)
{
    const auto a = distanceAlongY (values);
    // Highest at y = 0.5, where the factor is 1 at any depth. At depth 1, y = 0.75 gives about
    // 0.707 and both ends give 0.
    return std::sqrt (std::abs (1.0f - 2.0f * d * std::abs (a - 0.5f)));
}

float VwidgetProcessor_XyPad::close (const float* values, float d)
{
    const auto a = distanceAlongY (values);
    return a < 0.5f ? 1.0f - d : std::sqrt (std::abs (2.0f * a * d - 1.0f));
}

float VwidgetProcessor_XyPad::distanceFalling (const float* values, float d)
{
    // 1 at the centre and about 1 - d in a corner. At depth 1 the middle of an edge, 0.5 from the
    // centre, gives about 0.293.
    return 1.0f - d * distanceFromCentre (values) / centreToCorner;
}

float VwidgetProcessor_XyPad::distanceRising (const float* values, float d)
{
    // Runs opposite to distanceFalling: 1 - d at the centre, about 1 in a corner.
    return 1.0f - d + d * distanceFromCentre (values) / centreToCorner;
}

//==============================================================================
VwidgetProcessor_XyPad::VwidgetProcessor_XyPad (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    // An owner that is not a Vwidget_XyPad gives null here and gets the plain pad's two linear
    // outputs.
    const auto* pad = dynamic_cast<Vwidget_XyPad*> (&ownerModule);
    const auto mode = pad != nullptr ? pad->getMode() : Vwidget_XyPad::xyPad;
    auto* x = &position[0];
    auto* y = &position[1];
    auto* both = position.data();

    switch (mode)
    {
        case Vwidget_XyPad::peak:
        {
            auto& linearX = addPositionOutput (x, 1, nullptr);
            auto& linearY = addPositionOutput (y, 1, nullptr);
            auto& peakX = addPositionOutput (x, 1, &peak);
            auto& peakY = addPositionOutput (y, 1, &peak);
            listenToAxis (ids::posX, 0, { &linearX, &peakX });
            listenToAxis (ids::posY, 1, { &linearY, &peakY });
            break;
        }

        case Vwidget_XyPad::fourZone:
        case Vwidget_XyPad::distance:
        {
            // Both modes add four outputs that read x and y together, so a move on either axis has
            // to notify all four. The order of the calls fixes the order of the outputs; the first
            // one in distance mode has no shaping.
            const bool zones = mode == Vwidget_XyPad::fourZone;
            std::vector<Modulator*> outputs {
                &addPositionOutput (both, 2, zones ? &zone<0, 1> : nullptr),
                &addPositionOutput (both, 2, zones ? &zone<1, 1> : &far),
                &addPositionOutput (both, 2, zones ? &zone<0, 0> : &middle),
                &addPositionOutput (both, 2, zones ? &zone<1, 0> : &close),
            };
            listenToAxis (ids::posX, 0, outputs);
            listenToAxis (ids::posY, 1, outputs);
            break;
        }

        case Vwidget_XyPad::polar:
        {
            auto& linearX = addPositionOutput (x, 1, nullptr);
            auto& linearY = addPositionOutput (y, 1, nullptr);
            auto& falling = addPositionOutput (both, 2, &distanceFalling);
            auto& rising = addPositionOutput (both, 2, &distanceRising);
            listenToAxis (ids::posX, 0, { &linearX, &falling, &rising });
            listenToAxis (ids::posY, 1, { &linearY, &falling, &rising });
            break;
        }

        case Vwidget_XyPad::xyPad:
        default:
        {
            auto& linearX = addPositionOutput (x, 1, nullptr);
            auto& linearY = addPositionOutput (y, 1, nullptr);
            listenToAxis (ids::posX, 0, { &linearX });
            listenToAxis (ids::posY, 1, { &linearY });
            break;
        }
    }

    addParameterListener (ids::posX, [this] (float value) { xTracker.position.store (value, std::memory_order_relaxed); });
    addParameterListener (ids::posY, [this] (float value) { yTracker.position.store (value, std::memory_order_relaxed); });

    // The count before the call is the index the new modulator gets. Adding an output after this
    // one would break its place as the last.
    velocityOutputIndex = getNumModulators();
    addModulator (true);
}

VwidgetProcessor_XyPad::~VwidgetProcessor_XyPad() = default;

Modulator& VwidgetProcessor_XyPad::addPositionOutput (float* source, int count, Modulator::TransferFunction shaping)
{
    auto& output = addModulator (false);
    output.values = source;
    output.numValues = count;
    output.transferFunction = shaping;
    return output;
}

// The listener keeps raw Modulator pointers, so the modulators must stay at their addresses for as
// long as it can be called.
void VwidgetProcessor_XyPad::listenToAxis (const juce::String& parameterId, int axis, std::vector<Modulator*> outputs)
{
    addParameterListener (parameterId, [this, axis, outputs = std::move (outputs)] (float value)
    {
        // Stored before the notification, so that a listener reading the output finds the new
        // coordinate.
        std::atomic_ref<float> (position[(size_t) axis]).store (value, std::memory_order_relaxed);

        for (auto* output : outputs)
            output->sendChangeToListeners();
    });
}

void VwidgetProcessor_XyPad::prepare (double newSampleRate, int newBlockSize)
{
    // Everything that follows the pad starts from where the puck is.
    for (const auto* id : { ids::posX, ids::posY })
        if (auto* parameter = getOwner().getParameter (id))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    xTracker.prepare (sampleRate, blockSize);
    yTracker.prepare (sampleRate, blockSize);

    if (velocityBuffer.getNumChannels() != 1 || velocityBuffer.getNumSamples() != blockSize)
        velocityBuffer.setSize (1, juce::jmax (0, blockSize));

    velocityBuffer.clear();
    auto& velocity = *getModulator (velocityOutputIndex);
    // Taken after setSize, which may reallocate; an earlier pointer would dangle.
    velocity.values = velocityBuffer.getWritePointer (0);
    velocity.numValues = blockSize;
}

void VwidgetProcessor_XyPad::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host never passes more than the prepared block; the buffer holds no more.
    const int n = juce::jmin (buffer.getNumSamples(), velocityBuffer.getNumSamples());
    velocityBuffer.setNotClear();

    // Has to precede the rest test below, which looks at the ramp steps set here.
    xTracker.startBlock (n);
    yTracker.startBlock (n);
    startParameterBlock (n);

    auto* out = velocityBuffer.getWritePointer (0);

    // A still puck whose speed has settled gives zeros and leaves both trackers as they are.
    if (xTracker.isAtRest() && yTracker.isAtRest())
    {
        xTracker.ramp = yTracker.ramp = 0.0f;
        advanceParametersThrough (*this, n);
        juce::FloatVectorOperations::clear (out, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        advanceParameters();
        const auto vy = yTracker.nextSample();
        const auto vx = xTracker.nextSample();
        // Each speed lies within 0..1, so a fast diagonal move can reach about 1.414; 0.3 and 0.4
        // give 0.5.
        out[i] = std::sqrt (vx * vx + vy * vy);
    }
}

// Only the anchors are dropped, so movement between notes is not counted as speed. The ramp and
// filter carry on, and the first block glides from the old speed towards 0.
void VwidgetProcessor_XyPad::noteOn (int, float, int)
{
    xTracker.restart();
    yTracker.restart();
}

void VwidgetProcessor_XyPad::reset()
{
    xTracker.restart();
    yTracker.restart();
}
}
