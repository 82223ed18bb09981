/*
 * Checks the state of the product look-and-feel: theme colours, recoloured images, seasonal
 * drawings, the shared instance, fonts, icon tinting and a few size rules. Most tests build their
 * own instance, switch it with setTheme and read values back, so the order of theme changes within
 * a test matters. Caching is checked by comparing the address of pixels or drawings, and colours
 * by exact ARGB values. The shared instance test depends on holding and releasing its pointers in
 * the order shown.
 */
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image solidImage (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// For comparing identity only: copies of a juce::Image share their pixels, so equal addresses mean
// the same image data. The BitmapData is gone on return, so do not read through the pointer.
const void* pixelsOf (const juce::Image& image)
{
    return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
}

juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false);
}
}

TEST (ProductLookAndFeel, ColourIdsAfterConstructionAndAfterGraphite)
{
    // For example 0xff262e38 becomes 0xff434241: 0x26 + 29 = 0x43, 0x2e + 20 = 0x42, 0x38 + 9 =
    // 0x41. The ID decides, not the colour: 0x1001800 and 0x1000af0 both start as 0xff252d37, yet
    // only the first one moves.
    struct Row { int id; juce::uint32 classic; juce::uint32 graphite; };
    // Remapped ids move by Graphite's step (+29, +20, +9) with their alpha; the others stay.
    const Row rows[] = {
        { 0x1005700, 0xff262e38, 0xff434241 }, { 0x1001312, 0xffd3d3d3, 0xffd3d3d3 }, { 0x1001311, 0xff808080, 0xff808080 },
        { 0x1001310, 0xfff5f5f5, 0xfff5f5f5 }, { 0x1000700, 0xfc252d37, 0xfc424140 }, { 0x1000600, 0xffb2b2b2, 0xffb2b2b2 },
        { 0x1000100, 0x00ffffff, 0x00ffffff }, { 0x1000b00, 0xff32373d, 0xff4f4b46 }, { 0x1001800, 0xff252d37, 0xff424140 },
        { 0x1001820, 0xff485463, 0xff65686c }, { 0x1001810, 0xffb2b2b2, 0xffb2b2b2 }, { 0x2002002, 0xff4c4c4c, 0xff4c4c4c },
        { 0x2002001, 0xffb2b2b2, 0xffb2b2b2 }, { 0x2002003, 0xffffffff, 0xffffffff }, { 0x1000200, 0xffffffff, 0xffffffff },
        { 0x1000201, 0xff4c4c4c, 0xff4c4c4c }, { 0x1004012, 0x00ffffff, 0x00ffffff }, { 0x1002800, 0xff29313e, 0xff464547 },
        { 0x1002810, 0xff1f252e, 0xff3c3937 }, { 0x1000440, 0xff545a65, 0xff716e6e }, { 0x1000441, 0xff1f7848, 0xff1f7848 },
        { 0x1000300, 0x00ffffff, 0x00ffffff }, { 0x1000401, 0x1affffff, 0x1affffff }, { 0x1000400, 0x4cffffff, 0x4cffffff },
        { 0x1005800, 0xff1f252e, 0xff3c3937 }, { 0x1000af0, 0xff252d37, 0xff252d37 }, { 0x1000af1, 0xff485463, 0xff485463 },
        { 0x1001c00, 0xb2ffffff, 0xb2ffffff },
    };

    VardelStudio_LookAndFeel laf;
    for (const auto& r : rows)
        EXPECT_EQ (laf.findColour (r.id).getARGB(), r.classic) << std::hex << r.id;
    // These three are plain members without a colour ID, so they need checks of their own; they
    // move by the same step.
    EXPECT_EQ (laf.tabColour.getARGB(), 0xff30343au);
    EXPECT_EQ (laf.tabHoverColour.getARGB(), 0xff262a2eu);
    EXPECT_EQ (laf.menuOutlineColour.getARGB(), 0xff485463u);

    laf.setTheme (getTheme ("graphite").colours);
    for (const auto& r : rows)
        EXPECT_EQ (laf.findColour (r.id).getARGB(), r.graphite) << std::hex << r.id;
    EXPECT_EQ (laf.tabColour.getARGB(), 0xff4d4843u);
    EXPECT_EQ (laf.tabHoverColour.getARGB(), 0xff433e37u);
    EXPECT_EQ (laf.menuOutlineColour.getARGB(), 0xff65686cu);

    // Coming from Graphite, this also shows that a theme starts from the base colours and does not
    // add its step to the previous theme's.
    laf.setTheme (getTheme ("no such theme").colours);
    for (const auto& r : rows)
        EXPECT_EQ (laf.findColour (r.id).getARGB(), r.classic) << "an unknown key themes as Classic";
}

