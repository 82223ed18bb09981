/*
 * Draws controls into off-screen images through the look-and-feel classes and checks single
 * pixels, so the expected values follow from the geometry and opacity of a shape at that point.
 * The accent and colour lookups run on small component trees, where the result depends on what the
 * levels set. The label test hands mouse events straight to the label and counts the editors that
 * open. The tests own the look-and-feels and only lend them to components.
 */
#include "ui/lookandfeel/VardelLabel.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** A look-and-feel with an accent of its own, as a themed one has. */
struct AccentLookAndFeel : vardel::Vardel_LookAndFeel
{
    // Opaque red differs from the default accent 0xff37c9db, so a red pixel shows that this
    // look-and-feel supplied it.
    std::optional<juce::Colour> getAccentColour() override { return juce::Colour (0xffff0000); }
};

// Draws at full value on a clear image. The origin 7, 9 does not match the image's own, so the
// expected pixels, centred on column 21 of 43 and 43 of 86, hold only if the drawing ignores it.
juce::Image drawKnob (vardel::Vardel_LookAndFeel& laf, juce::Slider& slider, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    laf.drawRotarySlider (g, 7, 9, width, height, 1.0f, 0.0f, 0.0f, slider);
    return image;
}
}

TEST (WidgetLookAndFeel, AKnob43PixelsWideIsDrawnAtHalfTheDesignSize)
{
    vardel::Vardel_LookAndFeel laf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 43, 200);

    const auto accent = juce::Colour (0xff37c9db);
    const auto half = drawKnob (laf, slider, 43, 200);
    // The value ring (design y 4.5 .. 7.5 at the top) covers y 2.25 .. 3.75, the track ring above it.
    EXPECT_GT (half.getPixelAt (21, 3).getAlpha(), 0xb0);
    // Row 3 spans y 3 to 4 but the ring stops at 3.75, so about three quarters of the pixel is
    // covered, an alpha near 191. Undoing the alpha multiplication can shift a channel slightly,
    // hence the tolerance.
    EXPECT_NEAR (half.getPixelAt (21, 3).getRed(), accent.getRed(), 2) << "value ring in the default accent";
    EXPECT_NEAR (half.getPixelAt (21, 3).getBlue(), accent.getBlue(), 2);
    EXPECT_NEAR (half.getPixelAt (21, 0).getAlpha(), 0.15f * 255.0f, 2.0f) << "track ring at 0.15";
    EXPECT_EQ (half.getPixelAt (21, 5).getAlpha(), 0) << "half the design size, and no pointer without the mouse";
    EXPECT_EQ (half.getPixelAt (21, 60).getAlpha(), 0) << "its height plays no part";

    const auto full = drawKnob (laf, slider, 86, 96);
    // At full scale row 6 lies wholly inside the ring's 4.5 to 7.5, so the colour can be compared
    // exactly.
    EXPECT_EQ (full.getPixelAt (43, 6), accent);
    EXPECT_EQ (full.getPixelAt (43, 9).getAlpha(), 0);

    slider.setEnabled (false);
    const auto disabled = drawKnob (laf, slider, 43, 48);
    // Dividing by the enabled alpha cancels the partial coverage of the pixel, which leaves the
    // disabled opacity of 0.2.
    EXPECT_NEAR ((float) disabled.getPixelAt (21, 3).getAlpha() / (float) half.getPixelAt (21, 3).getAlpha(), 0.2f, 0.02f);
}

TEST (WidgetLookAndFeel, AccentSearchSkipsLookAndFeelsWithoutOne)
{
    AccentLookAndFeel accent;
    vardel::Vardel_LookAndFeel plain;
    juce::Component outer, inner;
    juce::Slider slider;
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (slider);

    inner.setLookAndFeel (&plain);
    EXPECT_FALSE (vardel::findAccentColour (slider).has_value());

    outer.setLookAndFeel (&accent);
    // Both the slider and inner now carry a look-and-feel without an accent, so the search has to
    // pass two levels before outer answers.
    slider.setLookAndFeel (&plain);
    ASSERT_TRUE (vardel::findAccentColour (slider).has_value());
    EXPECT_EQ (vardel::findAccentColour (slider)->getARGB(), 0xffff0000u);

    slider.setBounds (0, 0, 86, 96);
    // Drawn through plain, yet in red: the accent is looked up from the slider's place in the
    // tree, not from the look-and-feel that draws.
    EXPECT_EQ (drawKnob (plain, slider, 86, 96).getPixelAt (43, 6).getARGB(), 0xffff0000u);

    slider.setLookAndFeel (nullptr);
    inner.setLookAndFeel (nullptr);
    outer.setLookAndFeel (nullptr);
}

