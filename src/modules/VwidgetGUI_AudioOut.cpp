/*
 * Sets up one horizontal volume slider, attaches it to the host parameter if that is found, and
 * stretches it over the whole panel on resize.
 */
#include "modules/VwidgetGUI_AudioOut.h"

#include "framework/ModuleParameterIds.h"

namespace vardel
{
VwidgetGUI_AudioOut::VwidgetGUI_AudioOut (Vwidget& module)
    : VwidgetGUI (module)
{
    borderless = true;
    panelMode = barePanel;

    addAndMakeVisible (volumeSlider);
    volumeSlider.labelLayout = AttachedSlider::LabelLayout::leftLabelColumn;
    volumeSlider.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setValueFormat ("%.2f");

    // Without a host parameter the slider is still shown, just with no attachment.
    if (auto* slot = findHostParameter (moduleids::AudioOut::Volume))
        volumeSlider.attachment = std::make_unique<juce::SliderParameterAttachment> (*slot, volumeSlider.slider, undoManager);
}

VwidgetGUI_AudioOut::~VwidgetGUI_AudioOut() = default;

void VwidgetGUI_AudioOut::resized()
{
    VwidgetGUI::resized();
    volumeSlider.setBounds (getLocalBounds());
}
}
