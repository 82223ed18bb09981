/*
 * Connects two knobs and a bypass toggle to the filter's parameters, with the toggle in a strip
 * across the top of the content area and the knobs below.
 */
#include "modules/VwidgetGUI_MoogVcf.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::MoogVcf;
}

VwidgetGUI_MoogVcf::VwidgetGUI_MoogVcf (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;

    addAttachedSlider (cutoffSlider, ids::Cutoff, true);
    addAttachedSlider (resonanceSlider, ids::Resonance, true);

    addAndMakeVisible (bypassToggle);
    bypassAttachment = attachButton (ids::Bypass, bypassToggle);
}

VwidgetGUI_MoogVcf::~VwidgetGUI_MoogVcf()
{
    bypassAttachment.reset();
}

void VwidgetGUI_MoogVcf::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();

    // Content of 200 by 120 gives the toggle 200 by 30 and the knobs 200 by 90; at a height of 30
    // or less the knobs get none.
    const int strip = juce::jmin (content.getHeight(), 30);
    bypassToggle.setBounds (content.withHeight (strip));
    layOutControlRow ({ &cutoffSlider, &resonanceSlider }, content.withTrimmedTop (strip));
}
}
