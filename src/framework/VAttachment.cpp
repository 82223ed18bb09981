/*
 * Turns a parameter's normalised value and its modulations into a buffer of values in the
 * parameter's own units. A change of the parameter or of a block-rate modulator runs updateTarget,
 * which publishes a target under a ticket; prepareBlock takes the newest one, ramps towards it,
 * adds per-sample modulators and converts last, so everything before the conversion is normalised.
 * Route edits change the records, then publishRouting swaps in a fresh snapshot that both
 * updateTarget and prepareBlock read. Until prepare has allocated the buffer, prepareBlock does
 * nothing and leaves a published target waiting.
 */
#include "framework/VAttachment.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <optional>
#include <thread>

namespace vardel
{
namespace
{
    constexpr float defaultSmoothingSeconds = 0.02f;
    constexpr float decibelRangeStart = -60.0f;

    bool approximatelyEqual (float a, float b) noexcept
    {
        return std::abs (a - b) <= juce::jmax (FLT_MIN, FLT_EPSILON * juce::jmax (std::abs (a), std::abs (b)));
    }

    std::uint64_t packTarget (std::uint32_t ticket, float value) noexcept
    {
        return ((std::uint64_t) ticket << 32) | std::bit_cast<std::uint32_t> (value);
    }

    std::uint32_t ticketOf (std::uint64_t packed) noexcept { return (std::uint32_t) (packed >> 32); }
    float valueOf (std::uint64_t packed) noexcept { return std::bit_cast<float> ((std::uint32_t) packed); }

    // For modulator values from 0 to 1, a non-zero polarity adds 0 up to depth, while zero centres
    // the swing, from minus half the depth to plus half. With value 0.75 and depth 0.4 the offsets
    // are 0.3 and 0.1.
    float offsetFor (float modulatorValue, float depth, int polarity) noexcept
    {
        return polarity != 0 ? modulatorValue * depth : (2.0f * modulatorValue - 1.0f) * (depth * 0.5f);
    }

    /** offsetFor of each modulator value added to the block, the polarity chosen once; a
        modulator with a shorter buffer than the block holds its last value. */
    void addOffsets (float* out, int numSamples, const float* values, int numValues, float depth, int polarity) noexcept
    {
        const auto direct = juce::jmin (numSamples, numValues);

        if (polarity != 0)
        {
            for (int i = 0; i < direct; ++i)
                out[i] += values[i] * depth;
        }
        else
        {
            const auto halfDepth = depth * 0.5f;

            for (int i = 0; i < direct; ++i)
                out[i] += (2.0f * values[i] - 1.0f) * halfDepth;
        }

        if (direct < numSamples)
        {
            const auto held = offsetFor (values[numValues - 1], depth, polarity);

            for (int i = direct; i < numSamples; ++i)
                out[i] += held;
        }
    }
}

// Counts a reader in before it loads the snapshot, so that a writer that has swapped the
// snapshot waits for it before deleting the old one.
class VAttachment::RoutingReader
{
public:
    explicit RoutingReader (const VAttachment& owner) noexcept
        : readers (owner.routingReaders)
    {
        readers.fetch_add (1);
        routing = owner.routing.load();
    }

    ~RoutingReader() { readers.fetch_sub (1); }

    const Routing* routing;

private:
    std::atomic<int>& readers;
};

VAttachment::VAttachment (std::shared_ptr<VParameter> p, std::function<void (float)> function)
    : VAttachment (std::move (p), Mode::blockRate, 0.0f, 0, std::move (function))
{
}

VAttachment::VAttachment (std::shared_ptr<VParameter> p, float smoothing, int interval, std::function<void (float)> function)
    : VAttachment (std::move (p), Mode::perSample, smoothing > 0.0f ? smoothing : defaultSmoothingSeconds, interval,
                   std::move (function))
{
}

VAttachment::VAttachment (std::shared_ptr<VParameter> p, Mode attachmentMode, float smoothing, int interval,
                          std::function<void (float)> function)
    : mode (attachmentMode), callback (std::move (function)), deliveryInterval (interval), parameter (p),
      smoothingSeconds (smoothing)
{
    stepper.attachment = this;

    if (p != nullptr)
    {
        // The raw pointer lets the audio thread convert values without locking the weak pointer,
        // which tells prepare and the destructor whether the parameter still exists.
        audioParameter = p.get();
        baseValue = p->getValue();
        rampCurrent = rampTarget = baseValue.load();
        p->addListener (this);
    }
}

VAttachment::~VAttachment()
{
    if (auto p = parameter.lock())
        p->removeListener (this);

    delete routing.exchange (nullptr);
}

//==============================================================================
void VAttachment::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    const auto bufferLength = juce::jmax (1, blockSize);

