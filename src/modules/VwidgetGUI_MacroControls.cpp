/*
 * Creates one knob per macro index, attaches those whose host parameter is found, and lays them
 * all out in index order on resize.
 */
#include "modules/VwidgetGUI_MacroControls.h"

#include "modules/ModulePanelStyle.h"
#include "modules/Vwidget_MacroControls.h"

namespace vardel
{
VwidgetGUI_MacroControls::VwidgetGUI_MacroControls (Vwidget& module, int numMacros)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;

    for (int i = 0; i < numMacros; ++i)
    {
        const auto parameterId = Vwidget_MacroControls::parameterIdFor (i);
        auto* slider = sliders.add (new AttachedSlider (parameterId, true, {}));

        // A macro without a host parameter keeps its knob, unattached, so index i in sliders stays
        // macro i.
        if (auto* slot = findHostParameter (parameterId))
            slider->attachment = std::make_unique<juce::SliderParameterAttachment> (*slot, slider->slider, undoManager);

        addAndMakeVisible (slider);
    }
}

VwidgetGUI_MacroControls::~VwidgetGUI_MacroControls() = default;

void VwidgetGUI_MacroControls::resized()
{
    juce::Array<juce::Component*> controls;

    for (auto* slider : sliders)
        controls.add (slider);

    // A margin of 5 pixels per side is taken from the panel's own size; a width of 8 would give -2
    // and is raised to 0.
    layOutControlRow (controls, { 5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10) });
}
}
