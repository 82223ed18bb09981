/*
 * Finds the creator registered under a type name and calls it with the id.
 */
#include "framework/VwidgetFactory.h"

namespace vardel
{
std::unique_ptr<Vwidget> VwidgetFactory::createFrom (const Registry& from, const juce::String& type, const juce::String& id)
{
    const auto found = from.find (type);
    return found != from.end() ? found->second (id) : nullptr;
}
}
