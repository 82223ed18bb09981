// Alert boxes, progress bars and table headers of the product look-and-feel.

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "constants/AlertCatalogue.h"
#include "constants/ComponentProperties.h"
#include "ui/lookandfeel/LookAndFeelHelpers.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"
#include "ui/widgets/EmbeddedSvg.h"

using vardel::looks::ownColourOrBlack;

// Builds and paints alert windows, and paints progress bars and table headers. An alert is built
// first: the JUCE V4 window gets its message and justification stored as component properties,
// then a size, then its button row. Painting reads those properties back, because drawAlertBox
// lays out title and message itself and ignores the layout JUCE hands it. Building and painting
// use the same 20 pixel margin and icon column of up to 80 pixels, so a change to one must be
// repeated in the other to keep buttons and text aligned.
juce::AlertWindow* VardelStudio_LookAndFeel::createSizedAlertWindow (const juce::String& title, const juce::String& message,
                                                                      const juce::String& button1, const juce::String& button2,
                                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                                      int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                            associatedComponent);
    window->getProperties().set (vardel::constants::componentProperties().alertMessage, message);
    giveEscapeToCancelButton (*window);

    // Without this the window could resolve to another look-and-feel and be painted by that one
    // instead.
    if (&window->getLookAndFeel() != this)
        window->setLookAndFeel (this);

    const auto size = vardel::constants::getAlertWindowSize (title, associatedComponent);
    window->setSize (size.getWidth(), size.getHeight());
    return window;
}

// Sizing has to come first, since the button row is placed from the window's width and height. The
// result is a raw pointer that the caller takes over.
juce::AlertWindow* VardelStudio_LookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                                const juce::String& button1, const juce::String& button2,
                                                                const juce::String& button3, juce::MessageBoxIconType iconType,
                                                                int numButtons, juce::Component* associatedComponent)
{
    const auto& justification = vardel::constants::componentProperties().alertJustification;
    auto* window = createSizedAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

    // If the associated component lacks the property, a void var is stored; drawAlertBox then
    // finds no int and uses its own default.
    if (associatedComponent != nullptr)
        window->getProperties().set (justification, associatedComponent->getProperties()[justification]);

    const int width = window->getWidth(), height = window->getHeight();
    // Matches the text's left edge in drawAlertBox: a 400 wide window with an icon gives min(360,
    // 80) + 20 = 100, one without gives 20.
    const int x0 = iconType != juce::MessageBoxIconType::NoIcon ? juce::jmin (juce::jmax (0, width - 40), 80) + 20 : 20;
    const auto buttons = getAlertTextButtons (*window);
    const auto widths = getWidthsForTextButtons (*window, buttons);
    const int buttonHeight = getAlertWindowButtonHeight();

    int offset = 0;
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        // The row ends 20 pixels above the window's bottom edge: with height 200 and button height
        // 30, y is 180 - 30 = 150. Button and width share one index, so both lists must keep the
        // same order.
        button->setBounds (x0 + offset, juce::jmax (20, height - 20) - buttonHeight, widths[i], buttonHeight);

        // The button drawing methods choose a style by component ID, so the label text takes part
        // in that choice. An empty label leaves an existing ID alone.
        if (button->getButtonText().isNotEmpty())
            button->setComponentID (button->getButtonText());

        // Leaves 24 pixels between buttons: widths 90 and 110 starting at x0 = 20 give x = 20 and
        // x = 134.
        offset += widths[i] + 24;
    }

    return window;
}

