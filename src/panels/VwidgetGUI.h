#pragma once

#include "framework/VParameter.h"
#include "ui/lookandfeel/ModulePanelLook.h"
#include "ui/lookandfeel/VardelLabel.h"
#include "ui/widgets/TopBarComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vardel
{
    class Vwidget;
    class AttachedSlider;
    class AttachedComboBox;
    class LabelCustomParameterAttachment;

    /** The editor panel of a module: a frame, a top bar strip with the module id, a content
        area below it, the bindings of controls to module parameters and the panel's position
        kept in the module's "bounds". Panels of nested modules (ids with ":") are bare. */
    class VwidgetGUI : public juce::Component,
                       public juce::ActionBroadcaster,
                       public ModulePanelLook
    {
    public:
        explicit VwidgetGUI (Vwidget& owner);
        ~VwidgetGUI() override;

        /** The module's panel with the panels of its nested modules inside it (made with their
            own createFor, named by their module ids and owned by this panel).

            Each nested panel is made once, by its parent's panel and nowhere else:
            - views make panels for top-level modules only (ids without ":"), with createFor, and
              never make one for a nested module;
            - createFor makes the panels of the nested modules the module has at that moment (a
              restored state announces its nested modules before their parent);
            - a nested module the host announces after its parent's panel exists (a new engine's
              envelopes come after the engine) is handed to that panel with addNestedPanel, which
              makes nothing when the panel already holds one of that id; when the host announces
              its removal, removeNestedPanel.
            Where a nested panel goes is the parent panel's choice (placeNestedPanel): the engine
            panels put an "Adsr" on their amplitude envelope page and a "ScaledAdsr" on their
            pitch envelope page. Null for a module without a panel. Message thread. */
        static std::unique_ptr<VwidgetGUI> createFor (Vwidget& module);

        // ModulePanelLook
        juce::String getLookModuleType() const override;
        juce::String getLookModuleId() const override;
        std::optional<float> getLookParameterValue (const juce::String& parameterId) const override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void moved() override;

        /** Binds the button to the host slot of the module parameter; null when the parameter
            is missing or has no slot. */
        std::unique_ptr<juce::ButtonParameterAttachment> attachButton (const juce::String& parameterId, juce::Button& button);
        /** Writes the label's edits into the custom parameter and shows its value once; null when
            the module has no such custom parameter. */
        std::unique_ptr<LabelCustomParameterAttachment> attachLabel (const juce::String& customParameterId, juce::Label& label);
        /** The function runs on the message thread after the parameter changed. */
        void addParameterListener (const juce::String& parameterId, std::function<void (float)> function);
        /** Bare mode: no top bar laid out and no frame. */
        void hideTopBar();
        /** Set by the shared view in perform mode for the panels that lay out for it; the panel
            lays itself out again. */
        void setPerformLayout (bool shouldUsePerformLayout)
        {
            performLayout = shouldUsePerformLayout;
            resized();
        }

        /** Makes the nested module's panel (its createFor), gives it the module id as component
            id, keeps it for this panel's lifetime and places it. Nothing is made when this panel
            already holds a nested panel of that id or the module has no panel; returns the held
            panel. Message thread. */
        VwidgetGUI* addNestedPanel (Vwidget& nested);
        /** Deletes the nested panel of that id, if held (before its module goes). */
        void removeNestedPanel (const juce::String& nestedId);
        VwidgetGUI* getNestedPanel (const juce::String& nestedId) const;
        const juce::OwnedArray<VwidgetGUI>& getNestedPanels() const noexcept { return nestedPanels; }

        /** Shows the slider in the panel, gives it [module id, parameter id] as its drag
            description when draggable, binds it to the parameter's host slot and installs the
            MIDI learn menu. */
        void addAttachedSlider (AttachedSlider& slider, const juce::String& parameterId, bool draggable);
        /** The same for a slider inside a child of the panel; always draggable. */
        void addAttachedSliderTo (juce::Component& parent, AttachedSlider& slider, const juce::String& parameterId);
        void addAttachedComboBox (AttachedComboBox& comboBox, const juce::String& parameterId);

        /** The MIDI learn menu of a parameter: "MIDI Learn CC#" and, with mappings, "Clear MIDI
            Assignments: " and the controller numbers. */
        juce::PopupMenu createContextMenu (const juce::String& parameterId) const;
        /** What a menu result does: 1 starts MIDI learn, 2 clears the parameter's mappings. */
        void contextMenuItemChosen (int result, const juce::String& parameterId);

        Vwidget& getOwner() const noexcept { return owner; }
        juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }

        static constexpr int framedPanel = 0;
        static constexpr int barePanel = 1;

        bool borderless = false;
        juce::Rectangle<int> contentBounds;
        juce::TextButton spareButton1, spareButton2;
        juce::Colour outlineColour { 0xffff00ff };
        TopBarComponent topBar;
        int panelMode = framedPanel;
        bool performLayout = false;

    protected:
        /** Puts a new nested panel in its place: by default a visible child of this panel, laid
            out again. Panels with pages for their nested modules choose the page. */
        virtual void placeNestedPanel (VwidgetGUI& nestedPanel);

        /** Gives the slider the MIDI learn menu of the parameter, replacing any other. */
        void setContextMenu (AttachedSlider& slider, const juce::String& parameterId);
        void bindSlider (AttachedSlider& slider, const juce::String& parameterId);
        /** The host slot linked to the module parameter; null when there is none. */
        juce::RangedAudioParameter* findHostParameter (const juce::String& parameterId) const;

        Vwidget& owner;
        juce::OwnedArray<VParameter::AsyncListenerObject> listenerObjects;
        /** Always null: panel edits are not undoable. */
        juce::UndoManager* undoManager = nullptr;

    private:
        juce::OwnedArray<VwidgetGUI> nestedPanels;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI)
    };

    /** An editable caption: one label filling the component, edited by a single click. */
    class AttachedLabel : public juce::Component
    {
    public:
        explicit AttachedLabel (const juce::String& text);

        void resized() override;

        VardelLabel label;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedLabel)
    };
}
