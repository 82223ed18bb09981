#pragma once

#include "ml/TextEmbedder.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Helpers shared by the text-search caches in "ttpResources".
namespace vardel::ml
{
    /** The floats of a JSON array of numbers; nothing when it is not an array or holds anything
        but finite numbers. */
    std::optional<std::vector<float>> readFiniteFloats (const juce::var& value);

    /** An array of the floats widened to double. */
    juce::var floatsToVar (const std::vector<float>& values);

    /** Moves a file or folder that cannot be used to its unreadable copy (an older copy is
        replaced), so that it is rebuilt as if missing. False when it stays where it is. */
    bool keepAside (const juce::File& file);

    /** The file locking a text-search resource between processes: its name + ".lock" beside it. */
    juce::File getResourceLockFile (const juce::File& resource);

    /** How long a writer waits for another process's write of the same resource. */
    inline constexpr int resourceLockTimeoutMs = 30000;

    /** The encoder stamp a cache document records, when it has one. */
    std::optional<EncoderStamp> readEncoderStamp (const juce::var& document);

    /** True when the file was written with another model than the loaded one: with no model
        loaded, nothing is another model's. */
    bool isAnotherEncoders (const juce::var& document, const TextEmbedder& embedder);

    /** True when a model is loaded and the file, which carries no model stamp, holds elements
        but not one vector under the key: it was written while no model was installed. */
    bool isMadeWithoutModel (const juce::var& document, const juce::Array<juce::var>& elements,
                             const juce::Identifier& vectorKey, const TextEmbedder& embedder);
}