    if (numValues != bufferLength)
    {
        values.allocate ((size_t) bufferLength, true);
        numValues = bufferLength;
    }

    // For 0.02 seconds at 48000 Hz this gives 959, since the float lies just under 0.02 and the
    // cast truncates. A glide lasts at least one block, so a block size of 1024 gives 1024;
    // block-rate attachments have 0 seconds and get a length of 1, a single step.
    const auto n = (int) ((double) smoothingSeconds * sampleRate);
    rampLength = n == 0 ? 1 : juce::jmax (n, blockSize);

    rampCurrent = rampTarget;
    countdown = 0;

    if (auto p = parameter.lock())
    {
        audioParameter = p.get();
        baseValue = p->getValue();
        updateTarget();
    }

    jumpToTarget();
}

bool VAttachment::prepareBlock (int numSamples) noexcept
{
    if (numValues == 0)
        return false;

    takeNewTarget();
    numSamples = juce::jlimit (0, numValues, numSamples);

    if (mode == Mode::blockRate)
    {
        // A newly taken target sets the countdown to 1; the single step below brings it to 0 and
        // lands on the target, so the next block without a new target stops here.
        if (countdown <= 0)
            return false;

        const auto v = toOwnUnits (nextRampValue());
        juce::FloatVectorOperations::fill (values.get(), v, numSamples);

        if (callback)
            callback (v);

        return false;
    }

    // Held until the function returns, so publishRouting cannot delete the snapshot while its
    // routes are read below.
    std::optional<RoutingReader> reader;

    if (routesPerSample.load (std::memory_order_acquire))
        reader.emplace (*this);

    const auto hasPerSampleModulators = reader && reader->routing != nullptr && ! reader->routing->perSample.empty();
    const auto moving = hasPerSampleModulators || countdown > 0;

    // After a glide the buffer still holds ramp values, so one more block is written before the
    // attachment goes still.
    if (! moving && ! movedLastBlock)
    {
        active = false;
        return false;
    }

    movedLastBlock = moving;
    active = true;

    auto* out = values.get();

    // The block after a glide ends holds the target throughout: one conversion serves it.
    if (! moving)
    {
        juce::FloatVectorOperations::fill (out, toOwnUnits (rampTarget), numSamples);

        if (! callback)
            return false;

        stepper.counter = 0;
        stepper.index = 0;
        return true;
    }

    // With no glide left every step would give the target.
    if (countdown <= 0)
        juce::FloatVectorOperations::fill (out, rampTarget, numSamples);
    else
        fillRamp (out, numSamples);

    if (hasPerSampleModulators)
        for (const auto& route : reader->routing->perSample)
            if (route.modulator->values != nullptr && route.modulator->numValues > 0)
                addOffsets (out, numSamples, route.modulator->values, route.modulator->numValues, route.depth, route.polarity);

    if (const auto* p = audioParameter.load (std::memory_order_relaxed))
        p->toOwnUnits (out, numSamples);

    if (! callback)
        return false;

    stepper.counter = 0;
    stepper.index = 0;
    return true;
}

void VAttachment::jumpToTarget() noexcept
{
    // This may start a glide, which the next two lines cancel. The whole buffer is filled below,
    // so later blocks that write nothing still show the target at any length up to numValues.
    takeNewTarget();
    rampCurrent = rampTarget;
    countdown = 0;

    const auto v = toOwnUnits (rampTarget);

    if (numValues > 0)
        juce::FloatVectorOperations::fill (values.get(), v, numValues);

    if (callback)
        callback (v);
}

