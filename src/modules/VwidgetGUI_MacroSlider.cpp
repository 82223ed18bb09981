/*
 * Shows one knob, attached to the parameter that bears the module's own id, and a label with
 * editable text over it. Mouse enter and exit events, received through the desktop as well, check
 * where the pointers are and hide or show the label. On resize both controls are sized from
 * reference rectangles and the enclosing slot's scale.
 */
#include "modules/VwidgetGUI_MacroSlider.h"

#include "panels/LabelCustomParameterAttachment.h"
#include "framework/ModuleParameterIds.h"
#include "framework/Vwidget.h"
#include "modules/ModulePanelStyle.h"
#include "ui/widgets/ResizableComponent.h"

#include <cmath>

namespace vardel
{
VwidgetGUI_MacroSlider::VwidgetGUI_MacroSlider (Vwidget& module)
    : VwidgetGUI (module)
{
    setLookAndFeel (&lookAndFeel);
    outlineColour = basicModulePanelOutline;

    panelMode = barePanel;
    repaint();
    borderless = true;

    slider = std::make_unique<AttachedSlider> (owner.getType(), false, juce::String());
    addAttachedSlider (*slider, owner.getId(), false);

    label = std::make_unique<AttachedLabel> (owner.getType());
    labelAttachment = attachLabel (moduleids::MacroSlider::editableLabel, label->label);
    addAndMakeVisible (*label);

    // 15 * 0.63 gives a font height of 9.45.
    auto font = juce::Font (15.0f * labelFontScale);

    if (font.getStyleFlags() != juce::Font::plain)
        font = font.withStyle (juce::Font::plain).withTypefaceStyle ("Regular");

    if (font != label->label.getFont())
        label->label.setFont (font);

    label->label.setJustificationType (juce::Justification::centred);
    label->label.setColour (juce::Label::textColourId, labelColour);

    // Enter and exit events of the knob's parts go to those parts, so the panel hears of them
    // through the desktop. This comes last because the callbacks use both slider and label.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

VwidgetGUI_MacroSlider::~VwidgetGUI_MacroSlider()
{
    // The desktop keeps a plain pointer to the listener, which would dangle if it stayed
    // registered.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    // JUCE asserts if a LookAndFeel is destroyed while still in use, and the lookAndFeel member
    // goes before the base component does.
    setLookAndFeel (nullptr);
    labelAttachment.reset();
    label.reset();
    slider.reset();
}

void VwidgetGUI_MacroSlider::updateLabelVisibility()
{
    if (! slider->isEnabled())
        return;

    // A mouse, or any pointer that is dragging, over the knob or one of its parts.
    bool overKnob = false;

    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        // With nothing under the pointer, under is null and neither test matches.
        if ((under == slider.get() || slider->isParentOf (under)) && (source.isMouse() || source.isDragging()))
            overKnob = true;
    }

    label->setVisible (! overKnob);
}

void VwidgetGUI_MacroSlider::mouseEnter (const juce::MouseEvent&)
{
    updateLabelVisibility();
}

void VwidgetGUI_MacroSlider::mouseExit (const juce::MouseEvent&)
{
    updateLabelVisibility();
}

void VwidgetGUI_MacroSlider::resized()
{
    VwidgetGUI::resized();

    const auto* slot = findParentComponentOfClass<ResizableComponent>();
    const float c = slot != nullptr ? slot->scale : 1.0f;
    const auto nearest = [] (float x) { return (int) std::lround (x); };

    const auto content = getContentBounds();
    int w = content.getWidth(), h = content.getHeight();

    // Sizes a little above the reference snap back to it. At scale 1 a width from 87 to 130
    // becomes 86 and a height from 97 to 170 becomes 96, while 131 by 171 is kept.
    if (nearest (sliderReference.getWidth() * c) < w && w <= nearest (130.0f * c))
        w = nearest (sliderReference.getWidth() * c);

    if (nearest (sliderReference.getHeight() * c) < h && h <= nearest (170.0f * c))
        h = nearest (sliderReference.getHeight() * c);

    label->label.setMinimumHorizontalScale (1.0f);
    slider->setBounds (content.getX(), content.getY(), w, h);

    // The label follows the knob's final width, except in height: a knob 172 wide gives m = 2, so
    // the label sits at y 162, 172 wide and still 15 high.
    const float m = (float) w / sliderReference.getWidth();
    label->setBounds (0, nearest (labelReference.getY() * m), nearest (labelReference.getWidth() * m), (int) labelReference.getHeight());

    label->label.editOnClick = false;
    label->label.editOnDoubleClick = false;
    // Within this class editLocked takes effect here, so a change to it waits for the next resized
    // call.
    label->label.editOnPopupClick = ! editLocked;
}
}
