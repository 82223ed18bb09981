#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Output module: volume in decibels and a mute at the end of a voice's signal path. The
        module whose id is "Master" also carries "Autoplay", "FXActivation" and the custom
        value "AutoplayVisibility", and reports "FXActivation" changes to its listeners. */
    class Vwidget_AudioOut : public Vwidget
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** On the message thread, whichever thread changed the parameter (changes elsewhere
                arrive within a few milliseconds, several of them as one call). */
            virtual void fxActivationChanged (float value) = 0;
        };

        explicit Vwidget_AudioOut (const juce::String& id);
        ~Vwidget_AudioOut() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        bool isMaster() const noexcept { return master; }

        /** Added and removed on the message thread only. */
        juce::ListenerList<Listener> listeners;

    private:
        const bool master;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_AudioOut)
    };
}
