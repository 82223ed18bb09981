/*
 * Binds five knobs and a curve box to the module's parameters, then places them after the base
 * class has laid out: the box across a strip at the top, the knobs as a row in what is left.
 */
#include "modules/VwidgetGUI_Saturation.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Saturation;
}

VwidgetGUI_Saturation::VwidgetGUI_Saturation (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;

    addAttachedSlider (preGainSlider, ids::PreGain, true);
    addAttachedSlider (postGainSlider, ids::PostGain, true);
    addAttachedSlider (mixSlider, ids::Mix, true);
    addAttachedSlider (lowCutSlider, ids::LowCutFreq, true);
    addAttachedSlider (highCutSlider, ids::HighCutFreq, true);

    addAndMakeVisible (typeBox);
    // Ids start at 1 because a ComboBox keeps 0 for no selection. The attachment maps items by
    // position, so their order must follow the parameter's choices.
    typeBox.addItemList ({ "diodic", "htan", "sat1", "sat2", "sat3" }, 1);

    if (auto* slot = findHostParameter (ids::Type))
        typeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*slot, typeBox, undoManager);
}

VwidgetGUI_Saturation::~VwidgetGUI_Saturation()
{
    typeAttachment.reset();
}

void VwidgetGUI_Saturation::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();

    // Content lower than 30 goes wholly to the box.
    const int strip = juce::jmin (content.getHeight(), 30);
    typeBox.setBounds (content.withHeight (strip));
    layOutControlRow ({ &preGainSlider, &postGainSlider, &mixSlider, &lowCutSlider, &highCutSlider },
                      content.withTrimmedTop (strip));
    fitKnobLabels ({ &preGainSlider, &postGainSlider, &mixSlider, &lowCutSlider, &highCutSlider });
}
}
