#pragma once

#include "ui/widgets/DropComponent.h"

namespace vardel
{
    class MultiDropComponent;

    /** Holds single modulation targets and groups of targets and lays them out in rows of
        `itemsPerRow`, single targets first. */
    class ModulationAssignerDropArea : public juce::Component
    {
    public:
        ModulationAssignerDropArea();
        ~ModulationAssignerDropArea() override;

        /** Takes ownership; the target gets the component ID "SharedModeAssignPanel". */
        DropComponent* addDropComponent (DropComponent* dropComponent);
        /** The single target of that id, else target `index` of the first group of that id
            with at least `index` targets; null when none. */
        DropComponent* getDropComponent (const juce::String& id, int index) const;
        /** Removes the first single target and the first group of that id. */
        void removeDropComponent (const juce::String& id);

        void resized() override;

        juce::OwnedArray<DropComponent> dropComponents;
        juce::OwnedArray<MultiDropComponent> multiDropComponents;
        int itemsPerRow = 3;
        float itemMargin = 1.0f;
        bool stackSingleRow = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationAssignerDropArea)
    };

    /** A titled group of numbered targets for one modulation source with several outputs. */
    class MultiDropComponent : public juce::Component
    {
    public:
        MultiDropComponent (const juce::String& name, const juce::String& groupId, int numTargets);
        ~MultiDropComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        ModulationAssignerDropArea area;
        juce::String groupId;
        juce::Label titleLabel;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiDropComponent)
    };
}
