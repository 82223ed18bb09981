/*
 * Connects two drop-down boxes and one knob to the module's parameters. On resize the boxes share
 * a thin strip at the top of the content area, and a flex row stretches the knob over what
 * remains.
 */
#include "modules/VwidgetGUI_PhaseVocoder.h"

#include "framework/ModuleParameterIds.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::PhaseVocoder;
}

VwidgetGUI_PhaseVocoder::VwidgetGUI_PhaseVocoder (Vwidget& module)
    : VwidgetGUI (module)
{
    addAndMakeVisible (modeBox);
    // Filled before the attachment is made, because that selects by position among the items: a
    // normalised value of 0.5 gives round (0.5 * 2) = 1, "PitchShifter".
    modeBox.addItemList ({ "Robotizer", "PitchShifter", "TimeStrecher" }, 1);

    if (auto* mode = findHostParameter (ids::Mode))
        modeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*mode, modeBox, undoManager);

    // Ids from 2, so that item index k names the window the value k builds (0 is no window type).
    addAndMakeVisible (windowBox);
    windowBox.addItemList ({ "Hann", "Hamming", "Rectangular", "BlackmanHarris", "NoWindow" }, 2);

    if (auto* window = findHostParameter (ids::WindowType))
        windowAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*window, windowBox, undoManager);

    generalSlider = std::make_unique<AttachedSlider> (ids::GeneralParam, true, juce::String());
    addAttachedSlider (*generalSlider, ids::GeneralParam, true);
}

VwidgetGUI_PhaseVocoder::~VwidgetGUI_PhaseVocoder()
{
    // Released in reverse order of creation; the attachments listen to the boxes and so must go
    // before them.
    generalSlider.reset();
    windowAttachment.reset();
    modeAttachment.reset();
}

void VwidgetGUI_PhaseVocoder::resized()
{
    VwidgetGUI::resized();
    const auto content = getContentBounds();
    const int x = content.getX(), y = content.getY(), w = content.getWidth(), h = content.getHeight();

    const int strip = juce::jmin (h, 15);
    const int gap = juce::jmin (w, 5);
    const int share = (int) (0.45f * (float) getWidth());
    // With a panel 210 wide and content 200 wide, share is 94: the mode box starts at x + 5, the
    // window box at x + 99, and both are 94 wide. In narrow content the window box gets only what
    // is left.
    const int modeWidth = juce::jmin (w - gap, share);
    modeBox.setBounds (x + gap, y, modeWidth, strip);
    windowBox.setBounds (x + gap + modeWidth, y, juce::jmin (w - gap - modeWidth, share), strip);

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::stretch;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.justifyContent = juce::FlexBox::JustifyContent::center;
    // As the only item, with a basis of 0 and a grow factor of 1, the knob takes the full row
    // width. For a content height of 100 the row is 85 high, above the minimum of 70.
    row.items.add (juce::FlexItem (*generalSlider).withFlex (1.0f, 1.0f, 0.0f)
                                                  .withMinWidth (0.25f * (float) w)
                                                  .withMinHeight (0.7f * (float) h));
    row.performLayout (juce::Rectangle<int> (x, y + strip, w, h - strip));
}
}
