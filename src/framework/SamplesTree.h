#pragma once

#include "framework/CustomParameterTree.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace vardel
{
    /** The sample list of a module: a SAMPLES node with one SAMPLE child per sample file
        (name, path, selected range, mute, solo), kept in the module's state. A panel views
        the module's list through a second object made with referTo. */
    class SamplesTree : public CustomParameterTree
    {
    public:
        /** The live object of one SAMPLE node. */
        class Sample : private juce::ValueTree::Listener
        {
        public:
            Sample (const juce::ValueTree& sampleNode, juce::UndoManager* undoManager);
            ~Sample() override;

            /** Position among the parent's children; -1 without a parent. */
            int getIndex() const;

            std::function<void (const juce::String& property, const juce::var& value)> onPropertyChanged;
            std::function<void()> onMuteChanged;
            std::function<void()> onSoloChanged;

            juce::CachedValue<bool> mute, solo;
            juce::CachedValue<juce::String> path, name;
            juce::ValueTree node;
            juce::UndoManager* undoManager;

        private:
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

            JUCE_DECLARE_NON_COPYABLE (Sample)
        };

        SamplesTree();
        ~SamplesTree() override;

        /** Views other's node from now on (use it on a fresh object). */
        SamplesTree& referTo (SamplesTree& other);

        /** Changes the path of the first sample of that name, or adds a new one. */
        void addOrReplaceSample (const juce::String& name, const juce::String& path);
        void addSample (const juce::String& name, const juce::String& path);
        /** An index outside the list removes nothing. */
        void removeSample (int index);

        juce::StringArray getSamplePaths() const;
        std::vector<juce::Range<int>> getSampleSelections() const;
        /** Writes the selections to the first samples; extra entries are ignored. */
        void setSampleSelections (const std::vector<juce::Range<int>>& selections);

        /** "start:end:length". */
        static juce::String selectionToString (juce::Range<int> selection);
        /** The first two fields of "start:end:length"; the end is at least the start. Fields
            that are not numbers read as 0, numbers beyond the int range are clamped. */
        static juce::Range<int> parseSelection (const juce::String& text);

        std::function<void (Sample&)> onSampleAdded;
        std::function<void (int index)> onSampleRemoved;
        std::function<void (juce::ValueTree&)> onParentChanged;
        std::function<void (int)> onSampleIndexChanged;
        std::function<void (int)> onSelectedSampleChanged;

        juce::CachedValue<int> sampleIndex;
        juce::CachedValue<int> selectedSample;
        juce::OwnedArray<Sample> samples;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeParentChanged (juce::ValueTree&) override;

        JUCE_DECLARE_NON_COPYABLE (SamplesTree)
    };
}
