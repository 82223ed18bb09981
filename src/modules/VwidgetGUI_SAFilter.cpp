/*
 * Binds one knob and one toggle to the module's parameters in the constructor and places them in
 * resized(). The base class lays out first and the content bounds are read after it. The toggle
 * takes a strip at the top right, and the knob is centred in the height left under that strip.
 */
#include "modules/VwidgetGUI_SAFilter.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::SAFilter;
}

VwidgetGUI_SAFilter::VwidgetGUI_SAFilter (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;
    addAttachedSlider (distanceSlider, ids::Distance, true);

    addAndMakeVisible (bypassToggle);
    bypassAttachment = attachButton (ids::Bypass, bypassToggle);
}

VwidgetGUI_SAFilter::~VwidgetGUI_SAFilter()
{
    bypassAttachment.reset();
}

void VwidgetGUI_SAFilter::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();
    const int x = content.getX(), y = content.getY(), w = content.getWidth(), h = content.getHeight();

    const int strip = juce::jmin (h, 20);
    // A fifth of the whole panel's width, not of the content's, capped so the toggle stays inside
    // the content: a panel 200 wide gives 40.
    const int toggleWidth = juce::jmin (w, (int) ((float) getWidth() * 0.2f));
    bypassToggle.setBounds (x + w - toggleWidth, y, toggleWidth, strip);

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::center;
    column.alignItems = juce::FlexBox::AlignItems::center;
    column.justifyContent = juce::FlexBox::JustifyContent::center;
    column.items.add (juce::FlexItem (distanceSlider).withFlex (1.0f, 1.0f, 0.0f)
                                                     .withWidth (0.7f * (float) w)
                                                     .withHeight (0.7f * (float) h));
    column.performLayout (juce::Rectangle<int> (x, y + strip, w, h - strip));
}
}
