#pragma once

#include "framework/Vwidget.h"

#include <functional>
#include <map>
#include <memory>

namespace vardel
{
    /** Creates module models by type name from a registry, which the product gives the module
        host (the product's own is ModuleRegistry, among the modules); a name that is not in it
        (misspelt, in another case, empty) gives no module. */
    class VwidgetFactory
    {
    public:
        using Creator = std::function<std::unique_ptr<Vwidget> (const juce::String& id)>;
        using Registry = std::map<juce::String, Creator>;

        /** A new module of that type and id from the registry, or null for an unknown type.
            Exceptions of the module's construction reach the caller. */
        static std::unique_ptr<Vwidget> createFrom (const Registry& registry, const juce::String& type,
                                                    const juce::String& id);

        /** The creator of a model class whose constructor takes the module id. */
        template <typename Model>
        static std::unique_ptr<Vwidget> make (const juce::String& id) { return std::make_unique<Model> (id); }
    };
}
