// Combo boxes, popup menus and labels of the product look-and-feel.

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "constants/ComponentProperties.h"
#include "ui/lookandfeel/LookAndFeelHelpers.h"
#include "ui/lookandfeel/LookSelectors.h"

namespace
{
    using vardel::looks::isDisabledOrParentDisabled;

    const auto& properties()
    {
        return vardel::constants::componentProperties();
    }

    // Both drawComboBox and positionComboBoxText ask this, so that the small arrow and the text
    // bounds belong to the same layout.
    bool isCompactComboBox (const juce::ComboBox& box)
    {
        const auto id = box.getComponentID();
        return id == "Trigger" || id == "Segmentation" || id == "FeatureExtr";
    }

    // A box without the property converts to 0, the default with the arrow on the right; 1 moves
    // it to the left.
    int iconPosition (const juce::ComboBox& box)
    {
        return (int) box.getProperties()[properties().comboBoxIconPosition];
    }

    /** The "ComboBoxFontSize" height (limited to 0.1 .. 10000) when positive. */
    std::optional<float> customFontHeight (const juce::ComboBox& box)
    {
        // A missing property converts to 0 and ends in nullopt, which makes callers fall back to
        // the height of getComboBoxFont.
        const auto size = (float) (double) box.getProperties()[properties().comboBoxFontSize];
        if (size > 0.0f)
            return juce::jlimit (0.1f, 10000.0f, size);

        return std::nullopt;
    }

    // Keeps 30 pixels free for the arrow. A 150 wide box has text from 1 to 121 by default, or
    // from 30 to 150 when the arrow is on the left.
    juce::Rectangle<int> comboTextArea (const juce::ComboBox& box)
    {
        return { iconPosition (box) == 1 ? 30 : 1, 1, box.getWidth() - 30, box.getHeight() - 2 };
    }

    // Turns the rounded-corner property into an outline. 7 means square; 0 to 6 index the table;
    // other values act like 0. A box without the property also reads as 0 and so gets just its
    // lower corners rounded.
    juce::Path comboBackground (float width, float height, int roundedCorners)
    {
        juce::Path shape;

        if (roundedCorners == 7)
        {
            shape.addRectangle (0.0f, 0.0f, width, height);
            return shape;
        }

        struct Corners { bool topLeft, topRight, bottomLeft, bottomRight; };
        static constexpr Corners table[] = {
            { false, false, true, true }, { true, true, false, false }, { true, false, false, false },
            { false, true, false, false }, { false, false, true, false }, { false, false, false, true },
            { true, true, true, true },
        };

        // The 7 is the table's length, so a new row needs this limit raised, and the square case
        // above moved to another number.
        const auto corners = juce::isPositiveAndBelow (roundedCorners, 7) ? table[roundedCorners] : table[0];
        shape.addRoundedRectangle (0.0f, 0.0f, width, height, 4.0f, 4.0f,
                                   corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);
        return shape;
    }

    // Lets mouse events pass to the combo box beneath, so that a click on the text reaches the box
    // as a click on the arrow does.
    class ClickThroughLabel : public juce::Label
    {
    public:
        ClickThroughLabel()
        {
            setInterceptsMouseClicks (false, false);
        }
    };
}

