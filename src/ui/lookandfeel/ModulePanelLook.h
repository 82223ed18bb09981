#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vardel
{
    /** What the look-and-feel reads of the module panel around a component: its module's type,
        id and parameter values. The module panels implement it, so the looks need not know the
        panel classes. */
    class ModulePanelLook
    {
    public:
        virtual ~ModulePanelLook() = default;

        virtual juce::String getLookModuleType() const = 0;
        virtual juce::String getLookModuleId() const = 0;
        /** The module parameter's denormalised value; none for an unknown parameter. */
        virtual std::optional<float> getLookParameterValue (const juce::String& parameterId) const = 0;
    };
}
