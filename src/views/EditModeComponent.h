#pragma once

#include "framework/VwidgetAudioProcessor.h"
#include "views/CoreEngineTabs.h"
#include "views/ModeViews.h"

namespace vardel
{
    /** The edit view: the engine tabs left of the edit column, fed with the engines and their
        envelopes as the module host adds and removes them. */
    class EditModeComponent : public EditView,
                              public VwidgetAudioProcessor::VListener
    {
    public:
        EditModeComponent (VwidgetAudioProcessor& host, const juce::ValueTree& customData);
        ~EditModeComponent() override;

        void vwidgetAdded (Vwidget*) override;
        void vwidgetRemoved (Vwidget*) override;
        void resized() override;
        void setEditColumnWidth (int width) override;

        CoreEngineTabs& getEngineTabs() noexcept { return engineTabs; }

        const juce::StringArray engineTypes { "CoreEngine", "Morphane", "Adsr", "ScaledAdsr", "Vehicle" };

    private:
        VwidgetAudioProcessor& host;
        CoreEngineTabs engineTabs;
        int editColumnWidth = 370;

        /** Made on the message thread at construction, so that other threads only copy it. */
        juce::WeakReference<EditModeComponent> selfReference;

        JUCE_DECLARE_WEAK_REFERENCEABLE (EditModeComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditModeComponent)
    };
}