TEST (WidgetLookAndFeel, FindColourOrFallsBackWhereNothingDefinesTheId)
{
    constexpr int padId = 0x2a10001;
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    vardel::Vardel_LookAndFeel laf;
    child.setLookAndFeel (&laf);

    EXPECT_EQ (vardel::findColourOr (child, padId, juce::Colours::orange), juce::Colours::orange);

    // The child's look-and-feel does not define the id, so the search goes on to the parent's
    // colour before it uses the fallback.
    parent.setColour (padId, juce::Colours::blue);
    EXPECT_EQ (vardel::findColourOr (child, padId, juce::Colours::orange), juce::Colours::blue);

    laf.setColour (padId, juce::Colours::green);
    EXPECT_EQ (vardel::findColourOr (child, padId, juce::Colours::orange), juce::Colours::green) << "the nearer look-and-feel wins";
    // laf is declared after child and is therefore destroyed first; JUCE asserts when a
    // look-and-feel dies while a component still uses it.
    child.setLookAndFeel (nullptr);

    EXPECT_EQ (laf.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff303f46u) << "the base colour scheme";
}

TEST (WidgetLookAndFeel, PadBackgroundOfZeroSizeDrawsNothing)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    const vardel::PadColours colours { juce::Colours::grey, juce::Colours::black, juce::Colours::darkgrey, juce::Colours::white };

    vardel::drawPadBackground (g, { 0.0f, 0.0f, 40.0f, 0.0f }, colours);
    vardel::drawPadBackground (g, { 0.0f, 0.0f, 0.0f, 40.0f }, colours);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);

    vardel::drawPadBackground (g, { 0.0f, 0.0f, 40.0f, 40.0f }, colours);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::grey) << "fill in the middle";
    EXPECT_LT (image.getPixelAt (20, 0).getBrightness(), juce::Colours::grey.getBrightness()) << "shadow at the top";
    EXPECT_LT (image.getPixelAt (0, 20).getBrightness(), juce::Colours::grey.getBrightness()) << "shadow at the left";
    EXPECT_GT (image.getPixelAt (20, 39).getBrightness(), juce::Colours::grey.getBrightness()) << "lighter lower edge";
}

TEST (WidgetLookAndFeel, LinkButtonsAndBipolarSliders)
{
    vardel::Vardel_LookAndFeel::LinkButtonLAF link;
    juce::TextButton button ("Forgot password?");
    button.setLookAndFeel (&link);
    button.setBounds (0, 0, 160, 24);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "no background";

    bool sawLinkColour = false;
    // Glyph positions depend on the font, so the whole button is scanned until one pixel has the
    // exact link colour.
    for (int x = 0; x < 160 && ! sawLinkColour; ++x)
        for (int y = 0; y < 24 && ! sawLinkColour; ++y)
            sawLinkColour = image.getPixelAt (x, y).getARGB() == 0xff81afffu;
    EXPECT_TRUE (sawLinkColour);
    button.setLookAndFeel (nullptr);

    vardel::BipolarSliderLAF bipolar;
    juce::Slider slider;
    juce::Image track (juce::Image::ARGB, 100, 24, true);
    juce::Graphics g (track);
    // The thumb at 30 is 20 left of the centre at 50, so the value fills 30 to 70. Column 60 is
    // inside that span, on the side away from the thumb, while 20, 80 and 90 are outside.
    bipolar.drawLinearSlider (g, 0, 0, 100, 24, 30.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    EXPECT_EQ (track.getPixelAt (30, 12).getARGB(), 0xffffffffu) << "thumb";
    EXPECT_EQ (track.getPixelAt (50, 8).getARGB(), 0xff000000u) << "centre mark";
    EXPECT_EQ (track.getPixelAt (20, 12).getAlpha(), track.getPixelAt (80, 12).getAlpha()) << "the value spreads to both sides";
    EXPECT_GT (track.getPixelAt (60, 12).getAlpha(), track.getPixelAt (90, 12).getAlpha());
}

TEST (WidgetLookAndFeel, LabelsEditOnlyByTheirOwnSwitches)
{
    struct CountingLabel : vardel::VardelLabel
    {
        int editorsShown = 0;
        void editorShown (juce::TextEditor*) override { ++editorsShown; }
    };

    CountingLabel label;
    EXPECT_FALSE (label.editOnClick);
    EXPECT_FALSE (label.editOnDoubleClick);
    EXPECT_FALSE (label.editOnPopupClick);
    label.setBounds (0, 0, 80, 20);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = [&] (juce::ModifierKeys mods, int clicks)
    {
        return juce::MouseEvent (source, { 10.0f, 10.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &label, &label,
                                 juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), clicks, false);
    };
    // hideEditor closes whatever the action opened and discards its text; an editor left open
    // would keep the next action from opening a new one, and the counter would not move.
    const auto edits = [&label] (auto&& action)
    {
        const int before = label.editorsShown;
        action();
        label.hideEditor (true);
        return label.editorsShown > before;
    };

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (edits ([&] { label.mouseUp (at (left, 1)); label.mouseDoubleClick (at (left, 2)); }));

    label.editOnClick = true;
    EXPECT_FALSE (edits ([&] { label.mouseUp (at (right, 1)); })) << "a pop-up click is no click";
    EXPECT_TRUE (edits ([&] { label.mouseUp (at (left, 1)); }));

    label.editOnClick = false;
    label.editOnDoubleClick = true;
    EXPECT_TRUE (edits ([&] { label.mouseDoubleClick (at (left, 2)); }));

    label.setEnabled (false);
    EXPECT_FALSE (edits ([&] { label.mouseDoubleClick (at (left, 2)); }));
}
