#pragma once

#include "framework/VwidgetFactory.h"

namespace vardel
{
    /** Every module type of the product with its model class: the registry the product
        processor's module host is built with. */
    struct ModuleRegistry
    {
        /** One creator per module type whose model class exists, in the order of the module
            types; a type without its class has no entry. */
        static const VwidgetFactory::Registry& get();

        /** A new module of that type and id from this registry, or null for an unknown type.
            Exceptions of the module's construction reach the caller. */
        static std::unique_ptr<Vwidget> create (const juce::String& type, const juce::String& id);
    };
}
