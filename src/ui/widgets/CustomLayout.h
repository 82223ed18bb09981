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
        /** How the fitted mode arranges the slots. */
        struct FlexSettings
        {
            juce::FlexBox::Direction direction = juce::FlexBox::Direction::row;
            juce::FlexBox::Wrap wrap = juce::FlexBox::Wrap::noWrap;
            juce::FlexBox::AlignContent alignContent = juce::FlexBox::AlignContent::stretch;
            juce::FlexBox::AlignItems alignItems = juce::FlexBox::AlignItems::stretch;
            juce::FlexBox::JustifyContent justifyContent = juce::FlexBox::JustifyContent::flexStart;
            /** Placed ahead of the slots. */
            juce::Array<juce::FlexItem> items;
            juce::FlexItem::Margin itemMargin;
        };

        CustomLayout();
        ~CustomLayout() override;

        /** Adds an entry named by the component's ID and puts the component into its new slot. */
        void addComponent (juce::Component& component, juce::Rectangle<int> bounds);
        /** Puts the component into the slot of the entry's name, or adds a new entry for it. */
        void addComponentFromSlot (juce::Component& component, juce::ValueTree slotEntry);
        /** Writes every slot's current bounds into its entry (nothing in the fitted mode). */
        void storeSlotBounds();

        /** Switches between the free arrangement (stored bounds times the scale) and the fitted
            flex arrangement, and lays the slots out again when it changed. */
        void setFitted (bool shouldFit);
        bool isFitted() const noexcept { return fitted; }
        /** The size a slot takes in the fitted mode: the result's width and height, from the
            slot's name and its stored bounds (without the hook: the stored bounds). */
        juce::Rectangle<int> getFittedBounds (const juce::String& slotName, juce::Rectangle<int> stored) const;

        ResizableComponent* getSlot (const juce::String& name) const;

        void resized() override;

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;
        void componentMovedOrResized (juce::Component& slot, bool wasMoved, bool wasResized) override;

        std::function<void (juce::ValueTree)> onLayoutRedirected;
        std::function<juce::Rectangle<int> (const juce::String& slotName, juce::Rectangle<int> proposed)> boundsHook;
        FlexSettings flexSettings;
        juce::OwnedArray<ResizableComponent> slots;
        juce::ValueTree layoutTree { "LAYOUT" };
        bool editMode = false;
        float scale = 1.0f;
        bool isLayingOut = false;

    private:
        void layOutFree();
        void layOutFitted();
        juce::Rectangle<int> storedBounds (const ResizableComponent& slot) const;
        juce::ValueTree findEntry (const juce::String& name) const;
        void writeBounds (ResizableComponent& slot);

        bool fitted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLayout)
    };
}
