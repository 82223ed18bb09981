#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>

namespace vardel
{
    class Vwidget;
    class VwidgetGUI;
    class VwidgetAudioProcessor;
    class ValueTreeAttachment;

    namespace ml
    {
        class AudioDataset;
    }

    /** The rename editor shown over a tab: any attempt to leave it (return, a click outside)
        sends its text as an action message and ends its modal state. */
    class PopUpTextEditor : public juce::TextEditor,
                            public juce::ActionBroadcaster
    {
    public:
        explicit PopUpTextEditor (const juce::String& componentName);

        void inputAttemptWhenModal() override;

        static constexpr int dismissedResult = 1234;
    };

    /** The master filter's and reverb's panels side by side; built by the engine tabs and never shown. */
    class FxComponent : public juce::Component
    {
    public:
        explicit FxComponent (VwidgetAudioProcessor& host);
        ~FxComponent() override;

        void resized() override;

        VwidgetGUI* getFilterPanel() const noexcept { return filterPanel.get(); }
        VwidgetGUI* getReverbPanel() const noexcept { return reverbPanel.get(); }

    private:
        std::unique_ptr<VwidgetGUI> filterPanel, reverbPanel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxComponent)
    };

    /** One engine tab's page: four slots stacked top to bottom. Engine panels take the slot their
        module's "SlotIndex" names (else the first free one); an empty slot offers to add a
        Granular, Morphane or Sampler engine. Envelope panels live on their engine's panel. */
    class CoreEngineLayoutComponent : public juce::Component
    {
    public:
        CoreEngineLayoutComponent (VwidgetAudioProcessor& host, int tabIndex);
        ~CoreEngineLayoutComponent() override;

        /** The panel of a top-level module, placed in a slot; for a nested module, its panel
            on its engine's panel when that is here (null otherwise). */
        VwidgetGUI* createGUI (Vwidget& module);
        /** Deletes the module's panel (a nested one from its engine's panel). */
        void removePanel (const juce::String& moduleId);
        VwidgetGUI* getPanel (const juce::String& moduleId) const;
        /** The panel in a slot; null when it is empty. */
        VwidgetGUI* getSlotPanel (int slot) const { return slots[(size_t) slot]; }
        juce::Rectangle<int> getSlotBounds (int slot) const { return slotBounds[(size_t) slot]; }
        bool isChoiceOpen (int slot) const { return choiceOpen[(size_t) slot]; }
        int getHoveredSlot() const noexcept { return hoveredSlot; }
        int getHoveredChoice() const noexcept { return hoveredChoice; }
        int getNumPanels() const noexcept { return panels.size(); }

        enum Choice { granular, morphane, sampler, numChoices };
        /** Where the choice's label lies in a slot (the block of three centred in it). */
        juce::Rectangle<int> getChoiceBounds (juce::Rectangle<int> slot, int choice) const;

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        static constexpr int numSlots = 4;
        static constexpr int slotHeight = 206;
        const int gap = 8;
        const int imageInset = 77;
        const int tabIndex;
        const juce::StringArray idBases { "Tab1", "Tab2", "Tab3", "Tab4" };

    private:
        void computeSlotBounds();
        void assignSlots();
        void addEngine (int choice);

        VwidgetAudioProcessor& host;
        juce::OwnedArray<VwidgetGUI> panels;
        std::map<juce::String, VwidgetGUI*> panelsById;
        std::array<juce::Rectangle<int>, numSlots> slotBounds;
        std::array<VwidgetGUI*, numSlots> slots {};
        std::array<bool, numSlots> choiceOpen {};
        int hoveredSlot = -1;
        int hoveredChoice = -1;
        juce::Image addEngineImage, addEngineHoverImage;
        std::array<juce::Image, numChoices> choiceImages, choiceHoverImages;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreEngineLayoutComponent)
    };

    /** The edit view's four engine tabs. Tab names live in CUSTOMDATA's "C_E_LABELS" node and
        are renamed with a right click on a tab. A module's "TabIndex" chooses its tab (a module
        without one takes the tab last pressed on); a nested module follows its engine's tab. */
    class CoreEngineTabs : public juce::TabbedComponent,
                           public juce::ActionListener,
                           public juce::TextEditor::Listener
    {
    public:
        CoreEngineTabs (VwidgetAudioProcessor& host, const juce::ValueTree& customData);
        ~CoreEngineTabs() override;

        void addModule (Vwidget& module);
        void removeModule (const juce::String& moduleId);

        void popupMenuClickOnTab (int tabIndex, const juce::String& tabName) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        /** The engine panels' analytics messages. */
        void actionListenerCallback (const juce::String& message) override;
        void resized() override;

        CoreEngineLayoutComponent* getLayout (int tab) const { return layouts[tab]; }
        juce::Viewport* getViewport (int tab) const { return viewports[tab]; }
        PopUpTextEditor* getNameEditor() const noexcept { return nameEditor.get(); }
        const juce::ValueTree& getLabelsTree() const noexcept { return labelsTree; }
        /** The tab a module was given; -1 for none. */
        int getTabOf (const juce::String& moduleId) const;
        const FxComponent& getFxComponent() const noexcept { return fxComponent; }

        /** The tab that takes a module without a tab: set by a press on a page, 0 after a removal. */
        int pendingTabIndex = 0;
        static constexpr int tabCount = 4;
        static constexpr int pageHeight = 892;

    private:
        struct RenameListener : juce::ActionListener
        {
            explicit RenameListener (CoreEngineTabs& t) : tabs (t) {}
            void actionListenerCallback (const juce::String& message) override { tabs.renameCurrentTab (message); }
            CoreEngineTabs& tabs;
        };

        void renameCurrentTab (const juce::String& name);
        void onCustomDataChildAdded (juce::ValueTree& parent, juce::ValueTree& child);
        void applyLabels (const juce::ValueTree& node);
        void placeHeldNestedModules (const juce::String& parentId, int tab);
        juce::Colour tabColour() const;

        std::shared_ptr<ml::AudioDataset> audioDataset;
        bool audioDatasetTaken = false;
        juce::ValueTree labelsTree { "C_E_LABELS" };
        juce::ValueTree customData;
        std::unique_ptr<ValueTreeAttachment> customDataAttachment;
        std::map<juce::String, int> tabIndexById;
        /** Nested modules announced before their engine, by id. */
        std::map<juce::String, Vwidget*> heldNestedModules;
        juce::OwnedArray<CoreEngineLayoutComponent> layouts;
        VwidgetAudioProcessor& host;
        std::unique_ptr<PopUpTextEditor> nameEditor;
        RenameListener renameListener { *this };
        FxComponent fxComponent;
        juce::OwnedArray<juce::Viewport> viewports;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreEngineTabs)
    };
}
