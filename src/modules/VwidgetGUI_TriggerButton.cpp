/*
 * Builds a pad with a caption and a menu button, and keeps the pad's text in step with the
 * module's MIDI mode. The menu passes the chosen id to the module, while a change of the mode
 * parameter is what rewrites the text. That change callback captures the panel, so the destructor
 * has to clear it.
 */
#include "modules/VwidgetGUI_TriggerButton.h"

#include "framework/CustomParameter.h"
#include "panels/LabelCustomParameterAttachment.h"
#include "framework/ModuleParameterIds.h"
#include "modules/Vwidget_TriggerButton.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::TriggerButton;
}

VwidgetGUI_TriggerButton::VwidgetGUI_TriggerButton (Vwidget_TriggerButton& module)
    : VwidgetGUI (module), trigger (module)
{
    button = std::make_unique<TriggerButton> ("TriggerButton");
    contextMenuButton = std::make_unique<ContextMenuButton>();

    panelMode = barePanel;
    repaint();

    addAndMakeVisible (*button);

    if (auto* onClick = findHostParameter (ids::OnClick))
        buttonAttachment = std::make_unique<TriggerButtonParameterAttachment> (*button, *onClick);

    if (auto* mode = owner.getCustomParameter (ids::MIDIMode))
    {
        // The callback reports later changes only, so the current value is written once by hand
        // below.
        mode->onChange = [this] (const juce::var& value) { button->setButtonText (value.toString()); };
        button->setButtonText (mode->getValue().toString());
    }

    label = std::make_unique<AttachedLabel> (owner.getType());
    labelAttachment = attachLabel (ids::Label, label->label);
    label->label.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    label->label.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (*label);

    addAndMakeVisible (*contextMenuButton);
    contextMenuButton->onClick = [this] { showContextMenu(); };
}

VwidgetGUI_TriggerButton::~VwidgetGUI_TriggerButton()
{
    // The model outlives the panel: it must never call back into it.
    if (auto* mode = owner.getCustomParameter (ids::MIDIMode))
        mode->onChange = nullptr;

    // Each attachment is released before the component it refers to.
    labelAttachment.reset();
    label.reset();
    contextMenuButton.reset();
    buttonAttachment.reset();
    button.reset();
}

void VwidgetGUI_TriggerButton::showContextMenu()
{
    juce::PopupMenu menu;

    for (const auto& item : getTriggerMenuItems (trigger))
        menu.addItem (item.itemId, item.text, true, item.ticked);

    // The menu outlasts this call and the panel may be deleted while it is open, so the callback
    // holds a pointer that turns null by itself.
    const juce::Component::SafePointer<VwidgetGUI_TriggerButton> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (contextMenuButton.get())
                                                  .withDeletionCheck (*this)
                                                  .withMinimumNumColumns (1)
                                                  .withStandardItemHeight (20),
                        [safeThis] (int result)
                        {
                            // A result of 0 means the menu was dismissed. Other ids go on
                            // unchanged, so the item ids must be the mode indices the module
                            // expects.
                            if (safeThis != nullptr && result > 0)
                                safeThis->trigger.setMidiModeIndex (result);
                        });
}

void VwidgetGUI_TriggerButton::resized()
{
    VwidgetGUI::resized();

    const int w = getWidth(), h = getHeight();
    // A 90 by 90 panel gives the pad 70 by 60, the caption 70 by 20 below it and the menu button
    // 20 by 20 at the top right.
    const int buttonHeight = 2 * h / 3;
    const int side = juce::jmin (w, 20);
    const int buttonWidth = w - side;

    button->setBounds (0, 0, buttonWidth, buttonHeight);
    label->setBounds (0, buttonHeight, buttonWidth, labelBoxHeight / 2);
    // editLocked is read in this method alone, so whoever changes it must call resized() again.
    contextMenuButton->setVisible (! editLocked);
    contextMenuButton->setBounds (buttonWidth, 0, side, juce::jmin (buttonHeight, 20));

    const juce::Font font ((float) labelFontHeight);

    if (label->label.getFont() != font)
        label->label.setFont (font);

    // The caption is edited from a right-button press only, and not at all while locked.
    label->label.editOnClick = false;
    label->label.editOnDoubleClick = false;
    label->label.editOnPopupClick = ! editLocked;
}
}
