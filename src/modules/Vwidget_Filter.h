#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Multimode filter module: mode, cut-off, resonance, drive, dry/wet mix and bypass. */
    class Vwidget_Filter : public Vwidget
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** On the message thread, whichever thread changed the parameter (changes elsewhere
                arrive within a few milliseconds, several of them as one call). */
            virtual void bypassChanged (float value) = 0;
        };

        explicit Vwidget_Filter (const juce::String& id);
        ~Vwidget_Filter() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Added and removed on the message thread only. */
        juce::ListenerList<Listener> listeners;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Filter)
    };
}
