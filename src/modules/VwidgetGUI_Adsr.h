#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** What the two envelope panels share: a borderless grid of draggable knobs at fixed
        places, each with the component id the editor's help texts use. */
    class EnvelopePanel : public VwidgetGUI
    {
    public:
        /** One knob: its parameter, component id and place. */
        struct Knob
        {
            juce::String parameterId, componentId;
            juce::Rectangle<int> bounds;
        };

        ~EnvelopePanel() override;

        void resized() override;

        /** The knob of a parameter id; null when the panel has none. */
        AttachedSlider* getKnob (const juce::String& parameterId) const;

        juce::OwnedArray<AttachedSlider> knobs;

    protected:
        EnvelopePanel (Vwidget& owner, std::initializer_list<Knob> layout);

    private:
        std::vector<juce::Rectangle<int>> places;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopePanel)
    };

    /** The amplitude envelope's panel: Attack, Decay, Sustain and Release. */
    class VwidgetGUI_Adsr final : public EnvelopePanel
    {
    public:
        explicit VwidgetGUI_Adsr (Vwidget& owner);
    };
}