// Compact boxes get a flat fill and a small triangle and return before the styling properties are
// read. Others get a background shaped and tinted by their properties, then a chevron.
void VardelStudio_LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;

    if (isCompactComboBox (box))
    {
        g.fillAll (juce::Colour (0x1affffff));

        juce::Path arrow;
        arrow.addTriangle (w - 12.5f, h - 9.5f, w - 6.0f, h - 9.5f, w - 9.25f, h - 6.0f);
        g.setColour (juce::Colour (box.isMouseOver (true) ? 0xffffffff : 0xb3ffffff));
        g.fillPath (arrow);
        return;
    }

    const bool disabled = isDisabledOrParentDisabled (box);
    const auto& props = box.getProperties();

    // A colour set on the box itself wins; otherwise this look-and-feel's own is used.
    auto colour = box.isColourSpecified (juce::ComboBox::backgroundColourId) ? box.findColour (juce::ComboBox::backgroundColourId)
                                                                            : findColour (juce::ComboBox::backgroundColourId);
    // The alpha replaces whatever the background colour carried. With hover disabled, the colour
    // keeps its own alpha, even when the box is disabled.
    if (! (bool) props[properties().disableHover])
    {
        const float alpha = disabled ? controlDisabledAlpha
                          : box.isMouseButtonDown (true) ? 1.0f
                          : box.isMouseOver (true) ? 0.7f : 0.5f;
        colour = colour.withAlpha (alpha);
    }

    g.setColour (colour);
    g.fillPath (comboBackground (w, h, (int) props[properties().roundedCornerId]));

    // In a 150 wide box the arrow slot runs from 120 to 140, inside the 30 pixels that
    // comboTextArea leaves free.
    float arrowX = w - 30.0f, arrowWidth = 20.0f, arrowHeight = h;
    if (iconPosition (box) == 1)
        arrowX = 10.0f;
    else if (iconPosition (box) == 2)
        arrowX = arrowWidth = arrowHeight = 0.0f;

    // Placed after the background is painted, so a box with a custom icon loses just the chevron.
    if ((bool) props[properties().comboBoxUseCustomIcon])
        return;

    juce::Path chevron;
    chevron.startNewSubPath (arrowX + 3.0f, arrowHeight / 2.0f - 2.0f);
    chevron.lineTo (arrowX + arrowWidth / 2.0f, arrowHeight / 2.0f + 3.0f);
    chevron.lineTo (arrowX + arrowWidth - 3.0f, arrowHeight / 2.0f - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (disabled ? controlDisabledAlpha : 0.9f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

// JUCE's combo box takes ownership of the returned label.
juce::Label* VardelStudio_LookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new ClickThroughLabel();
}

// Places the label clear of the arrow and gives it the font. Mouse clicks are switched off again
// at each layout, so a label that has since been made clickable goes back to passing them on.
void VardelStudio_LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setInterceptsMouseClicks (false, false);

    if (isCompactComboBox (box))
    {
        label.setBounds (0, 1, box.getWidth() - 10, box.getHeight() - 2);

        // Compact boxes use a fixed 14 pixel height and ignore the font size property.
        auto font = getComboBoxFont (box).withHeight (14.0f).withHorizontalScale (1.0f).withExtraKerningFactor (0.0f);
        font.setTypefaceStyle ("regular");
        if (font != label.getFont())
            label.setFont (font);
        return;
    }

    label.setBounds (comboTextArea (box));

    auto font = getComboBoxFont (box);
    if (auto height = customFontHeight (box))
        font.setHeight (*height);
    label.setFont (font);
}

// Opens the menu as one column with the current choice in view. It is at least 175 wide and as
// wide as the box if that is wider; rows follow the label's height but are no lower than 22.
juce::PopupMenu::Options VardelStudio_LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (juce::jmax (175, box.getWidth()))
        .withMaximumNumColumns (1)
        .withStandardItemHeight (juce::jmax (22, label.getHeight()));
}

// Uses the same area and font height as positionComboBoxText does for ordinary boxes, so the
// placeholder sits where the chosen text will appear.
void VardelStudio_LookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto area = comboTextArea (box);
    const auto textColour = vardel::looks::ownColourOrBlack (*this, juce::ComboBox::textColourId);
    g.setColour (box.isMouseOver (true) ? textColour.withAlpha (1.0f) : textColour.withAlpha ((juce::uint8) 0x4c));

    const auto font = label.getFont().withHeight (customFontHeight (box).value_or (getComboBoxFont (box).getHeight()));
    g.setFont (font);
    // The line count is how many lines fit the area: 28 high with a 14 high font allows 2. At
    // least one line is kept for low boxes.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
}