void VardelStudio_LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>&, juce::TextLayout&)
{
    const int width = window.getWidth(), height = window.getHeight();
    const auto background = ownColourOrBlack (*this, juce::AlertWindow::backgroundColourId);

    g.fillAll (background);
    g.setColour (background);
    g.fillRoundedRectangle (window.getLocalBounds().toFloat(), 8.0f);
    g.setColour (ownColourOrBlack (*this, juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (window.getLocalBounds().toFloat(), 8.0f, 1.0f);

    int textWidth = juce::jmax (0, width - 40);
    const int textHeight = juce::jmax (0, height - 40);
    int left = 20;

    const auto iconText = getAlertIconSvg (window, (int) window.getAlertType());
    const bool hasIcon = iconText.isNotEmpty();

    if (hasIcon)
    {
        if (auto icon = vardel::createEmbeddedSvg (iconText))
            icon->draw (g, 1.0f, juce::AffineTransform::translation (20.0f, 64.0f));

        // At width 400 the text has 360 pixels; the icon column takes 80, so text starts at 100,
        // is 280 wide and ends 20 before the right edge. The column is taken even if no drawable
        // could be made from the SVG text.
        const int iconSpace = juce::jmin (textWidth, 80);
        textWidth -= iconSpace;
        left = iconSpace + 20;
    }

    const auto textColour = window.findColour (juce::AlertWindow::textColourId);
    const auto message = window.getProperties()[vardel::constants::componentProperties().alertMessage].toString();

    juce::AttributedString text;
    text.append (window.getName(), getAlertWindowTitleFont(), textColour);
    if (message.isNotEmpty())
        text.append ("\n\n" + message, getAlertWindowMessageFont(), textColour);

    const auto justification = window.getProperties()[vardel::constants::componentProperties().alertJustification];
    // These are JUCE's justification flags: 9 is left plus top (1 + 8), used beside an icon, and
    // 12 is horizontally centred plus top (4 + 8). A stored value counts only if it is an int.
    text.setJustification (justification.isInt() ? juce::Justification ((int) justification)
                                                 : juce::Justification (hasIcon ? 9 : 12));

    juce::TextLayout layout;
    layout.createLayout (text, (float) textWidth);

    // The layout's own vertical placement is undone so that its top is at 0.
    juce::Graphics::ScopedSaveState state (g);
    const float top = layout.getNumLines() > 0 ? layout.getLine (0).getLineBoundsY().getStart() : 0.0f;
    g.addTransform (juce::AffineTransform::translation (0.0f, -top));
    layout.draw (g, juce::Rectangle<int> (left, 20, textWidth, textHeight).toFloat());
}

void VardelStudio_LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                                const juce::String& textToShow)
{
    if (width == height)
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
    else
        drawLinearProgressBar (g, bar, width, height, progress, textToShow);
}

// Draws a pill-shaped track, then either a proportional fill or moving stripes, then the text on
// top.
void VardelStudio_LookAndFeel::drawLinearProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                                      const juce::String& text)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    const float corner = (float) height / 2.0f;

    g.setColour (background);
    g.fillRoundedRectangle (area, corner);

    // A value outside 0 to 1, such as -1, means the progress is unknown and selects the stripes.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (area, corner);
        // At low progress the fill is too narrow for the full corner radius: 0.02 of a 200 by 20
        // bar is 4 pixels wide and would stick out past the track's round end without this clip.
        g.reduceClipRegion (clip);
        g.setColour (foreground);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width * (float) progress, (float) height, corner);
    }
    else if (height > 0 && width > 0)
    {
        // Without a height there is no stripe period: nothing moves and nothing is drawn.
        const int period = 2 * height;
        // The pattern shifts left one pixel per 15 ms; at height 20 the period is 40, so it
        // repeats every 600 ms. The height check above also prevents a modulo by zero here and a
        // loop below that never advances.
        const int offset = (int) ((juce::Time::getMillisecondCounter() / 15) % (juce::uint32) period);

        juce::Path stripes;
        // Each stripe leans, its lower edge lying one height to the left of its upper edge, so
        // stripes starting beyond the right edge are still needed to fill the lower right corner.
        for (int x = -offset; x < width + period; x += period)
            stripes.addQuadrilateral ((float) x, 0.0f, (float) (x + height), 0.0f, (float) x, (float) height, (float) (x - height), (float) height);

        // A bar-sized image of the filled pill serves as the paint for the stripes; its cleared
        // corners are transparent, which gives the stripes the pill's rounded ends.
        juce::Image tile (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics tileGraphics (tile);
            tileGraphics.setColour (foreground);
            tileGraphics.fillRoundedRectangle (area, corner);
        }

        g.setTiledImageFill (tile, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (text.isNotEmpty())
    {
        // A dark copy, slightly larger and shifted by (1, 1.5), goes down first as a shadow, so
        // the white text stands out on a light fill.
        g.setFont (juce::Font ((float) height * 0.94f));
        g.setColour (juce::Colour (0xee000000));
        g.drawText (text, juce::Rectangle<float> (1.0f, 1.5f, (float) width, (float) height), juce::Justification::centred, false);
        g.setFont (juce::Font ((float) height * 0.9f));
        g.setColour (juce::Colour (0xffffffff));
        g.drawText (text, area, juce::Justification::centred, false);
    }
}

void VardelStudio_LookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (ownColourOrBlack (*this, juce::ListBox::backgroundColourId));
    g.setColour (juce::Colour (0x33ffffff));
    g.fillRect (0, header.getHeight() - 1, header.getWidth(), 1);
}

void VardelStudio_LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                                      int, int width, int height, bool, bool, int)
{
    const auto name = columnName.toUpperCase();

    g.setFont (juce::Font (18.0f));
    g.setColour (juce::Colour (0x80ffffff));
    g.drawSingleLineText (name, 8, height - 6, juce::Justification::left);

    // Compared after upper-casing, so the letter case of the column name does not matter. This
    // column alone gets a divider at its right edge.
    if (name == "DESTINATION")
    {
        g.setColour (juce::Colour (0x33ffffff));
        g.fillRect (width - 2, 4, 2, height - 8);
    }
}