TEST (ProductLookAndFeel, ThemedImagesAreRecolouredOncePerKeyAndTheme)
{
    VardelStudio_LookAndFeel laf;
    const auto source = solidImage (juce::Colour (0xff262e38));

    // Classic changes no colours, so the source's own pixels come back without a copy.
    EXPECT_EQ (pixelsOf (laf.getThemedImage ("backdrop", source)), pixelsOf (source)) << "Classic shares the image";

    laf.setTheme (getTheme ("graphite").colours);
    const auto first = laf.getThemedImage ("backdrop", source);
    EXPECT_EQ (first.getPixelAt (1, 1).getARGB(), 0xff434241u);
    EXPECT_EQ (pixelsOf (laf.getThemedImage ("backdrop", source)), pixelsOf (first)) << "a second call hits the cache";
    // A red source under a known key still returns the cached picture, so two different images
    // must never share a key.
    EXPECT_EQ (pixelsOf (laf.getThemedImage ("backdrop", solidImage (juce::Colours::red))), pixelsOf (first)) << "the key alone decides";

    laf.setTheme (getTheme ("darker").colours);
    const auto darker = laf.getThemedImage ("backdrop", source);
    // first is still held here, so its memory cannot have been reused and different addresses
    // really mean different images.
    EXPECT_NE (pixelsOf (darker), pixelsOf (first));
    EXPECT_EQ (darker.getPixelAt (1, 1).getARGB(), 0xff131a24u);
}

TEST (ProductLookAndFeel, SeasonalDrawingsLoadOnceAndStay)
{
    VardelStudio_LookAndFeel laf;
    // The drawings are null until the Halloween theme has been set once; callers have to check for
    // that.
    EXPECT_EQ (laf.getSpiderDrawable(), nullptr);

    laf.setTheme (getTheme ("darker").colours);
    EXPECT_EQ (laf.getSpiderDrawable(), nullptr);

    laf.setTheme (getTheme ("halloween").colours);
    const auto* spider = laf.getSpiderDrawable();
    const auto* cobweb = laf.getCobwebDrawable();
    ASSERT_NE (spider, nullptr);
    ASSERT_NE (cobweb, nullptr);
    EXPECT_FALSE (spider->getDrawableBounds().isEmpty());
    EXPECT_FALSE (cobweb->getDrawableBounds().isEmpty());

    laf.setTheme (getTheme ("classic").colours);
    laf.setTheme (getTheme ("halloween").colours);
    // The same addresses after leaving and re-entering the theme show that the drawings were kept,
    // so pointers handed out earlier stay valid across theme changes.
    EXPECT_EQ (laf.getSpiderDrawable(), spider);
    EXPECT_EQ (laf.getCobwebDrawable(), cobweb);
}

TEST (ProductLookAndFeel, OneSharedInstanceWhileHeldAndAFreshClassicOneAfter)
{
    auto first = getSharedLookAndFeel();
    auto second = getSharedLookAndFeel();
    EXPECT_EQ (first, second);

    first->setTheme (getTheme ("graphite").colours);
    // A weak pointer watches the instance without keeping it alive.
    const std::weak_ptr<VardelStudio_LookAndFeel> old = first;
    first.reset();
    // second still owns the instance, so the Graphite theme set through first is seen here.
    // Releasing second below drops the last owner.
    EXPECT_EQ (getSharedLookAndFeel()->getTheme().background, getTheme ("graphite").colours.background);
    second.reset();

    EXPECT_TRUE (old.expired());
    auto fresh = getSharedLookAndFeel();
    // The theme is not remembered beyond the instance's life: a new one starts as Classic.
    EXPECT_EQ (fresh->getTheme().background, getTheme ("classic").colours.background);
    EXPECT_EQ (fresh->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff262e38u);
}

