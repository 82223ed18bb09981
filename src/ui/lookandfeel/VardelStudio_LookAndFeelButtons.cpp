// Buttons, toggle buttons, tick boxes and tab buttons of the product look-and-feel.

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "ui/lookandfeel/LookAndFeelHelpers.h"
#include "ui/lookandfeel/LookSelectors.h"
#include "VardelLookAndFeelResources.h"

namespace
{
    using vardel::looks::isDisabledOrParentDisabled;

    // Component IDs that select a special look. drawButtonBackground and drawButtonText test the
    // first three in the same order and by the same kind of match, so a button's background and
    // text stay in one style; change both together. The back button and the round-robin toggle
    // need an exact match, while the other two match as part of a longer ID.
    const juce::String modulationBackLevelButton { "ModulationBackLevelButton" };
    const juce::String installButton { "InstallButton" };
    const juce::String masterFx { "MasterFX" };
    const juce::String roundRobin { "RoundRobin" };

    // Inset by one pixel on each side so that a 1 pixel outline is not cut off at the component's
    // edge: 100 by 30 gives 98 by 28 at (1, 1). Tiny components give a zero size, not a negative
    // one.
    juce::Rectangle<float> innerArea (const juce::Component& c)
    {
        return { 1.0f, 1.0f, (float) juce::jmax (0, c.getWidth() - 2), (float) juce::jmax (0, c.getHeight() - 2) };
    }

    // Integer channel arithmetic, truncated.
    juce::Colour darkerByFifth (juce::Colour c)
    {
        // Dividing by 1.2 takes 245 to 204 and 55 to 45; alpha is passed through unchanged.
        const auto scale = [] (juce::uint8 v) { return (juce::uint8) ((float) v / 1.2f); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }

    juce::Colour brighterByTenth (juce::Colour c)
    {
        // Shrinks the distance to 255 by a factor of 1.1: 55 is 200 away, which becomes 181.8, so
        // the result is 73.
        const auto scale = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / 1.1f); };
        return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }

    // The font argument is used for measuring; the text is drawn with the font and colour already
    // set on g, so callers must set both first.
    void drawStandardButtonText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font)
    {
        const int width = button.getWidth(), height = button.getHeight();
        const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
        const int fontHeight = juce::roundToInt (font.getHeight() * 0.85f);
        const int cornerSize = juce::jmin (width, height) / 2;
        // A side joined to a neighbour gets a smaller indent. For an 80 by 30 button with a 16
        // point font, cornerSize is 15 and fontHeight 14: a free side indents 2 + 15 / 2 = 9, a
        // joined one 2 + 15 / 4 = 5.
        const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const int textWidth = width - leftIndent - rightIndent;

        if (textWidth > 0)
            g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                              juce::Justification::centred, 2);
    }

    // The SVG is parsed on each call, and the result is null if that fails, so callers check it
    // before drawing.
    std::unique_ptr<juce::Drawable> backArrowIcon (bool bright)
    {
        return bright ? juce::Drawable::createFromImageData (VardelLookAndFeelResources::backArrow_svg,
                                                              (size_t) VardelLookAndFeelResources::backArrow_svgSize)
                      : juce::Drawable::createFromImageData (VardelLookAndFeelResources::backArrowDim_svg,
                                                              (size_t) VardelLookAndFeelResources::backArrowDim_svgSize);
    }
}

