/*
 * Paints the widgets of the product look-and-feel into one picture per theme, writes it out as a
 * snapshot and probes a few pixels. Gallery holds the widgets at fixed positions and passes its
 * look-and-feel down to them; Painter stands in where a drawing routine is called directly, as for
 * menus, tick boxes and progress bars. Alerts are rendered on their own and pasted below the
 * widgets. The remaining tests skip the gallery and call progress bar and table header drawing on
 * small transparent images, where alpha shows what was painted.
 */
#include "constants/AlertCatalogue.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

#include <gtest/gtest.h>

namespace
{
/** Paints one look-and-feel routine that has no component of its own in the gallery. */
class Painter : public juce::Component
{
public:
    // The function receives the Painter itself, so a lambda without captures can still reach its
    // size and look-and-feel.
    explicit Painter (std::function<void (juce::Graphics&, Painter&)> paintFunction) : paintWith (std::move (paintFunction)) {}
    void paint (juce::Graphics& g) override { paintWith (g, *this); }

private:
    std::function<void (juce::Graphics&, Painter&)> paintWith;
};

// The look-and-feel is inherited from the parent, so this works for children of a Gallery. With
// any other look-and-feel the reference cast throws std::bad_cast.
VardelStudio_LookAndFeel& productLookAndFeelOf (juce::Component& c)
{
    return dynamic_cast<VardelStudio_LookAndFeel&> (c.getLookAndFeel());
}

/** Every widget look of the product look-and-feel, one of each. */
class Gallery : public juce::Component
{
public:
    explicit Gallery (VardelStudio_LookAndFeel& lookAndFeel)
    {
        // Set on the parent only; children without a look-and-feel of their own inherit it.
        setLookAndFeel (&lookAndFeel);
        // The widgets end at y = 320. That leaves room for two 440 x 172 alerts at y = 340,
        // reaching x = 910 and y = 512, and a bare bottom right corner for the background probe.
        setSize (920, 720);

        place (plain, 10, 10, 110, 28);
        place (install, 130, 10, 110, 28);
        // Component IDs such as this one select a special look, so changing an ID here changes
        // what is painted.
        install.setComponentID ("InstallButton");
        place (masterFx, 250, 10, 110, 28);
        masterFx.setComponentID ("MasterFXFilterButton");
        place (disabled, 370, 10, 110, 28);
        disabled.setEnabled (false);
        // Full white makes the fading of a disabled button readable as plain alpha in the pixel
        // probe.
        disabled.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        place (toggledButton, 490, 10, 110, 28);
        toggledButton.setToggleState (true, juce::dontSendNotification);

        place (toggleOn, 10, 50, 110, 20);
        toggleOn.setToggleState (true, juce::dontSendNotification);
        place (toggleOff, 130, 50, 110, 20);
        place (roundRobin, 250, 50, 90, 20);
        roundRobin.setComponentID ("RoundRobin");
        roundRobin.setToggleState (true, juce::dontSendNotification);
        place (tickBoxes, 350, 46, 80, 28);

        place (tabs, 10, 84, 420, 32);
        // The index -1 appends each tab, keeping the order of the list; index 1 below is then
        // "RND".
        for (const auto* name : { "MAIN", "RND", "AMP ENV" })
            tabs.addTab (name, juce::Colours::transparentBlack, -1);
        tabs.setCurrentTabIndex (1);

        for (auto* box : { &standardBox, &compactBox, &iconLeftBox })
        {
            // Item IDs start at 1 because a combo box uses 0 for no selection. Selecting ID 1
            // shows "Granular".
            box->addItemList ({ "Granular", "Sampler", "Vehicle" }, 1);
            box->setSelectedId (1, juce::dontSendNotification);
        }
        place (standardBox, 10, 130, 160, 28);
        place (compactBox, 180, 134, 100, 20);
        compactBox.setComponentID ("Trigger");
        // Looks are also chosen by properties. standardBox is left without them, and the corner
        // probe in the first test relies on that.
        iconLeftBox.getProperties().set ("ComboBoxIconPosition", 1);
        iconLeftBox.getProperties().set ("RoundedCornerID", 6);
        place (iconLeftBox, 290, 130, 160, 28);

        place (menu, 470, 50, 210, 150);

        for (auto* knob : { &standardKnob, &effectsKnob })
        {
            knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // A slider ranges from 0 to 10 by default, so 6.5 stands at 65 percent, the same
            // position arcKnob draws with 0.65.
            knob->setValue (6.5);
        }
        place (standardKnob, 10, 170, 64, 64);
        place (effectsKnob, 90, 170, 86, 96);
        effectsKnob.setComponentID ("MasterFXIntensitySlider");
        place (arcKnob, 190, 170, 60, 60);

        // Here the ID is on the parent and the slider inside has none, unlike the other linear
        // sliders' own IDs or lack of a special parent.
        pan.setComponentID ("Pan");
        place (pan, 270, 180, 160, 20);
        pan.addAndMakeVisible (panSlider);
        // Needs pan to have its bounds already; before place the slider would get an empty area.
        panSlider.setBounds (pan.getLocalBounds());
        for (auto* slider : { &panSlider, &levelSlider, &randomSlider })
        {
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider->setValue (7.0);
        }
        place (levelSlider, 270, 210, 160, 20);
        levelSlider.setComponentID ("SamplerLevel");
        place (randomSlider, 270, 240, 160, 20);
        randomSlider.setComponentID ("LevelRND");

        for (auto* bar : { &browserBar, &zoomBar, &plainBar })
        {
            bar->setAutoHide (false);
            // Set the limits before the current range, which is constrained to them. The second
            // value below is a length: the thumb covers 20 to 50, or 30 percent of the track.
            bar->setRangeLimits (0.0, 100.0);
            bar->setCurrentRange (20.0, 30.0);
        }
        place (browserBar, 700, 50, 12, 200);
        browserBar.setComponentID ("SamplerBrowserVertical");
        place (zoomBar, 720, 50, 180, 10);
        zoomBar.setComponentID ("Zoom");
        place (plainBar, 720, 70, 180, 10);

        place (progress, 10, 280, 520, 40);
        place (header, 550, 280, 360, 28);
        header.addColumn ("Source", 1, 180);
        header.addColumn ("Destination", 2, 180);
    }