void VardelStudio_LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    juce::Path shape;
    // menuCornerSize is both the corner radius and the amount taken off width and height, so
    // changing it also moves the right and lower edges.
    shape.addRoundedRectangle (2.0f, 2.0f, (float) width - menuCornerSize, (float) height - menuCornerSize, menuCornerSize);

    const auto background = vardel::looks::ownColourOrBlack (*this, juce::PopupMenu::backgroundColourId);
    // Forced opaque whatever alpha the colour carries, so nothing behind the menu shows through
    // its body.
    g.setColour (background.withAlpha (1.0f));
    g.fillPath (shape);
    g.setColour (menuOutlineColour);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void VardelStudio_LookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool highlighted,
                                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    if (item.isSeparator)
    {
        g.setColour (juce::Colour (0x26ffffff));
        g.fillRect (area.getX() + 12, area.getY() + juce::jmax (0, area.getHeight()) / 2, juce::jmax (0, area.getWidth() - 24), 1);
        return;
    }

    // Starts from the disabled look. Highlight or tick is tested before enabled, so a ticked item
    // is white even when disabled. The opacity applies to the icon, while the colour is for text
    // and tick.
    juce::Colour colour (0x1ab2b2b2);
    float opacity = 0.1f;
    if (highlighted || item.isTicked)
        colour = juce::Colour (0xffffffff), opacity = 1.0f;
    else if (item.isEnabled)
        colour = juce::Colour (0xffb2b2b2), opacity = 0.5f;

    g.setFont (defaultFont->withHeight (12.0f));

    int x = area.getX() + juce::jmin (menuItemPadding, area.getWidth());
    // x and remaining describe the space still free. Each part takes at most what is left, so the
    // width cannot fall below zero: from 150, an icon (32), a tick (20) and the right margin (12)
    // leave 86 for text.
    int remaining = area.getRight() - x;

    if (item.image != nullptr)
    {
        const int iconSlot = juce::jmin (32, remaining);
        // The 32 pixel slot holds a 20 wide box set 4 in, which leaves 8 before the text. Larger
        // images shrink to fit; smaller ones are not enlarged.
        item.image->drawWithin (g, juce::Rectangle<int> (x + juce::jmin (iconSlot, 4), area.getY(), 20, area.getHeight()).toFloat(),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, opacity);
        x += iconSlot;
        remaining -= iconSlot;
    }

    if (item.isTicked)
    {
        // The tick sits at the right edge, so its slot reduces the text width but does not move x.
        const int tickSlot = juce::jmin (20, remaining);
        auto tick = getTickShape (1.0f);
        tick.applyTransform (tick.getTransformToScaleToFit ((float) (area.getRight() - tickSlot), 5.0f, 12.0f, 10.0f, true));
        g.setColour (colour);
        g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        remaining -= tickSlot;
    }

    remaining -= juce::jmin (12, remaining);
    g.setColour (colour);
    g.drawFittedText (item.text, x, area.getY(), remaining, area.getHeight(), juce::Justification::centredLeft, 1);
}

// Centres the text on the label's middle with its baseline at y = 10; it is not shrunk or wrapped
// to fit.
void VardelStudio_LookAndFeel::drawAttachedSliderLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (juce::Font (15.0f));
    g.setColour (juce::Colour (0xffffffff));
    g.drawSingleLineText (label.getText(), label.getWidth() / 2, 10, juce::Justification::horizontallyCentred);
}

// Labels of attached sliders take their own path, with neither background nor outline. Others get
// background, text and outline, in that order.
void VardelStudio_LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (vardel::looks::isAttachedSlider (label.getParentComponent()))
    {
        drawAttachedSliderLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the editor shows the text, so drawing it here too would double it.
    if (! label.isBeingEdited())
    {
        float alpha = isDisabledOrParentDisabled (label) ? 0.1f : 1.0f;

        // In an enabled combo box the text follows the box's state with the same 1.0, 0.7 and 0.5
        // steps as its background in drawComboBox. One ID is kept brighter: 0.7 at rest and 1.0
        // under the mouse.
        if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()); box != nullptr && box->isEnabled() && label.isEnabled())
        {
            if (box->getComponentID() == "performTemplateDropdown")
                alpha = box->isMouseOver (true) ? 1.0f : 0.7f;
            else
                alpha = box->isMouseButtonDown (true) ? 1.0f : box->isMouseOver (true) ? 0.7f : 0.5f;
        }

        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());

        // Multiplying, unlike setting, the alpha leaves a fully transparent outline colour
        // invisible.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
