#pragma once

#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vardel
{
    class ModulationAssigner;

    /** The page of one modulation output: a "Back" button, a title and one row per modulation
        of that output (destination, a bipolar depth slider, a delete button). */
    class ModulationAssignerTable : public juce::Component,
                                    public juce::TableListBoxModel
    {
    public:
        /** A row's depth: edits the "depth" of the row's MODULATION node and follows it. */
        class ModDepthSlider : public juce::Slider,
                               private juce::ValueTree::Listener
        {
        public:
            explicit ModDepthSlider (ModulationAssignerTable& owner);
            ~ModDepthSlider() override;

            /** Follows that node from now on and shows its depth. */
            void setRow (int row, int column, const juce::ValueTree& node);

            void valueChanged() override;
            void lookAndFeelChanged() override;

            ModulationAssignerTable& owner;
            int row = -1;
            int column = 3;
            juce::ValueTree node;
            juce::Identifier property { "depth" };
            BipolarSliderLAF bipolarLookAndFeel;

        private:
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModDepthSlider)
        };

        ModulationAssignerTable (ModulationAssigner& assigner, const juce::String& displayName, const juce::String& tabName);
        ~ModulationAssignerTable() override;

        /** Appends a row unless its destination is listed already. */
        void addAssignment (const juce::ValueTree& modulationNode);
        /** Removes that row when its texts match the node; with removeFromState the owner is
            told to delete the node from the host state. */
        void removeAssignment (const juce::ValueTree& node, int row, bool removeFromState);

        /** The source text (module id and output index) and destination text (module and
            parameter) of a MODULATION node. */
        juce::String makeSourceText (const juce::ValueTree& node) const;
        juce::String makeDestinationText (const juce::ValueTree& node) const;

        int getNumRows() override { return rowCount; }
        void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
        juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        ModulationAssigner& assigner;
        juce::Identifier depthId { "depth" };
        std::vector<juce::ValueTree> rows;
        juce::TextButton backButton { "Back" };
        juce::Label titleLabel;
        juce::StringArray sourceTexts;
        juce::StringArray destinationTexts;
        juce::TableListBox table;
        juce::Font cellFont { 14.0f };
        int rowCount = 0;
        int backPageIndex = 0;
        int maxAppendedChars = 16;
        juce::String tabName;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationAssignerTable)
    };
}