bool VAttachment::isGliding() const noexcept
{
    if (countdown > 0)
        return true;

    const auto packed = pendingTarget.load();
    return ticketOf (packed) != takenTicket && ! approximatelyEqual (valueOf (packed), rampTarget);
}

//==============================================================================
void VAttachment::addModulator (Modulator& modulator, float depth, int polarity)
{
    (modulator.perSample ? perSampleModulators : blockRateModulators).push_back (&modulator);
    modulator.listeners.add (this);
    // An existing record wins over the arguments: if setModulationDepth has already made one, its
    // depth and polarity stay. The record must exist before publishRouting, whose at() throws
    // without it.
    records.try_emplace (&modulator, ModulationRecord { depth, polarity });
    publishRouting();
}

void VAttachment::removeModulator (Modulator& modulator)
{
    for (auto* list : { &blockRateModulators, &perSampleModulators })
        if (auto found = std::find (list->begin(), list->end(), &modulator); found != list->end())
            list->erase (found);

    modulator.listeners.remove (this);
    records.erase (&modulator);
    publishRouting();
    updateTarget();
}

void VAttachment::setModulationDepth (Modulator& modulator, float depth)
{
    records[&modulator].depth = depth;
    // Published first, because updateTarget reads depths from the snapshot and not from the
    // records. For a per-sample modulator modulatorChanged does nothing, and the next block picks
    // up the new depth.
    publishRouting();
    modulatorChanged (modulator);
}

void VAttachment::setModulationPolarity (Modulator& modulator, int polarity)
{
    records[&modulator].polarity = polarity;
    publishRouting();
    modulatorChanged (modulator);
}

// Builds a complete new snapshot from the lists and records, swaps it in and deletes the old one
// once its readers are gone. A thread holding a RoutingReader must not call this, as it would wait
// for itself.
void VAttachment::publishRouting()
{
    auto fresh = std::make_unique<Routing>();

    for (auto* m : blockRateModulators)
        fresh->blockRate.push_back ({ m, records.at (m).depth, records.at (m).polarity });

    for (auto* m : perSampleModulators)
        fresh->perSample.push_back ({ m, records.at (m).depth, records.at (m).polarity });

    const bool perSample = ! fresh->perSample.empty();

    // A reader that still sees the old flag either skips a routing without per-sample
    // modulators or reads one under the reader count, as before.
    if (perSample)
        routesPerSample.store (true, std::memory_order_release);

    auto* old = routing.exchange (fresh.release());

    if (! perSample)
        routesPerSample.store (false, std::memory_order_release);

    signalChange();

    // Readers hold a snapshot only while they fill one block or compute one target.
    while (routingReaders.load() != 0)
        std::this_thread::yield();

    delete old;
}

//==============================================================================
void VAttachment::updateTarget() noexcept
{
    // The ticket is drawn after the inputs were written and before they are read, so the
    // target of the highest ticket has seen every input change.
    const auto ticket = lastTicket.fetch_add (1) + 1;
    auto a = baseValue.load();
    const auto* p = audioParameter.load();

    {
        const RoutingReader reader (*this);

        if (reader.routing != nullptr)
        {
            // Routes apply in the order they were added, and a plain factor scales all that came
            // before it: base 0.5, an offset of 0.2 and a factor of 0.5 give 0.35, while the
            // factor first gives 0.45.
            for (const auto& route : reader.routing->blockRate)
            {
                const auto& m = *route.modulator;

                if (m.values == nullptr || m.numValues <= 0)
                    continue;

                if (m.transferFunction == nullptr)
                {
                    a += offsetFor (m.readFirstValue(), route.depth, route.polarity);
                }
                else if (p != nullptr && p->getNormalisableRange().start <= decibelRangeStart)
                {
                    // A level in decibels: the factor applies to the gain, not to the position.
                    const auto rangeStart = p->getNormalisableRange().start;
                    const auto decibels = p->toOwnUnits (a);
                    // At -6 dB with a factor of 0.5 the gain is 0.501, the level 0.251 and the
                    // result about -12 dB. The range start counts as silence with a gain of 0, and
                    // a level of 0 maps back to the range start instead of reaching log10.
                    const auto gain = decibels > rangeStart ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
                    const auto level = m.transferFunction (m.values, route.depth) * gain;
                    const auto result = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), rangeStart) : rangeStart;
                    a = p->toNormalised (result);
                }
                else
                {
                    a *= m.transferFunction (m.values, route.depth);
                }
            }
        }
    }

    publishTarget (ticket, a);
}