// Special looks are tried first, and each returns early; what is left gets the standard rounded
// button. The order matters, because a button inside an engine panel whose ID contains one of the
// earlier names keeps that earlier look.
void VardelStudio_LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    const auto id = button.getComponentID();

    if (id == modulationBackLevelButton)
    {
        if (auto icon = backArrowIcon (highlighted || down))
            icon->drawWithin (g, { 5.0f, 4.0f, 12.0f, 12.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    if (id.contains (installButton))
    {
        const juce::Colour blue (0xff376cf5);
        g.setColour (down ? darkerByFifth (blue) : highlighted ? brighterByTenth (blue) : blue);
        g.fillRoundedRectangle (innerArea (button), 6.0f);
        return;
    }

    if (id.contains (masterFx))
    {
        // The colour has zero alpha, so nothing visible is painted; the early return is what keeps
        // the standard background away.
        g.fillAll (juce::Colour (0x00ffffff));
        return;
    }

    if (vardel::looks::isInsideEnginePanel (button))
    {
        // An ID without "Mute" reads the "Solo" value, but drawEngineButtonBackground uses the
        // value just for IDs containing one of the two words. A missing value counts as 0, meaning
        // off.
        const auto* parameter = id.contains ("Mute") ? "Mute" : "Solo";
        drawEngineButtonBackground (g, button, vardel::looks::getEngineParameterValue (button, parameter).value_or (0.0f));
        return;
    }

    const auto buttonColour = button.findColour (juce::TextButton::buttonColourId);
    juce::Colour colour;

    // First match wins: disabled beats the hover opt-out, which beats pressed or toggled, which
    // beats hover. With the opt-out set, a toggled button therefore keeps its base colour.
    if (isDisabledOrParentDisabled (button))
        colour = buttonColour.withAlpha ((juce::uint8) 0x33);
    else if ((bool) button.getProperties()["DisableBackgroundHover"])
        colour = buttonColour;
    else if (down || button.getToggleState())
        colour = juce::Colour (0xffb2b2b2);
    else if (highlighted)
        colour = juce::Colour (0xffcccccc);
    else
        colour = buttonColour;

    const auto inner = innerArea (button);
    g.setColour (colour);

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    if (! (left || right || top || bottom))
    {
        g.fillRoundedRectangle (inner, 6.0f);

        // The outline marks the resting state: it vanishes on hover or press, and buttons under 20
        // pixels high go without it.
        if (button.getHeight() >= 20 && ! highlighted && ! down)
        {
            g.setColour (juce::Colour (0xffffffff));
            g.drawRoundedRectangle (inner, 6.0f, 1.0f);
        }
        return;
    }

    juce::Path shape;
    // A corner is rounded only if neither side meeting there is connected. A button connected on
    // its right keeps both left corners round and gets two square right ones, so a row of buttons
    // joins without gaps.
    shape.addRoundedRectangle (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), 6.0f, 6.0f,
                               ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.fillPath (shape);
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

// Mute and Solo buttons follow the engine's value as well as their own toggle state; other IDs get
// one fixed dark colour.
void VardelStudio_LookAndFeel::drawEngineButtonBackground (juce::Graphics& g, juce::Button& button, float engineValue)
{
    const auto id = button.getComponentID();
    auto colour = juce::Colour (0xff32373d);

    // Either source can light the button: a value above 0.5 does so even when the toggle is off,
    // and a set toggle does so even when the value is 0. The hover grey needs both to be off, so
    // value 0, toggle off and mouse over gives 0xff4c4c4c.
    const auto follow = [&] (juce::Colour onColour)
    {
        const bool notNormal = button.getState() != juce::Button::buttonNormal;

        if (engineValue > 0.5f)
            return onColour;
        if (notNormal && engineValue < 0.5f && ! button.getToggleState())
            return juce::Colour (0xff4c4c4c);
        return button.getToggleState() ? onColour : juce::Colour (0xff333333);
    };

    if (id.contains ("Mute"))
        colour = follow (juce::Colour (0xff83303f));
    else if (id.contains ("Solo"))
        colour = follow (juce::Colour (0xffffffff));

    g.fillAll (colour);
}

// Chosen by exact height: 36 gives 24.51, while 35 or 37 falls to 16. The alert height is tested
// first and so wins if it equals another case. createAlertWindow gives its buttons exactly that
// height, which is how they get the 19.07 font.
juce::Font VardelStudio_LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    if (buttonHeight == getAlertWindowButtonHeight())
        return juce::Font (19.07f);

    return juce::Font (buttonHeight == 36 ? 24.51f : 16.0f);
}

void VardelStudio_LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto id = button.getComponentID();

    if (id == modulationBackLevelButton)
    {
        g.setColour (juce::Colour (highlighted || down ? 0xffffffff : 0xb3ffffff));
        g.setFont (juce::Font (20.0f));
        // Starts at 23 to clear the arrow, which drawButtonBackground puts between x = 5 and x =
        // 17. The 15 is the text's baseline, not its top.
        g.drawSingleLineText (button.getButtonText(), 23, 15, juce::Justification::left);
        return;
    }

    if (id.contains (installButton))
    {
        const auto font = getTextButtonFont (button, button.getHeight());
        g.setFont (font);
        g.setColour (juce::Colour (0xffffffff));
        drawStandardButtonText (g, button, font);
        return;
    }

    if (id.contains (masterFx))
    {
        // An untoggled button under the mouse stays at the 0xb2 tint even while held down; full
        // white comes with the toggle state. Disabled is tested first, so it overrides both.
        juce::uint32 colour = 0x4cffffff;
        if (isDisabledOrParentDisabled (button))
            colour = 0x1affffff;
        else if (button.isOver() && ! button.getToggleState())
            colour = 0xb2ffffff;
        else if (button.isDown() || button.getToggleState())
            colour = 0xffffffff;

        g.setColour (juce::Colour (colour));
        g.setFont (juce::Font (18.0f));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centredLeft, 1);
        return;
    }

    if (vardel::looks::isInsideEnginePanel (button))
    {
        drawEngineButtonText (g, button);
        return;
    }

    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // Black text goes with the light greys that the standard background uses for hover, press and
    // toggle.
    g.setColour (juce::Colour (highlighted || down || button.getToggleState() ? 0xff000000 : 0xffcccccc));
    drawStandardButtonText (g, button, font);
}

