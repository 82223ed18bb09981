#pragma once

#include "framework/ModuleRoles.h"
#include "framework/Vwidget.h"

namespace vardel
{
    class VwidgetAudioProcessor;

    /** The XY pad: a performance pad and a modulation source. Five module types share it and
        differ only in their outputs; each output has an editable label, a custom parameter
        whose id contains "editableLabel", created in output order. "posX" and "posY" are the
        puck, "onClick" is 1 while the pad is pressed with "toggleOn" (the note trigger) on. */
    class Vwidget_XyPad : public Vwidget,
                          public HostAwareModule
    {
    public:
        enum xyMode
        {
            xyPad = 0,
            peak = 1,
            fourZone = 2,
            distance = 3,
            polar = 4
        };

        /** Hears label edits; no part of the product registers one. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void xLabelChanged (Vwidget_XyPad&, const juce::String&) = 0;
            virtual void yLabelChanged (Vwidget_XyPad&, const juce::String&) = 0;
            virtual void zLabelChanged (Vwidget_XyPad&, const juce::String&) = 0;
            virtual void wLabelChanged (Vwidget_XyPad&, const juce::String&) = 0;
        };

        Vwidget_XyPad (const juce::String& id, xyMode mode);
        ~Vwidget_XyPad() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        xyMode getMode() const noexcept { return mode; }

        /** The type name of a mode ("XYPad", "XYPadPeak", ...). */
        static const juce::String& typeNameOf (xyMode mode);

        juce::ListenerList<Listener> labelListeners;

    private:
        void watchLabel (const juce::String& customParameterId, void (Listener::*callback) (Vwidget_XyPad&, const juce::String&));

        const xyMode mode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_XyPad)
    };
}