TEST (ProductLookAndFeel, EveryFontIsTheEmbeddedOpenSansSemiBold)
{
    VardelStudio_LookAndFeel laf;
    // A default font, a named bold serif and the title font show that neither family nor style in
    // the request affects the typeface.
    for (const auto& font : { juce::Font (12.0f), juce::Font ("Serif", 30.0f, juce::Font::bold), laf.getAlertWindowTitleFont() })
    {
        const auto typeface = laf.getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), "Semibold");
    }

    EXPECT_EQ (laf.getAlertWindowButtonHeight(), 28);
    EXPECT_FLOAT_EQ (laf.getAlertWindowTitleFont().getHeight(), 20.0f);
    // The bold flag stays on the font although its typeface is Semibold.
    EXPECT_TRUE (laf.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ (laf.getAlertWindowMessageFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (laf.getAlertWindowFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (laf.getDefaultFont().getHeight(), 14.0f);
}

TEST (ProductLookAndFeel, AccentColourAndTintedIcons)
{
    VardelStudio_LookAndFeel laf;
    EXPECT_FALSE (laf.getAccentColour().has_value());

    juce::DrawablePath icon;
    // The 10 x 10 square is stretched over the 20 x 20 button, so the centre pixel always falls on
    // the icon.
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    icon.setPath (square);
    icon.setFill (juce::Colours::white);

    juce::DrawableButton button ("icon", juce::DrawableButton::ImageStretched);
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 20, 20);

    const auto centreOf = [&button]
    {
        return render (button).getPixelAt (10, 10).getARGB();
    };

    // A static method without a look-and-feel argument: the accent comes from the one set on the
    // button, so that must be set first.
    VardelStudio_LookAndFeel::setButtonIconWithThemeTint (button, &icon);
    EXPECT_EQ (centreOf(), 0xffffffffu) << "no accent: an untinted copy";

    laf.setTheme (getTheme ("halloween").colours);
    ASSERT_TRUE (laf.getAccentColour().has_value());
    EXPECT_EQ (laf.getAccentColour()->getARGB(), 0xffff7a1au);
    // The icon is set again after the theme change, and the source icon is still white because the
    // tint goes to a copy.
    VardelStudio_LookAndFeel::setButtonIconWithThemeTint (button, &icon);
    EXPECT_EQ (centreOf(), 0xffff7a1au);
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no image of its own for the other states";
    EXPECT_EQ (button.getDownImage(), button.getNormalImage());

    // The accent is still active here, so an unchanged green shows that colours other than white
    // pass through.
    icon.setFill (juce::Colours::green);
    VardelStudio_LookAndFeel::setButtonIconWithThemeTint (button, &icon);
    EXPECT_EQ (centreOf(), juce::Colours::green.getARGB()) << "only white is tinted";

    button.setLookAndFeel (nullptr);
}

TEST (ProductLookAndFeel, TextButtonFontsAndTabWidths)
{
    VardelStudio_LookAndFeel laf;
    juce::TextButton button;
    // Heights 28 and 36 have font sizes of their own and the others here get 16. The size does not
    // grow with height: 30 gives a smaller font than 28.
    const std::pair<int, float> fonts[] = { { 28, 19.07f }, { 36, 24.51f }, { 30, 16.0f }, { 20, 16.0f } };
    for (const auto& [height, expected] : fonts)
        EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, height).getHeight(), expected) << height;

    // At height 30 the width stays between 120 and 240: 40 is raised to 120, 121 is kept and 500
    // is cut to 240. At height 20 the upper bound is 160, again eight times the height. At height
    // 100, content of 130 is raised to 200, not to four times the height.
    struct Width { int content, height, expected; };
    const Width widths[] = { { 40, 30, 120 }, { 120, 30, 120 }, { 121, 30, 121 }, { 130, 100, 200 }, { 500, 30, 240 }, { 200, 20, 160 } };
    for (const auto& w : widths)
        EXPECT_EQ (VardelStudio_LookAndFeel::getEngineTabBarWidth (w.content, w.height), w.expected) << w.content << " at " << w.height;

    // The argument sets the height of the tick; its right edge may reach at most twice that.
    const auto tick = laf.getTickShape (10.0f).getBounds();
    EXPECT_NEAR (tick.getHeight(), 10.0f, 0.01f);
    EXPECT_LE (tick.getRight(), 20.01f);
}
