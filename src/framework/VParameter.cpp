/*
 * Holds a parameter's value both normalised and in its own units, and converts between the two
 * through its range. setValue stores without telling listeners; setDenormalisedValue also
 * notifies, going through the linked host parameter when there is one, whose notification then
 * comes back to parameterValueChanged and on to this parameter's own listeners. The two listener
 * objects hand on changes in own units, one on the thread that made the change, the other at once
 * on the message thread and through a notifier from elsewhere.
 */
#include "framework/VParameter.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>

namespace vardel
{
namespace
{
    bool isIntegral (float x)
    {
        const auto difference = std::abs (x - std::floor (x));
        const auto scale = juce::jmax (std::abs (x), std::abs (std::floor (x)));
        return difference <= juce::jmax (FLT_MIN, FLT_EPSILON * scale);
    }

    juce::String withDecimalPlaces (float x, int places)
    {
        // The longest finite float takes a sign, 39 digits, a point and up to 7 places, 48
        // characters in all.
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.*f", places, (double) x);
        juce::String text (buffer);

        // No "-0" or "-0.00" for values that round to zero.
        if (text.startsWithChar ('-') && text.substring (1).removeCharacters ("0.").isEmpty())
            text = text.substring (1);

        return text;
    }
}

int VParameter::decimalPlacesForInterval (float interval)
{
    if (interval == 0.0f)
        return 7;

    if (isIntegral (interval))
        return 0;

    // Rounding to ten-millionths hides float error: 0.25 becomes 2500000, and dropping five zeros
    // leaves 25 and 2 places. The bound on places also ends the loop when a tiny interval has
    // rounded to 0.
    auto h = std::llabs (std::llround ((double) interval * 1.0e7));
    int places = 7;

    while (h % 10 == 0 && places > 0)
    {
        --places;
        h /= 10;
    }

    return places;
}

VParameter::VParameter (const juce::String& parameterId,
                        const juce::String& parameterName,
                        juce::NormalisableRange<float> parameterRange,
                        float defaultOwnValue,
                        const juce::String& label,
                        ValueToText toText,
                        TextToValue fromText)
    : juce::RangedAudioParameter (juce::ParameterID { parameterId, 0 }, parameterName,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (label)),
      range (std::move (parameterRange)),
      linearRange (! range.symmetricSkew && range.skew == 1.0f && range.interval == 0.0f),
      value (defaultOwnValue),
      normalisedValue (range.convertTo0to1 (defaultOwnValue)),
      defaultValue (defaultOwnValue),
      decimalPlaces (decimalPlacesForInterval (range.interval)),
      valueToText (std::move (toText)),
      textToValue (std::move (fromText))
{
    if (! valueToText)
        valueToText = [this] (float x, int maximumLength) { return defaultText (x, maximumLength); };

    // Reads the number at the start of the text, so "12.5 Hz" gives 12.5 and text without one
    // gives 0.
    if (! textToValue)
        textToValue = [] (const juce::String& text) { return text.getFloatValue(); };
}

VParameter::~VParameter()
{
    detachFromHostParameter();
}

float VParameter::getValue() const
{
    return normalisedValue.load();
}

void VParameter::setValue (float newNormalisedValue)
{
    if (! std::isfinite (newNormalisedValue))
        return;

    // The normalised value is kept as given, while toOwnUnits clamps and snaps the other: 1.2 is
    // stored as it is, beside the own-unit value for 1.0. The two exchanges are separate, so
    // another thread can briefly see a new value beside an old one.
    normalisedValue.exchange (newNormalisedValue);
    value.exchange (toOwnUnits (newNormalisedValue));
}

float VParameter::getDefaultValue() const
{
    return range.convertTo0to1 (range.snapToLegalValue (defaultValue));
}

float VParameter::toNormalised (float ownUnits) const
{
    // Snapping first brings the value into the range and onto its interval: with 0 to 10 in steps
    // of 0.5, 3.3 becomes 3.5 and then 0.35, and 12 becomes 10 and then 1.
    return range.convertTo0to1 (range.snapToLegalValue (ownUnits));
}

float VParameter::toOwnUnits (float normalised) const
{
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void VParameter::toOwnUnits (float* values, int numValues) const noexcept
{
    if (numValues <= 0)
        return;

    // The steps of toOwnUnits for such a range, in a loop without calls.
    if (linearRange)
    {
        const auto start = range.start, end = range.end, width = end - start;

        if (end <= start)
        {
            juce::FloatVectorOperations::fill (values, start, numValues);
            return;
        }

        // Selects, not branches, so that the loop runs four values at a time.
        for (int i = 0; i < numValues; ++i)
        {
            // For a range of -60 to 6, an input of 0.5 gives -27, and 1.2 is cut to 1 and gives 6.
            // The later selects keep rounding in x from leaving the range.
            const auto v = values[i];
            const auto belowOne = 1.0f < v ? 1.0f : v;
            const auto proportion = 0.0f > v ? 0.0f : belowOne;
            const auto x = start + width * proportion;
            const auto belowEnd = x >= end ? end : x;
            values[i] = x <= start ? start : belowEnd;
        }

        return;
    }

    // A run of one value (a held envelope, a glide's end) is converted once.
    auto lastIn = std::bit_cast<std::uint32_t> (values[0]);
    auto lastOut = toOwnUnits (values[0]);
    values[0] = lastOut;

    for (int i = 1; i < numValues; ++i)
    {
        // Compares bits, since a NaN never equals itself as a float and a run of them would be
        // converted each time.
        if (const auto in = std::bit_cast<std::uint32_t> (values[i]); in != lastIn)
        {
            lastIn = in;
            lastOut = toOwnUnits (values[i]);
        }

        values[i] = lastOut;
    }
}

void VParameter::setDenormalisedValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    const auto normalised = toNormalised (newValue);
    juce::AudioProcessorParameter* target = linkedHostParameter.load();

    if (target == nullptr)
        target = this;

    // A linked slot has this parameter among its listeners, so parameterValueChanged stores the
    // value here and stops if it is unchanged; without a slot, this parameter's listeners are told
    // even of an unchanged value.
    target->setValue (normalised);
    target->sendValueChangedMessageToListeners (normalised);
}

juce::String VParameter::getText (float normalised, int maximumStringLength) const
{
    return valueToText (toOwnUnits (normalised), maximumStringLength);
}

float VParameter::getValueForText (const juce::String& text) const
{
    return toNormalised (textToValue (text));
}

juce::String VParameter::defaultText (float ownUnits, int maximumStringLength) const
{
    auto text = withDecimalPlaces (ownUnits, decimalPlaces);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

void VParameter::attachToHostParameter (juce::AudioProcessorParameter& slot)
{
    // One link at a time. The slot's present value is not copied; this parameter follows from the
    // slot's next change.
    detachFromHostParameter();
    slot.addListener (this);
    linkedHostParameter.store (&slot);
}

void VParameter::detachFromHostParameter()
{
    // The exchange leaves null behind, so a second call, such as the destructor's, does nothing.
    // The slot has to outlive the link.
    if (auto* slot = linkedHostParameter.exchange (nullptr))
        slot->removeListener (this);
}

void VParameter::parameterValueChanged (int, float newValue)
{
    if (! std::isfinite (newValue) || newValue == normalisedValue.load())
        return;

    setValue (newValue);
    sendValueChangedMessageToListeners (newValue);
}

//==============================================================================
VParameter::AudioListenerObject::AudioListenerObject (const std::shared_ptr<VParameter>& p, std::function<void (float)> f)
    : parameter (p), function (std::move (f))
{
    if (p != nullptr)
        p->addListener (this);
}

VParameter::AudioListenerObject::~AudioListenerObject()
{
    if (auto p = parameter.lock())
        p->removeListener (this);
}

void VParameter::AudioListenerObject::parameterValueChanged (int, float newValue)
{
    if (! function || ! std::isfinite (newValue))
        return;

    if (auto p = parameter.lock())
        function (p->toOwnUnits (newValue));
}

//==============================================================================
VParameter::AsyncListenerObject::AsyncListenerObject (const std::shared_ptr<VParameter>& p, std::function<void (float)> f)
    : parameter (p), function (std::move (f))
{
    if (p != nullptr)
        p->addListener (this);
}

VParameter::AsyncListenerObject::~AsyncListenerObject()
{
    if (auto p = parameter.lock())
        p->removeListener (this);
}

void VParameter::AsyncListenerObject::parameterValueChanged (int, float newValue)
{
    if (! std::isfinite (newValue))
        return;

    // Stored before the notifier is told, so several changes before a delivery collapse into the
    // newest value.
    latestValue.exchange (newValue);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // A change from elsewhere still waiting is part of this delivery.
        notifier.cancelPending();
        deliver();
    }
    else
    {
        notifier.notify();
    }
}

void VParameter::AsyncListenerObject::deliver()
{
    if (! function)
        return;

    if (auto p = parameter.lock())
        function (p->toOwnUnits (latestValue.load()));
}
}
