/*
 * Holds the helpers for resource files that store vectors as JSON: converting and checking
 * numbers, setting a bad file aside, naming its lock file, and judging from the encoder stamp
 * whether stored vectors suit the current model.
 */
#include "ml/search/ResourceFiles.h"

#include "core/FileReplacement.h"

#include <algorithm>
#include <cmath>

namespace vardel::ml
{
// All or nothing: a single element that is no number rejects the whole array, while an empty array
// gives an empty vector.
std::optional<std::vector<float>> readFiniteFloats (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return std::nullopt;

    std::vector<float> floats;
    floats.reserve ((size_t) array->size());

    for (const auto& element : *array)
    {
        if (! (element.isDouble() || element.isInt() || element.isInt64()))
            return std::nullopt;

        const auto number = (double) element;
        // The range is checked before narrowing, since a finite double such as 1e39 does not fit a
        // float.
        if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
            return std::nullopt;

        floats.push_back ((float) number);
    }

    return floats;
}

juce::var floatsToVar (const std::vector<float>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());
    for (const auto v : values)
        array.add ((double) v);
    return juce::var (std::move (array));
}

bool keepAside (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto copy = getUnreadableCopyFile (file);
    // A folder standing at the copy's path would block the move, so it is removed first.
    if (copy.isDirectory())
        copy.deleteRecursively();
    return file.moveFileTo (copy);
}

juce::File getResourceLockFile (const juce::File& resource)
{
    // The lock is a file of its own beside the resource, so it stays put when keepAside() moves
    // the resource.
    return resource.getSiblingFile (resource.getFileName() + ".lock");
}

std::optional<EncoderStamp> readEncoderStamp (const juce::var& document)
{
    if (const auto* object = document.getDynamicObject(); object != nullptr && object->hasProperty ("Encoder"))
        return EncoderStamp::fromVar (object->getProperty ("Encoder"));
    return std::nullopt;
}

bool isAnotherEncoders (const juce::var& document, const TextEmbedder& embedder)
{
    if (! embedder.hasModel())
        return false;

    const auto* object = document.getDynamicObject();
    // A document without a stamp is not judged here; isMadeWithoutModel() deals with that case.
    if (object == nullptr || ! object->hasProperty ("Encoder"))
        return false;

    const auto stamp = EncoderStamp::fromVar (object->getProperty ("Encoder"));
    // A stamp that cannot be read counts as another encoder's.
    return ! stamp || *stamp != embedder.getModelStamp();
}

bool isMadeWithoutModel (const juce::var& document, const juce::Array<juce::var>& elements,
                         const juce::Identifier& vectorKey, const TextEmbedder& embedder)
{
    if (! embedder.hasModel() || elements.isEmpty() || readEncoderStamp (document).has_value())
        return false;

    // One filled vector is enough to return false; elements whose vector is missing or empty count
    // as made without a model.
    return std::none_of (elements.begin(), elements.end(), [&vectorKey] (const juce::var& element)
    {
        const auto* vector = element[vectorKey].getArray();
        return vector != nullptr && ! vector->isEmpty();
    });
}
}
