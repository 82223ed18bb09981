/*
 * Converts a model stamp to and from the JSON object kept in caches, refusing any object whose
 * three fields are not all whole numbers.
 */
#include "ml/TextEmbedder.h"

namespace vardel::ml
{
juce::var EncoderStamp::toVar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("n_embd", dimension);
    object->setProperty ("modelSize", modelSize);
    object->setProperty ("modelTime", modelTime);
    return juce::var (object);
}

std::optional<EncoderStamp> EncoderStamp::fromVar (const juce::var& value)
{
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    // JSON gives small whole numbers as int and large ones as int64, so both pass; text, fractions
    // and missing fields do not.
    const auto whole = [object] (const char* key) -> std::optional<juce::int64>
    {
        const auto& field = object->getProperty (key);
        if (! (field.isInt() || field.isInt64()))
            return std::nullopt;
        return (juce::int64) field;
    };

    const auto dimension = whole ("n_embd");
    const auto size = whole ("modelSize");
    const auto time = whole ("modelTime");
    // The width must lie between 0 and 1048576, which also keeps the cast to int exact.
    if (! dimension || ! size || ! time || *dimension < 0 || *dimension > 1 << 20)
        return std::nullopt;

    return EncoderStamp { (int) *dimension, *size, *time };
}
}
