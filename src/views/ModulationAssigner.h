#pragma once

#include "framework/VwidgetAudioProcessor.h"
#include "ui/widgets/ModulationAssignerDropArea.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vardel
{
    class ModulationAssignerTable;

    /** Where the user routes the outputs of modulation sources (macro sliders, XY pads, trigger
        buttons) to module parameters. Its "Assign" page holds one group of drop targets per
        source module, one target per output; a parameter dropped on a target goes to the
        owner, and a click on a target opens that output's table of assignments. It follows the
        module host's modules and mirrors the MODULATION nodes of the host state. Message thread. */
    class ModulationAssigner : public juce::TabbedComponent,
                               private juce::ValueTree::Listener,
                               public VwidgetAudioProcessor::VListener
    {
    public:
        /** A modulation output: module id and zero-based output index. */
        using Output = std::pair<juce::String, int>;

        ModulationAssigner (VwidgetAudioProcessor& processor, const juce::StringArray& sourceTypes);
        ~ModulationAssigner() override;

        void vwidgetAdded (Vwidget* module) override;
        void vwidgetRemoved (Vwidget* module) override;

        MultiDropComponent* addMultiDropComponent (const juce::String& type, const juce::String& id, int count,
                                                   const juce::Array<juce::Value>& labels);
        /** Selects the page of that tab name; an unknown name changes nothing. */
        void showTabNamed (const juce::String& name);
        ModulationAssignerTable* createTable (const juce::String& displayName, const Output& output);
        void removeTable (const Output& output);
        /** Shows a MODULATION node in its output's table and marks its target assigned. */
        void addAssignment (const juce::ValueTree& modulationNode);

        ModulationAssignerTable* getTable (const Output& output) const;
        /** The number of modulation outputs the module offers as targets (0: none). */
        static int countTargets (Vwidget& module);

        void resized() override;
        void colourChanged() override;
        void lookAndFeelChanged() override;
        void paintOverChildren (juce::Graphics&) override;

        /** Dropped description, source module id, output index, that output's table. */
        std::function<void (const juce::var&, const juce::String&, int, ModulationAssignerTable*)> onModulationDropped;
        /** The MODULATION node of a row the user deleted. */
        std::function<void (juce::ValueTree)> onAssignmentRemoved;

        juce::ValueTree modulations;
        juce::ValueTree modules;
        juce::StringArray sourceTypes;
        std::unique_ptr<ModulationAssignerDropArea> dropArea;
        juce::OwnedArray<ModulationAssignerTable> tables;
        std::map<Output, ModulationAssignerTable*> tablesByOutput;
        VwidgetAudioProcessor& processor;

        /** Set by the editor while a drag from a drop-component source is under way; each
            editor's assigner has its own. */
        void setDragHighlight (bool on);
        bool isDragHighlighted() const noexcept { return dragHighlight; }
        const int highlightThickness = 4;
        const int highlightInset = 3;
        const float highlightCornerSize = 4.0f;

        static constexpr int tabbedPanelBackgroundColourId = 0x1005800;
        static constexpr int windowBackgroundColourId = 0x1005700;
        static constexpr int highlightColourId = 0x1000441;

    private:
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void updateTarget (const Output& output);

        bool dragHighlight = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationAssigner)
    };
}
