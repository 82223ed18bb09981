#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vardel
{
    class Vwidget;

    /** What a module model asks of the module host that owns it: building nested modules,
        from a stored node while it restores a state, or fresh while it links its nested modules. */
    class IVwidgetHost
    {
    public:
        virtual ~IVwidgetHost() = default;

        /** Creates, restores and registers one module from a VWIDGET node; null when none was made. */
        virtual Vwidget* addVwidgetFromState (const juce::ValueTree& vwidgetNode) = 0;

        /** Creates and registers a module nested in a parent; null when none was made. */
        virtual Vwidget* createNestedVwidget (const juce::String& type, const juce::String& parentId,
                                              const juce::String& childName, int maxCount) = 0;

        /** Routes a modulator output of one module to a parameter of another, unless that
            route exists already. */
        virtual void addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                                    const juce::String& parameterId, float depth, int polarity) = 0;
    };
}
