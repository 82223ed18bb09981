/*
 * Wires three knobs, a bypass toggle and an impulse-response box to the module. On resize the box
 * and toggle share a strip at the top and the knobs get the rest.
 */
#include "modules/VwidgetGUI_ConvolutionReverb.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::ConvolutionReverb;
}

VwidgetGUI_ConvolutionReverb::VwidgetGUI_ConvolutionReverb (Vwidget& module)
    : VwidgetGUI_ConvolutionReverb (module, juce::File (getImpulseResponseFolder()))
{
}

VwidgetGUI_ConvolutionReverb::VwidgetGUI_ConvolutionReverb (Vwidget& module, const juce::File& impulseResponseFolder)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;

    addAttachedSlider (mixSlider, ids::Mix, true);
    addAttachedSlider (wetGainSlider, ids::WetGain, true);
    addAttachedSlider (predelaySlider, ids::Predelay, true);

    addAndMakeVisible (impulseBox);
    addAndMakeVisible (bypassToggle);
    bypassAttachment = attachButton (ids::Bypass, bypassToggle);

    selector = std::make_unique<ImpulseResponseSelector> (module, impulseBox, impulseResponseFolder);
}

VwidgetGUI_ConvolutionReverb::~VwidgetGUI_ConvolutionReverb()
{
    // Both objects were handed controls of this panel, so they go while impulseBox and
    // bypassToggle still exist.
    selector.reset();
    bypassAttachment.reset();
}

void VwidgetGUI_ConvolutionReverb::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();

    // A content area lower than 30 pixels gives all its height to the strip, which leaves the knob
    // row a height of 0, not a negative one.
    const int strip = juce::jmin (content.getHeight(), 30);
    // The share is taken from the panel's width but capped by the content's: a panel 200 wide with
    // content 190 wide gives the box 160 and the toggle 30.
    const int boxWidth = juce::jmin ((int) (0.8f * (float) getWidth()), content.getWidth());
    impulseBox.setBounds (content.getX(), content.getY(), boxWidth, strip);
    bypassToggle.setBounds (content.getX() + boxWidth, content.getY(), content.getWidth() - boxWidth, strip);

    layOutControlRow ({ &predelaySlider, &wetGainSlider, &mixSlider }, content.withTrimmedTop (strip));
}
}