    ~Gallery() override
    {
        // Lets go of the look-and-feel, which belongs to the test and not to the gallery.
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        // Fills the picture completely, so translucent widgets blend with the theme's background
        // in the gallery snapshot, whereas a snapshot of a single widget keeps its alpha.
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }

    juce::TextButton plain { "Plain" }, install { "Install" }, masterFx { "Filter" }, disabled { "Disabled" }, toggledButton { "Toggled" };
    juce::ToggleButton toggleOn { "Toggle on" }, toggleOff { "Toggle off" }, roundRobin { "RR" };
    Painter tickBoxes { [] (juce::Graphics& g, Painter& p)
    {
        auto& laf = productLookAndFeelOf (p);
        // The first box is ticked and the second is not; both are enabled. The second ends at 42 +
        // 36 = 78, within the Painter's 80.
        laf.drawTickBox (g, p, 0.0f, 0.0f, 36.0f, 28.0f, true, true, false, false);
        laf.drawTickBox (g, p, 42.0f, 0.0f, 36.0f, 28.0f, false, true, false, false);
    } };
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::ComboBox standardBox, compactBox, iconLeftBox;
    Painter menu { [] (juce::Graphics& g, Painter& p)
    {
        auto& laf = productLookAndFeelOf (p);
        laf.drawPopupMenuBackground (g, p.getWidth(), p.getHeight());

        juce::PopupMenu::Item normal ("Normal"), highlighted ("Highlighted"), ticked ("Ticked"), disabledItem ("Disabled"), separator;
        ticked.isTicked = true;
        disabledItem.isEnabled = false;
        separator.isSeparator = true;
        // The order matters: highlighting is not a state of the item but an argument of the draw
        // call, given below to index 1.
        const juce::PopupMenu::Item* rows[] = { &normal, &highlighted, &ticked, &disabledItem, &separator };

        // Each row draws in its own item component, as a menu window does.
        for (int i = 0; i < 5; ++i)
        {
            // setOrigin adds to the current origin, so each row must restore it. The rows start at
            // y = 6, 32, 58, 84 and 110, and the last ends at 134 of 150.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (4, 6 + 26 * i);
            laf.drawPopupMenuItemWithOptions (g, { 0, 0, p.getWidth() - 8, 24 }, i == 1, *rows[i], {});
        }
    } };
    juce::Slider standardKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox }, effectsKnob;
    Painter arcKnob { [this] (juce::Graphics& g, Painter& p)
    {
        // standardKnob only fills the slider parameter; the position drawn is the 0.65 given here.
        productLookAndFeelOf (p).drawCompactArcKnob (g, 0, 0, p.getWidth(), p.getHeight(), 0.65f, standardKnob);
    } };
    juce::Component pan;
    juce::Slider panSlider, levelSlider, randomSlider;
    juce::ScrollBar browserBar { true }, zoomBar { false }, plainBar { false };
    Painter progress { [] (juce::Graphics& g, Painter& p)
    {
        auto& laf = productLookAndFeelOf (p);
        // The bar keeps a reference to value, so value is declared before it. The bar is never
        // shown; it supplies colours and size to the draw calls.
        double value = 0.5;
        juce::ProgressBar bar (value);
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff37c9db));
        bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0x33ffffff));

        const auto drawAt = [&] (int x, int width, int height, double amount, const juce::String& text)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, 0);
            // Clipping keeps each sample inside its own cell, so one bar cannot paint over its
            // neighbour.
            g.reduceClipRegion (0, 0, width, height);
            bar.setSize (width, height);
            laf.drawProgressBar (g, bar, width, height, amount, text);
        };
        // Equal sides select the circular form and a negative amount means progress of unknown
        // length. The last sample has height 0 to cover the degenerate size; it ends at 500 + 20,
        // the Painter's full width.
        drawAt (0, 30, 30, 0.5, {});
        drawAt (40, 30, 30, -1.0, {});
        drawAt (80, 200, 20, 0.5, "50%");
        drawAt (290, 200, 20, -1.0, {});
        drawAt (500, 20, 0, -1.0, {});
    } };
    juce::TableHeaderComponent header;

