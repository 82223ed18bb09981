/*
 * Holds the theme state behind the product's look: colour ids, accent colour, recoloured images,
 * seasonal drawings and the single typeface. The constructor fills in the Classic colours, and
 * setTheme recomputes the theme-dependent ones from those Classic values, never from the current
 * colours, so repeated switching does not drift. Images are recoloured on first request and kept
 * until the next setTheme. getSharedLookAndFeel hands out one instance that lives as long as
 * someone holds it.
 */
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "constants/ThemeCatalogue.h"

#include "VardelLookAndFeelResources.h"

namespace
{
    struct ColourIdValue
    {
        int id;
        juce::uint32 classicValue;
        bool remapped;
    };

    // In the order the constructor sets them.
    constexpr ColourIdValue colourTable[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff262e38, true },
        { juce::Slider::rotarySliderOutlineColourId, 0xffd3d3d3, false },
        { juce::Slider::rotarySliderFillColourId, 0xff808080, false },
        { juce::Slider::trackColourId, 0xfff5f5f5, false },
        { juce::PopupMenu::backgroundColourId, 0xfc252d37, true },
        { juce::PopupMenu::textColourId, 0xffb2b2b2, false },
        { juce::TextButton::buttonColourId, 0x00ffffff, false },
        { juce::ComboBox::backgroundColourId, 0xff32373d, true },
        { juce::AlertWindow::backgroundColourId, 0xff252d37, true },
        { juce::AlertWindow::outlineColourId, 0xff485463, true },
        { juce::AlertWindow::textColourId, 0xffb2b2b2, false },
        { 0x2002002, 0xff4c4c4c, false },
        { 0x2002001, 0xffb2b2b2, false },
        { 0x2002003, 0xffffffff, false },
        { juce::TextEditor::backgroundColourId, 0xffffffff, false },
        { juce::TextEditor::textColourId, 0xff4c4c4c, false },
        { juce::DrawableButton::backgroundOnColourId, 0x00ffffff, false },
        { juce::ListBox::backgroundColourId, 0xff29313e, true },
        { juce::ListBox::outlineColourId, 0xff1f252e, true },
        { juce::LassoComponent<int>::lassoFillColourId, 0xff545a65, true },
        { juce::LassoComponent<int>::lassoOutlineColourId, 0xff1f7848, false },
        { juce::ScrollBar::backgroundColourId, 0x00ffffff, false },
        { juce::ScrollBar::trackColourId, 0x1affffff, false },
        { juce::ScrollBar::thumbColourId, 0x4cffffff, false },
        { juce::TabbedComponent::backgroundColourId, 0xff1f252e, true },
        { juce::BubbleComponent::backgroundColourId, 0xff252d37, false },
        { juce::BubbleComponent::outlineColourId, 0xff485463, false },
        { juce::TooltipWindow::textColourId, 0xb2ffffff, false },
    };

    // The order in which setTheme derives the remapped ids again.
    constexpr int remapOrder[] = {
        juce::ResizableWindow::backgroundColourId, juce::ComboBox::backgroundColourId, juce::ListBox::backgroundColourId,
        juce::ListBox::outlineColourId, juce::LassoComponent<int>::lassoFillColourId, juce::TabbedComponent::backgroundColourId,
        juce::PopupMenu::backgroundColourId,
    };

    // Every id in remapOrder needs a row in colourTable: a missing one asserts in debug builds and
    // otherwise turns into 0, fully transparent black.
    juce::uint32 classicValueOf (int colourId)
    {
        for (const auto& entry : colourTable)
            if (entry.id == colourId)
                return entry.classicValue;

        jassertfalse;
        return 0;
    }

    /** Holds the typeface until JUCE shuts down, so that its glyphs go before the leak checks. */
    class EmbeddedTypeface : private juce::DeletedAtShutdown
    {
    public:
        // Clears the singleton pointer when JUCE deletes the object at shutdown, so that it does
        // not dangle.
        ~EmbeddedTypeface() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
            VardelLookAndFeelResources::OpenSansSemibold_ttf, (size_t) VardelLookAndFeelResources::OpenSansSemibold_ttfSize);

        // The false lets getInstance create the object again after a deletion, for instance when
        // JUCE is started a second time in the same process.
        JUCE_DECLARE_SINGLETON (EmbeddedTypeface, false)
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypeface)

    std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

juce::Typeface::Ptr VardelStudio_LookAndFeel::getEmbeddedTypeface()
{
    return EmbeddedTypeface::getInstance()->typeface;
}

// Starting with the Classic theme's colours keeps theme in step with the unremapped table values
// set here.
VardelStudio_LookAndFeel::VardelStudio_LookAndFeel()
    : theme (::getTheme (vardel::constants::themeCatalogue().themeClassic).colours)
{
    for (const auto& entry : colourTable)
    {
        setColour (entry.id, juce::Colour (entry.classicValue));

        if (entry.id == juce::LassoComponent<int>::lassoOutlineColourId)
            setDefaultSansSerifTypeface (getEmbeddedTypeface());
    }

    defaultFont = std::make_unique<juce::Font> (juce::Font (getEmbeddedTypeface()).withHeight (14.0f));
}