void VAttachment::publishTarget (std::uint32_t ticket, float value) noexcept
{
    const auto desired = packTarget (ticket, value);
    auto stored = pendingTarget.load();

    // The signed difference keeps the order right when tickets wrap: ticket 1 against a stored
    // 0xFFFFFFFF gives 2, which is newer. A slower thread with an older ticket leaves the stored
    // target alone, and a failed exchange reloads stored for another comparison.
    while ((std::int32_t) (ticket - ticketOf (stored)) > 0
           && ! pendingTarget.compare_exchange_weak (stored, desired))
    {
    }

    signalChange();
}

// The acquire load pairs with the release in setChangeSignal, so a thread that sees the word also
// sees the bit stored before it.
void VAttachment::signalChange() noexcept
{
    // After the target is stored: an owner that clears the bit and then looks sees it.
    if (auto* signal = changeSignal.load (std::memory_order_acquire))
        signal->fetch_or (changeBit.load (std::memory_order_relaxed));
}

void VAttachment::takeNewTarget() noexcept
{
    const auto packed = pendingTarget.load();

    if (ticketOf (packed) == takenTicket)
        return;

    takenTicket = ticketOf (packed);
    setRampTarget (valueOf (packed));
}

void VAttachment::parameterValueChanged (int, float newValue)
{
    // Stored before updateTarget draws its ticket, as the ticket order relies on it.
    baseValue = newValue;
    updateTarget();
}

void VAttachment::modulatorChanged (Modulator& modulator)
{
    if (! modulator.perSample)
        updateTarget();
}

//==============================================================================
void VAttachment::setRampTarget (float x) noexcept
{
    // Compared with the target and not the current value, so a repeated target does not restart a
    // glide under way.
    if (approximatelyEqual (x, rampTarget))
        return;

    if (rampLength <= 0)
    {
        rampCurrent = rampTarget = x;
        countdown = 0;
        return;
    }

    // A target that arrives mid-glide restarts the full length from where the ramp stands: from
    // 0.2 to 0.8 over 960 samples the step is 0.000625.
    rampTarget = x;
    countdown = rampLength;
    rampStep = (rampTarget - rampCurrent) / (float) countdown;
}

float VAttachment::nextRampValue() noexcept
{
    if (countdown <= 0)
        return rampTarget;

    --countdown;

    // The last step assigns the target, so rounding summed over the steps leaves no remainder.
    if (countdown > 0)
        rampCurrent += rampStep;
    else
        rampCurrent = rampTarget;

    return rampCurrent;
}

void VAttachment::fillRamp (float* out, int numSamples) noexcept
{
    // nextRampValue for every sample, its state held in registers: the steps before the
    // glide's last, then the target from the last step on.
    const auto steps = juce::jmin (countdown, numSamples);
    const auto ends = steps == countdown;
    const auto step = rampStep;
    auto current = rampCurrent;
    int i = 0;

    // With 3 steps left and 5 samples, two are stepped and samples 2 to 4 get the target; with 10
    // left and 4 samples, all four are stepped and 6 steps remain.
    for (; i < steps - (ends ? 1 : 0); ++i)
    {
        current += step;
        out[i] = current;
    }

    if (ends)
    {
        current = rampTarget;
        juce::FloatVectorOperations::fill (out + i, current, numSamples - i);
    }

    countdown -= steps;
    rampCurrent = current;
}

float VAttachment::toOwnUnits (float normalised) const noexcept
{
    const auto* p = audioParameter.load (std::memory_order_relaxed);
    return p != nullptr ? p->toOwnUnits (normalised) : normalised;
}
}