void VardelStudio_LookAndFeel::drawEngineButtonText (juce::Graphics& g, juce::TextButton& button)
{
    const bool active = button.isOver() || button.isDown() || button.getToggleState();
    juce::uint32 colour = active ? 0xffffffff : 0xb2ffffff;

    // A toggled Solo button has a white background, on which the white text would disappear.
    if (button.getComponentID().contains ("Solo") && button.getToggleState())
        colour = 0xff000000;

    g.setColour (juce::Colour (colour));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// Draws a small square with a label beside it, except for the round-robin toggle, which shows its
// state as a word. Both use the text colour, with alpha marking the state.
void VardelStudio_LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float alpha = button.getToggleState() ? 1.0f : highlighted ? 0.8f : 0.4f;
    g.setFont (defaultFont->withHeight (13.0f));

    const auto textColour = button.findColour (juce::ToggleButton::textColourId);

    if (button.getComponentID() != roundRobin)
    {
        g.setColour (textColour.withAlpha (alpha));
        g.fillRect (4, 5, 6, 6);
        g.drawFittedText (button.getButtonText(), 14, 0, button.getWidth() - 14, button.getHeight(),
                          juce::Justification::centredLeft, 1);
        return;
    }

    // The text is rewritten on each paint, so a caption set elsewhere on this button does not
    // last. JUCE repaints only when the text differs, so this does not cause endless repainting.
    button.setButtonText (button.getToggleState() ? "Robin" : "Random");
    g.setColour (textColour.withAlpha (highlighted ? 1.0f : 0.85f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centredLeft, 1);
}

void VardelStudio_LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                            bool ticked, bool, bool, bool)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, 4.0f, 1.0f);

    if (! ticked)
        return;

    auto tick = getTickShape (1.0f);
    // The tick keeps its proportions inside an inset of 4 pixels at the sides and 5 above and
    // below: a 20 by 20 box leaves 12 by 10. Small boxes are held at zero size instead of going
    // negative.
    tick.applyTransform (tick.getTransformToScaleToFit (x + 4.0f, y + 5.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 10.0f), true));
    g.setColour (component.findColour (juce::ToggleButton::tickColourId));
    g.strokePath (tick, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Content up to 120 wide gets 120. Wider content is held between 2 and 8 times the height: at
// height 30 that is 60 to 240, so 200 stays 200 and 300 becomes 240.
int VardelStudio_LookAndFeel::getEngineTabBarWidth (int contentWidth, int height)
{
    if (contentWidth <= 120)
        return 120;

    return juce::jlimit (2 * height, 8 * height, contentWidth);
}

// The text is measured trimmed, as drawTab draws it, and rounded up so that it is not a fraction
// too narrow. An extra component counts by its size along the bar, which is its height when the
// bar is vertical.
int VardelStudio_LookAndFeel::getCoreEngineTabWidth (juce::TabBarButton& button)
{
    const int textWidth = (int) std::ceil (juce::Font ((float) button.getHeight() * 0.6f).getStringWidthFloat (button.getButtonText().trim()));
    auto* extra = button.getExtraComponent();
    const bool sideways = button.getTabbedButtonBar().isVertical();
    const int extraSize = extra == nullptr ? 0 : sideways ? extra->getHeight() : extra->getWidth();

    return getEngineTabBarWidth (textWidth + 2 * getTabButtonOverlap (0) + extraSize, button.getHeight());
}

// Core engine tabs are tested first and are sized from the button's own height; tabs elsewhere in
// an engine panel scale with tabDepth. Remaining tabs use JUCE's V2 width.
int VardelStudio_LookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    auto* tabs = button.findParentComponentOfClass<juce::TabbedComponent>();

    if (vardel::looks::isCoreEngineTabs (tabs))
        return getCoreEngineTabWidth (button);

    if (vardel::looks::isInsideEnginePanel (button))
    {
        const int textWidth = (int) std::ceil (juce::Font ((float) tabDepth * 0.6f).getStringWidthFloat (button.getButtonText().trim()));
        auto* extra = button.getExtraComponent();
        return textWidth + 2 * getTabButtonOverlap (tabDepth) + tabExtraWidth + (extra != nullptr ? extra->getWidth() : 0);
    }

    return juce::LookAndFeel_V2::getTabButtonBestWidth (button, tabDepth);
}

