/*
 * Connects four knobs, a mode box and a bypass toggle to the filter's parameters, and splits the
 * content area into a strip for box and toggle and a row for the knobs.
 */
#include "modules/VwidgetGUI_Filter.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Filter;
}

VwidgetGUI_Filter::VwidgetGUI_Filter (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;

    addAttachedSlider (cutoffSlider, ids::Cutoff, true);
    addAttachedSlider (resonanceSlider, ids::Resonance, true);
    addAttachedSlider (driveSlider, ids::Drive, true);
    addAttachedSlider (mixSlider, ids::Mix, true);

    addAndMakeVisible (modeBox);
    // Ids start at 1 because JUCE keeps 0 for "nothing selected". The items must be in before the
    // attachment is made, as it selects by position among them: a normalised value of 0.4 gives
    // round (0.4 * 5) = 2, "HPF12".
    modeBox.addItemList ({ "LPF12", "LPF24", "HPF12", "HPF24", "BPF12", "BPF24" }, 1);

    if (auto* slot = findHostParameter (ids::Mode))
        modeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*slot, modeBox, undoManager);

    addAndMakeVisible (bypassToggle);
    bypassAttachment = attachButton (ids::Bypass, bypassToggle);
}

VwidgetGUI_Filter::~VwidgetGUI_Filter()
{
    // The attachments listen to the box and the toggle, so they are released before those
    // controls.
    modeAttachment.reset();
    bypassAttachment.reset();
}

void VwidgetGUI_Filter::resized()
{
    VwidgetGUI::resized();
    auto content = getContentBounds();

    const int strip = juce::jmin (content.getHeight(), 30);
    // With a panel 200 wide and content only 150 wide, the cap gives the box 150 and the toggle 0.
    const int comboWidth = juce::jmin (content.getWidth(), (int) ((float) getWidth() * 0.8f));
    modeBox.setBounds (content.getX(), content.getY(), comboWidth, strip);
    bypassToggle.setBounds (content.getX() + comboWidth, content.getY(), content.getWidth() - comboWidth, strip);

    layOutControlRow ({ &cutoffSlider, &resonanceSlider, &driveSlider, &mixSlider },
                      { content.getX(), content.getY() + strip, content.getWidth(), content.getHeight() - strip });
}
}
