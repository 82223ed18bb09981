#pragma once

#include "panels/VwidgetGUI.h"
#include "modules/ImpulseResponseSelector.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The convolution reverb's panel: the impulse-response box and the bypass toggle in a
        strip, the predelay, wet level and mix knobs below. The menu is built once, when the
        panel is made. */
    class VwidgetGUI_ConvolutionReverb : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_ConvolutionReverb (Vwidget& owner);
        /** Lists the given folder instead of the factory content's. */
        VwidgetGUI_ConvolutionReverb (Vwidget& owner, const juce::File& impulseResponseFolder);
        ~VwidgetGUI_ConvolutionReverb() override;

        void resized() override;

        AttachedSlider mixSlider { "Mix", true, {} };
        AttachedSlider wetGainSlider { "WetGain", true, {} };
        AttachedSlider predelaySlider { "Predelay", true, {} };
        juce::ComboBox impulseBox;
        juce::ToggleButton bypassToggle;
        std::unique_ptr<ImpulseResponseSelector> selector;

    private:
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_ConvolutionReverb)
    };
}