void VardelStudio_LookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    drawTab (button, g, isMouseOver, isMouseDown, vardel::looks::isInsideEnginePanel (button));
}

// Paints a tab with rounded upper corners, then its text, turned to follow the bar's orientation.
void VardelStudio_LookAndFeel::drawTab (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown, bool engineTab)
{
    const auto area = button.getActiveArea().toFloat();
    const bool front = button.isFrontTab();
    const auto fill = front ? juce::Colour (0xff000000) : isMouseOver ? tabHoverColour : tabColour;

    const float x = area.getX(), w = area.getWidth(), right = x + w;
    // A full tab has r = 8 and c = 3.6, matching the fixed 3.6 used vertically. A 10 wide tab has
    // r = 5, so its two curves meet in the middle and do not cross.
    const float r = juce::jmin (w / 2.0f, 8.0f), c = 0.45f * r;
    // Engine tabs are painted in a fixed band from 16 to 32, whatever the active area's y is;
    // others are 30 high from the area's top.
    const float top = engineTab ? 16.0f : area.getY();
    const float bottom = engineTab ? 32.0f : area.getY() + 30.0f;

    juce::Path shape;
    shape.startNewSubPath (x, top + 8.0f);
    shape.cubicTo (x, top + 3.6f, x + c, top, x + r, top);
    shape.lineTo (right - r, top);
    shape.cubicTo (right - c, top, right, top + 3.6f, right, top + 8.0f);
    shape.lineTo (right, bottom);
    shape.lineTo (x, bottom);
    shape.closeSubPath();
    g.setColour (fill);
    g.fillPath (shape);

    float alpha = 1.0f;
    // Only tabs behind the front one are dimmed, and disabled wins over hover.
    if (! front)
        alpha = ! button.isEnabled() || ! button.getTabbedButtonBar().isEnabled() ? 0.3f
              : (isMouseOver || isMouseDown) ? 1.0f : 0.5f;

    auto font = juce::Font (engineTab ? 15.0f : 19.0f);
    font.setUnderline (button.hasKeyboardFocus (false));

    auto textArea = button.getTextArea().toFloat();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const bool sideways = orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
    const float length = sideways ? textArea.getHeight() : textArea.getWidth();

    // Limits the rotation or shift below to this method's text.
    juce::Graphics::ScopedSaveState state (g);
    // After the transform the text always runs along x from (0, 0). At the left it starts at the
    // bottom and reads upward; at the right it starts at the top and reads downward.
    if (orientation == juce::TabbedButtonBar::TabsAtLeft)
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (textArea.getX(), textArea.getBottom()));
    else if (orientation == juce::TabbedButtonBar::TabsAtRight)
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (textArea.getRight(), textArea.getY()));
    else
        g.addTransform (juce::AffineTransform::translation (textArea.getX(), textArea.getY()));

    g.setFont (font);
    g.setColour (fill.contrasting (1.0f).withMultipliedAlpha (alpha));
    // The 48 high box centres engine text 24 below its origin, the middle of the 16 to 32 band
    // when the text area starts at 0.
    g.drawText (button.getButtonText().trim(), juce::Rectangle<float> (0.0f, 0.0f, length, engineTab ? 48.0f : 30.0f),
                juce::Justification::centred, false);
}
