/*
 * Answers the host's questions about a slot by asking the linked module parameter, or with neutral
 * values while there is none.
 */
#include "framework/GenericParameter.h"

namespace vardel
{
GenericParameter::GenericParameter (const juce::String& slotId, int index)
    : juce::RangedAudioParameter (juce::ParameterID { slotId, 0 }, slotId), slotIndex (index)
{
}

float GenericParameter::getDefaultValue() const
{
    // The atomic link is read once into a local, here and in the methods below, so that unlinking
    // between test and use cannot yield null. The parameter itself must stay alive until the call
    // returns.
    auto* linked = getLinkedParameter();
    return linked != nullptr ? linked->getDefaultValue() : 0.0f;
}

juce::String GenericParameter::getName (int maximumStringLength) const
{
    if (auto* linked = getLinkedParameter())
        return linked->getName (maximumStringLength);

    return juce::RangedAudioParameter::getName (maximumStringLength);
}

juce::String GenericParameter::getLabel() const
{
    auto* linked = getLinkedParameter();
    return linked != nullptr ? linked->getLabel() : juce::String();
}

juce::String GenericParameter::getText (float normalisedValue, int maximumStringLength) const
{
    auto* linked = getLinkedParameter();
    return linked != nullptr ? linked->getText (normalisedValue, maximumStringLength) : "N/A";
}

float GenericParameter::getValueForText (const juce::String& text) const
{
    auto* linked = getLinkedParameter();
    return linked != nullptr ? linked->getValueForText (text) : 0.0f;
}

const juce::NormalisableRange<float>& GenericParameter::getNormalisableRange() const
{
    auto* linked = getLinkedParameter();
    // A reference is returned, so the fallback has to be a member and not a temporary.
    return linked != nullptr ? linked->getNormalisableRange() : ownRange;
}
}
