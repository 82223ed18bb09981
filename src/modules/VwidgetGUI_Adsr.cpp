/*
 * Builds knobs from a table of parameter ids, component ids and bounds, then places them from the
 * stored bounds whenever the panel is resized. The derived constructor supplies only the table.
 */
#include "modules/VwidgetGUI_Adsr.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
EnvelopePanel::EnvelopePanel (Vwidget& module, std::initializer_list<Knob> layout)
    : VwidgetGUI (module)
{
    borderless = true;
    outlineColour = basicModulePanelOutline;

    // Knobs and places are filled together, so index i means the same knob in both; resized relies
    // on that.
    for (const auto& knob : layout)
    {
        auto* slider = knobs.add (new AttachedSlider (knob.parameterId, true, {}));
        addAttachedSlider (*slider, knob.parameterId, true);
        slider->setComponentID (knob.componentId);
        places.push_back (knob.bounds);
    }
}

EnvelopePanel::~EnvelopePanel() = default;

void EnvelopePanel::resized()
{
    VwidgetGUI::resized();

    // The places are relative to the content area: a nested panel's starts at its corner, a
    // top-level one's below the top bar.
    const auto origin = getContentBounds().getPosition();

    // Only the position shifts: with an origin of (5, 30), a place at (103, 8) lands at (108, 38)
    // and stays 70 by 53 at any panel size.
    for (int i = 0; i < knobs.size(); ++i)
        knobs.getUnchecked (i)->setBounds (places[(size_t) i] + origin);
}

AttachedSlider* EnvelopePanel::getKnob (const juce::String& parameterId) const
{
    for (auto* knob : knobs)
        if (knob->name == parameterId)
            return knob;

    return nullptr;
}

// Columns at x 5 and 103 and rows at y 8 and 89 leave 28 pixels between neighbouring knobs both
// ways.
VwidgetGUI_Adsr::VwidgetGUI_Adsr (Vwidget& module)
    : EnvelopePanel (module, { { moduleids::Adsr::Attack, "Attack", { 5, 8, 70, 53 } },
                               { moduleids::Adsr::Decay, "Decay", { 103, 8, 70, 53 } },
                               { moduleids::Adsr::Sustain, "Sustain", { 5, 89, 70, 53 } },
                               { moduleids::Adsr::Release, "Release", { 103, 89, 70, 53 } } })
{
}
}