VardelStudio_LookAndFeel::~VardelStudio_LookAndFeel()
{
    defaultFont.reset();
    cobwebDrawable.reset();
    spiderDrawable.reset();
    recolouredImageCache.clear();
}

void VardelStudio_LookAndFeel::setTheme (const ThemeColours& colours)
{
    // The new theme must be stored before remap runs, as the lambda reads the member. The image
    // cache is looked up by key alone, so images recoloured for the old theme have to go.
    theme = colours;
    recolouredImageCache.clear();

    const auto remap = [this] (juce::uint32 classicValue) { return remapColourToTheme (theme, juce::Colour (classicValue)); };

    for (auto id : remapOrder)
        setColour (id, remap (classicValueOf (id)));

    // This value and the two tab values below repeat the header's initialisers, which hold until
    // the first setTheme call; change them together.
    menuOutlineColour = remap (0xff485463);
    setColour (juce::AlertWindow::backgroundColourId, remap (classicValueOf (juce::AlertWindow::backgroundColourId)));
    setColour (juce::AlertWindow::outlineColourId, remap (classicValueOf (juce::AlertWindow::outlineColourId)));
    tabColour = remap (0xff30343a);
    tabHoverColour = remap (0xff262a2e);

    // Parsed on the first seasonal theme and kept afterwards, so a non-null drawing does not mean
    // that the current theme is seasonal.
    if (theme.seasonal && spiderDrawable == nullptr)
    {
        spiderDrawable = parseSvg (VardelLookAndFeelResources::spider_svg, VardelLookAndFeelResources::spider_svgSize);
        cobwebDrawable = parseSvg (VardelLookAndFeelResources::cobweb_svg, VardelLookAndFeelResources::cobweb_svgSize);
    }
}

juce::Typeface::Ptr VardelStudio_LookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return getEmbeddedTypeface();
}

juce::Path VardelStudio_LookAndFeel::getTickShape (float height)
{
    juce::Path tick;
    tick.startNewSubPath (2.75f, 8.75f);
    tick.lineTo (6.25f, 12.25f);
    tick.lineTo (13.25f, 4.75f);
    tick.setUsingNonZeroWinding (true);
    // Scales the 10.5 by 7.5 path without distortion into a box twice as wide as high: for height
    // 10 the tick becomes 14 by 10, centred in 20 by 10.
    tick.scaleToFit (0.0f, 0.0f, height * 2.0f, height, true);
    return tick;
}

juce::Image VardelStudio_LookAndFeel::getThemedImage (const juce::String& key, const juce::Image& image)
{
    // Indexing inserts an invalid image for a new key, which the test below then fills. Once a
    // valid result is cached the image argument is ignored, so a key must keep standing for the
    // same picture.
    auto& cached = recolouredImageCache[key];

    if (! cached.isValid())
        cached = recolourImageForTheme (theme, image);

    return cached;
}

std::optional<juce::Colour> VardelStudio_LookAndFeel::getAccentColour()
{
    // Alpha 0 marks a theme without an accent; returning nothing lets callers choose their own
    // fallback, whereas getOwnAccentColour substitutes the default.
    if (theme.accentColour.getAlpha() != 0)
        return theme.accentColour;

    return std::nullopt;
}

juce::Colour VardelStudio_LookAndFeel::getOwnAccentColour() const
{
    return theme.accentColour.getAlpha() != 0 ? theme.accentColour : defaultAccentColour;
}

void VardelStudio_LookAndFeel::setButtonIconWithThemeTint (juce::DrawableButton& button, const juce::Drawable* icon)
{
    const auto tint = vardel::findAccentColour (button).value_or (juce::Colour());

    std::unique_ptr<juce::Drawable> normal;
    if (icon != nullptr)
    {
        // Works on a copy so that the caller's icon keeps its white. Only opaque white is
        // replaced; other shades stay as drawn.
        normal = icon->createCopy();
        if (tint.getAlpha() != 0)
            normal->replaceColour (juce::Colour (0xffffffff), tint);
    }

    button.setImages (normal.get());
}

juce::Font VardelStudio_LookAndFeel::getAlertWindowTitleFont()
{
    return juce::Font (getEmbeddedTypeface()).withHeight (20.0f).boldened();
}

juce::Font VardelStudio_LookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font (getEmbeddedTypeface()).withHeight (18.0f);
}

juce::Font VardelStudio_LookAndFeel::getAlertWindowFont()
{
    return getAlertWindowMessageFont();
}

std::shared_ptr<VardelStudio_LookAndFeel> getSharedLookAndFeel()
{
    static juce::SpinLock lock;
    // A weak pointer does not keep the instance alive: once the last holder lets go, the next call
    // builds a new one, which starts in the Classic theme again.
    static std::weak_ptr<VardelStudio_LookAndFeel> instance;

    // Held through the creation as well, so two threads that both find no instance cannot each
    // build one.
    const juce::SpinLock::ScopedLockType guard (lock);

    if (auto shared = instance.lock())
        return shared;

    auto created = std::make_shared<VardelStudio_LookAndFeel>();
    instance = created;
    return created;
}
