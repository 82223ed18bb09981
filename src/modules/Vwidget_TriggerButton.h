#pragma once

#include "framework/ModuleRoles.h"
#include "framework/Vwidget.h"

namespace vardel
{
    /** A performance pad that plays a note while it is held. "OnClick" is 1 while pressed; the
        custom parameter "MIDIMode" names the note ("C3" .. "B4"), "Label" is the caption. */
    class Vwidget_TriggerButton : public Vwidget,
                                  public NoteTriggerModule
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** On the thread that changed "OnClick"; modeIndex is the index of "MIDIMode" in
                the trigger note names, or -1. */
            virtual void triggerButtonChanged (Vwidget_TriggerButton& button, float value, int modeIndex) = 0;
        };

        explicit Vwidget_TriggerButton (const juce::String& id);
        ~Vwidget_TriggerButton() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Index of the current "MIDIMode" text in the trigger note names, or -1. */
        int getMidiModeIndex() const;
        /** Sets "MIDIMode" to the trigger note name at index; past the end, the empty text. */
        void setMidiModeIndex (int index);

        /** Added and removed on the message thread only. */
        juce::ListenerList<Listener> listeners;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_TriggerButton)
    };

    /** One item of the pad's note menu. */
    struct TriggerMenuItem
    {
        int itemId;
        juce::String text;
        bool ticked;
    };

    /** The pad's note menu: ids 1 to 24 for "C3" .. "B4", the current note ticked ("All Notes"
        is not offered). A result r > 0 is applied with setMidiModeIndex (r). */
    std::vector<TriggerMenuItem> getTriggerMenuItems (const Vwidget_TriggerButton& button);
}
