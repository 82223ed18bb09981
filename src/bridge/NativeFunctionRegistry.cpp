/*
 * Keeps pairs of name and handler in a vector and searches it from the front, which preserves the
 * registration order for getNames.
 */
#include "bridge/NativeFunctionRegistry.h"

void NativeFunctionRegistry::add (const juce::String& name, Handler handler)
{
    for (auto& [existing, existingHandler] : functions)
    {
        if (existing == name)
        {
            existingHandler = std::move (handler);
            return;
        }
    }

    functions.emplace_back (name, std::move (handler));
}

// The pointer leads into the vector, so it holds only until the next add, which may move the
// elements.
const NativeFunctionRegistry::Handler* NativeFunctionRegistry::find (const juce::String& name) const
{
    for (const auto& [existing, handler] : functions)
        if (existing == name)
            return &handler;

    return nullptr;
}

juce::StringArray NativeFunctionRegistry::getNames() const
{
    juce::StringArray names;
    for (const auto& entry : functions)
        names.add (entry.first);
    return names;
}