private:
    // Adds the child without taking ownership; the widgets are members of the gallery.
    void place (juce::Component& c, int x, int y, int w, int h)
    {
        addAndMakeVisible (c);
        c.setBounds (x, y, w, h);
    }
};

// Renders without a window on screen. Probe coordinates are relative to the component passed, not
// to the gallery.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true);
}

/** An alert window of the alert look-and-feel, laid out but never shown. */
std::unique_ptr<juce::AlertWindow> makeAlert (VardelStudioAlertWindow::LAF& laf, const vardel::constants::AlertInfo& info, juce::Component& associated)
{
    // createAlertOptions also writes properties to associated, which createAlertWindow reads, so
    // the two calls must stay in this order and share the component.
    const auto options = vardel::constants::createAlertOptions (info, &associated);
    return std::unique_ptr<juce::AlertWindow> (laf.createAlertWindow (options.getTitle(), options.getMessage(),
                                                                      options.getButtonText (0), options.getButtonText (1),
                                                                      options.getButtonText (2), options.getIconType(),
                                                                      options.getNumButtons(), &associated));
}

const char* const customIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60"><rect x="10" y="10" width="40" height="40" fill="#37C9DB"/></svg>)";
}

TEST (LookAndFeelGallery, OneGalleryPerThemeWithItsPixelProbes)
{
    for (const auto& theme : getThemes())
    {
        SCOPED_TRACE (theme.key.toStdString());
        VardelStudio_LookAndFeel laf;
        laf.setTheme (theme.colours);
        Gallery gallery (laf);

        // The widgets are rendered first; the alerts are then drawn into this same image.
        auto image = snapshotOf (gallery);

        // Two alert boxes below the widgets: a built-in warning icon and a custom icon.
        VardelStudioAlertWindow::LAF alertLaf;
        alertLaf.setTheme (theme.colours);
        juce::Component associated;
        vardel::constants::AlertInfo warning { "Sample Removal", "Remove the selected samples from this engine?", 440, 172, { 6, 0 }, 2, nullptr, 0 };
        vardel::constants::AlertInfo custom { "Custom Icon", "An alert with an icon of its own.", 440, 172, { 11 }, 0, customIcon,
                                              (int) std::strlen (customIcon) };
        {
            // The block ends g before the image is written and probed, so its drawing is complete
            // by then.
            juce::Graphics g (image);
            int x = 10;
            for (const auto* info : { &warning, &custom })
            {
                auto alert = makeAlert (alertLaf, *info, associated);
                g.drawImageAt (snapshotOf (*alert), x, 340);
                // 440 pixels of alert plus a gap of 20 put the second one at x = 470.
                x += 460;
            }
        }

        // The theme's key is part of the name, so the themes do not overwrite each other's
        // picture.
        const auto file = vardel::test::writeSnapshot (image, "lookandfeel-gallery-" + theme.key);
        EXPECT_TRUE (file.existsAsFile());

        const auto background = laf.findColour (juce::ResizableWindow::backgroundColourId);
        EXPECT_EQ (image.getPixelAt (900, 700), background);

        // "InstallButton" is filled blue whatever the theme.
        EXPECT_EQ (snapshotOf (gallery.install).getPixelAt (6, 14).getARGB(), 0xff376cf5u);

        // A disabled button keeps only 0x33 of its colour.
        EXPECT_EQ (snapshotOf (gallery.disabled).getPixelAt (6, 14).getAlpha(), 0x33);

        // A combo box without "RoundedCornerID" has square top corners, rounded bottom ones.
        const auto box = snapshotOf (gallery.standardBox);
        EXPECT_EQ (box.getPixelAt (0, 0).getAlpha(), 0x80);
        EXPECT_LT (box.getPixelAt (0, box.getHeight() - 1).getAlpha(), 0x40);

        // The button was created with the caption "RR" and nothing in the gallery changes it, so
        // the look-and-feel has replaced the text by now.
        EXPECT_EQ (gallery.roundRobin.getButtonText(), "Robin");
    }
}

