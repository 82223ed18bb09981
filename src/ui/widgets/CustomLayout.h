#pragma once

#include "ui/widgets/ResizableComponent.h"

#include <functional>

namespace vardel
{
    /** A container whose children sit in named slots placed from a "LAYOUT" tree of "SLOT"
        entries ("name", "index", "bounds" as "x y width height" in unscaled units). Entries
        added or removed create or delete slots; a slot moved or resized writes its bounds back. */
    class CustomLayout : public juce::Component,
                         public juce::ValueTree::Listener,
                         public juce::ComponentListener
    {
    public:
        CustomLayout();
        ~CustomLayout() override;

        /** Adds an entry named by the component's ID and puts the component into its new slot. */
        void addComponent (juce::Component& component, juce::Rectangle<int> bounds);
        /** Puts the component into the slot of the entry's name, or adds a new entry for it. */
        void addComponentFromSlot (juce::Component& component, juce::ValueTree slotEntry);
        /** Writes every slot's current bounds into its entry. */
        void storeSlotBounds();

        ResizableComponent* getSlot (const juce::String& name) const;

        void resized() override;

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;
        void componentMovedOrResized (juce::Component& slot, bool wasMoved, bool wasResized) override;

        std::function<void (juce::ValueTree)> onLayoutRedirected;
        juce::OwnedArray<ResizableComponent> slots;
        juce::ValueTree layoutTree { "LAYOUT" };
        bool editMode = false;
        float scale = 1.0f;
        bool isLayingOut = false;

    private:
        juce::ValueTree findEntry (const juce::String& name) const;
        void writeBounds (ResizableComponent& slot);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLayout)
    };
}
