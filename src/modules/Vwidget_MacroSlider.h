#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** One macro knob with an editable label. Its one parameter is named after the module id,
        and it presents itself as type "Macro". */
    class Vwidget_MacroSlider : public Vwidget
    {
    public:
        class LabelListener
        {
        public:
            virtual ~LabelListener() = default;
            virtual void labelChanged (Vwidget_MacroSlider& source, const juce::String& newLabel) = 0;
        };

        explicit Vwidget_MacroSlider (const juce::String& id);
        ~Vwidget_MacroSlider() override;

        const juce::String& getType() const override { return displayType; }
        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Told on the thread that wrote the label; added and removed on the message thread. */
        juce::ListenerList<LabelListener> labelListeners;

    private:
        const juce::String displayType { "Macro" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_MacroSlider)
    };
}