TEST (LookAndFeelGallery, SquareProgressBarsAreCircularOthersLinear)
{
    VardelStudio_LookAndFeel laf;
    double value = 0.5;
    juce::ProgressBar bar (value);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);

    const auto draw = [&] (int width, int height, double progress)
    {
        // An image needs at least one pixel each way, so a bar of height 0 is still drawn to a 1
        // pixel high image that can be probed.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        bar.setSize (width, height);
        laf.drawProgressBar (g, bar, width, height, progress, {});
        return image;
    };

    // One pixel of extra width makes the bar linear. Half of 31 is 15.5, so x = 10 is filled and x
    // = 25 is not.
    EXPECT_EQ (draw (31, 30, 0.5).getPixelAt (10, 15), juce::Colours::red) << "linear: filled up to half";
    EXPECT_EQ (draw (31, 30, 0.5).getPixelAt (25, 15).getAlpha(), 0);
    const auto circular = draw (30, 30, 0.5);
    EXPECT_EQ (circular.getPixelAt (10, 15).getAlpha(), 0) << "circular: a ring, empty inside";
    // JUCE's circular bar is a turning arc: somewhere on its ring, never at its centre.
    int ringPixels = 0;
    // Counts painted pixels over the whole image because the arc's position changes with time and
    // no fixed point on the ring can be relied on.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ringPixels += circular.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (ringPixels, 20);
    EXPECT_EQ (circular.getPixelAt (15, 15).getAlpha(), 0);

    // A negative progress gives stripes. Along the middle row between 61 and 139 of 200 pixels
    // must be painted, which rules out both an empty and a filled bar.
    const auto stripes = draw (200, 20, -1.0);
    int painted = 0;
    for (int x = 0; x < 200; ++x)
        painted += stripes.getPixelAt (x, 10).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (painted, 60);
    EXPECT_LT (painted, 140) << "stripes, not a fill";
    // Progress above 1 must still draw something. Adding the alpha of two points lets the test
    // pass when just one of them is painted.
    EXPECT_GT (draw (200, 20, 1.5).getPixelAt (0, 10).getAlpha() + draw (200, 20, 1.5).getPixelAt (20, 10).getAlpha(), 0);

    const auto flat = draw (20, 0, -1.0);
    EXPECT_EQ (flat.getPixelAt (0, 0).getAlpha(), 0) << "a bar of height 0 draws nothing";
}

TEST (LookAndFeelGallery, TableHeadersUpperCaseAndDivideTheDestinationColumn)
{
    VardelStudio_LookAndFeel laf;
    juce::TableHeaderComponent header;
    const auto column = [&] (const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 120, 28, true);
        juce::Graphics g (image);
        // The header has no columns and only fills its parameter; name, ID and size come from the
        // arguments.
        laf.drawTableHeaderColumn (g, header, name, 1, 120, 28, false, false, 0);
        return image;
    };

    // The divider is the last pixel column, x = 119 of 120, in white at 20 percent. The name is
    // given in lower case and must still be recognised.
    EXPECT_EQ (column ("destination").getPixelAt (119, 14).getARGB(), 0x33ffffffu);
    EXPECT_EQ (column ("Source").getPixelAt (119, 14).getAlpha(), 0);
}
