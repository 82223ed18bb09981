/*
 * Lays out settings pages as a stack of sections, each a stack of rows with wrapped text and an
 * optional control. Heights are asked for from the top down for a given width, and resizing then
 * hands out those heights, cutting them short when space runs out. Measuring and painting share
 * one text layout function so that they agree. A changed row asks its pane to redo the layout,
 * because a taller row moves everything below it. Panes, sections and rows hold plain pointers, so
 * the owner must keep the parts alive while they are in use.
 */
#include "settings/SettingsLayout.h"

#include "core/Analytics.h"

#include <cmath>

namespace
{
    constexpr int modifiedSettingsEvent = 11;

    // Built on first call, not during static initialisation.
    const juce::Font& titleFont()       { static const juce::Font font (16.0f); return font; }
    const juce::Font& descriptionFont() { static const juce::Font font (14.0f); return font; }
}

namespace
{
    /** JUCE's layout only wraps at spaces: a text without one gets a line break wherever the
        next character would pass the width. */
    juce::String breakByCharacter (const juce::String& text, const juce::Font& font, float maxWidth)
    {
        juce::String broken;
        juce::String line;

        for (auto character : text)
        {
            const auto next = line + juce::String::charToString (character);
            // The check for an empty line lets a character wider than the limit take a line of its
            // own. With 8 pixel characters and a width of 30, three fit (24) and the fourth (32)
            // starts a new line.
            if (line.isNotEmpty() && font.getStringWidthFloat (next) > maxWidth)
            {
                broken << line << "\n";
                line = juce::String::charToString (character);
            }
            else
            {
                line = next;
            }
        }

        // The last line is still pending here and gets no line break, which would add an empty
        // line to the height.
        return broken + line;
    }
}

juce::TextLayout createSettingsTextLayout (const juce::String& text, const juce::Font& font,
                                           juce::Colour colour, float maxWidth)
{
    // Row widths can turn negative in a narrow window, so the layout gets at least one pixel.
    const auto width = juce::jmax (maxWidth, 1.0f);
    const auto byWord = text.containsChar (' ');

    juce::AttributedString string;
    string.append (byWord ? text : breakByCharacter (text, font, width), font, colour);
    string.setJustification (juce::Justification::left);
    string.setWordWrap (byWord ? juce::AttributedString::byWord : juce::AttributedString::byChar);

    juce::TextLayout layout;
    // The huge height keeps long text from being cut off; callers read the real height from the
    // layout.
    layout.createLayout (string, width, 1.0e7f);
    return layout;
}

int getSettingsTextHeight (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (text.isEmpty())
        return 0;

    // Rounded up so that a fraction of a pixel is not clipped: 33.2 becomes 34.
    return (int) std::ceil (createSettingsTextLayout (text, font, juce::Colours::white, maxWidth).getHeight());
}

int getSettingsButtonWidth (const juce::Button& button)
{
    // Leaves 16 pixels on each side of the text: a label measuring 58.4 gives 58 + 32 = 90.
    return juce::roundToInt (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (button.getButtonText())) + 32;
}

void logModifiedSettings (const juce::String& name, const juce::String& value)
{
    juce::StringPairArray properties;
    properties.set (name, value);
    logAnalyticsEvent (modifiedSettingsEvent, properties);
}

//==============================================================================
SettingsRow::SettingsRow (const juce::String& titleText, const juce::String& descriptionText)
    : title (titleText), description (descriptionText)
{
}

void SettingsRow::setControl (juce::Component* component, int width, int height)
{
    control = component;
    controlWidth = width;
    controlHeight = height;

    if (control != nullptr)
    {
        control->setVisible (true);
        addAndMakeVisible (control);
    }

    // A control narrows the text beside it, which may wrap onto more lines, so the height has to
    // be worked out again.
    refreshLayout();
}

void SettingsRow::setTitle (const juce::String& text)
{
    if (text == title)
        return;

    title = text;
    refreshLayout();
}

void SettingsRow::setDescription (const juce::String& text)
{
    // Unchanged text returns early and spares a layout of the whole pane.
    if (text == description)
        return;

    description = text;
    refreshLayout();
}

void SettingsRow::refreshLayout()
{
    // Inside a pane the other rows may have to move too; a row not yet in one can only place its
    // own control.
    if (auto* pane = findParentComponentOfClass<SettingsPane>())
        pane->updateLayout();
    else
        resized();

    repaint();
}

bool SettingsRow::hasVisibleControl() const
{
    return control != nullptr && control->isVisible();
}

int SettingsRow::getTextWidth (int width) const
{
    // A visible control takes its width plus a 24 pixel gap. At width 500 with no indent and a 36
    // pixel control, 500 - 60 - 32 leaves 408 for text.
    const auto controlBand = hasVisibleControl() ? controlWidth + 24 : 0;
    return width - indent - controlBand - 32;
}

int SettingsRow::getHeightForWidth (int width) const
{
    const auto textWidth = (float) getTextWidth (width);
    auto textHeight = getSettingsTextHeight (title, titleFont(), textWidth);

    if (description.isNotEmpty())
        textHeight += getSettingsTextHeight (description, descriptionFont(), textWidth) + 2;

    // The taller of text and control decides, plus 28 pixels of padding. A 19 pixel title and 17
    // pixel description make 19 + 17 + 2 = 38, so with a 32 pixel control the row is 66 high.
    return juce::jmax (textHeight, hasVisibleControl() ? controlHeight : 0) + 28;
}

void SettingsRow::paint (juce::Graphics& g)
{
    const auto textWidth = (float) getTextWidth (getWidth());
    const auto x = (float) (indent + 16);
    const auto titleHeight = (float) getSettingsTextHeight (title, titleFont(), textWidth);
    const auto descriptionHeight = (float) getSettingsTextHeight (description, descriptionFont(), textWidth);
    const auto gap = description.isNotEmpty() ? 2.0f : 0.0f;
    const auto total = titleHeight + gap + descriptionHeight;
    // Centres the text block: 38 pixels of text in a 66 pixel row start at 14, half of the padding
    // added in getHeightForWidth.
    const auto y0 = ((float) getHeight() - total) / 2.0f;

    if (title.isNotEmpty())
        createSettingsTextLayout (title, titleFont(), juce::Colour (0xffffffff), textWidth)
            .draw (g, { x, y0, textWidth, juce::jmin (total, titleHeight) });

    if (description.isNotEmpty())
    {
        const auto top = y0 + titleHeight + juce::jmin (total - titleHeight, gap);
        createSettingsTextLayout (description, descriptionFont(), juce::Colour (0xb3ffffff), textWidth)
            .draw (g, { x, top, textWidth, y0 + total - top });
    }
}

void SettingsRow::resized()
{
    if (control == nullptr)
        return;

    const auto available = juce::jmax (getWidth() - 32, 0);
    const auto narrowest = juce::jmin (available, controlWidth);
    const auto height = getHeight();
    const auto y = height <= 0 ? -controlHeight / 2 : (height - controlHeight) / 2;
    // Puts the control's right edge 16 pixels from the row's: at width 500 a 36 pixel control
    // starts at 468 + 16 - 36 = 448 and ends at 484. When the row is too narrow the control keeps
    // its size and is centred on the space left: at width 52 it starts at 8.
    control->setBounds (available + 16 + (narrowest - controlWidth) / 2 - narrowest, y, controlWidth, controlHeight);
}

//==============================================================================
SettingsSection::SettingsSection (const juce::String& titleText) : title (titleText) {}

void SettingsSection::addRow (SettingsRow& row)
{
    // Rows are stacked in the order they are added, and the section does not own them.
    rows.push_back (&row);
    row.setVisible (true);
    addAndMakeVisible (row);
}

void SettingsSection::clearRows()
{
    // Detaches the rows without deleting them, so their owner can add them again.
    for (auto* row : rows)
        removeChildComponent (row);

    rows.clear();
}

int SettingsSection::getHeightForWidth (int width) const
{
    auto height = getTitleBand();

    for (const auto* row : rows)
        if (row->isVisible())
            height += row->getHeightForWidth (width);

    return height;
}

void SettingsSection::paint (juce::Graphics& g)
{
    const auto band = getTitleBand();
    const auto width = getWidth();
    const auto height = getHeight();

    if (title.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffbdc0c3));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (title, 0, 0, width, juce::jmin (height, 20), juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, band, width, juce::jmax (height - band, 0)).toFloat(), 8.0f);

    const auto line = juce::Colours::white.withAlpha ((juce::uint8) 20);
    g.setColour (line);
    // The half pixel inset centres the one pixel outline on whole pixels, so it stays sharp and
    // inside the bounds.
    g.drawRoundedRectangle (0.5f, (float) band + 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - band - 1, 0), 8.0f, 1.0f);

    // Follows visible rows, not list positions, so hiding the top row leaves no divider at the top
    // of the card.
    bool first = true;
    for (const auto* row : rows)
    {
        if (! row->isVisible())
            continue;

        if (! first)
            g.fillRect (row->getX() + 16, row->getY(), juce::jmax (juce::jmax (row->getWidth() - 16, 0) - 16, 0), 1);

        first = false;
    }
}

void SettingsSection::resized()
{
    const auto width = getWidth();
    auto y = getTitleBand();
    auto rest = juce::jmax (getHeight() - y, 0);

    for (auto* row : rows)
    {
        if (! row->isVisible())
            continue;

        // A row gets no more than what is left: with 50 pixels remaining, a row wanting 66 gets 50
        // and those after it get 0.
        const auto h = juce::jmin (row->getHeightForWidth (width), rest);
        row->setBounds (0, y, width, h);
        y += h;
        rest -= h;
    }
}

//==============================================================================
void SettingsPane::addSection (SettingsSection& section)
{
    sections.push_back (&section);
    section.setVisible (true);
    addAndMakeVisible (section);
}

void SettingsPane::updateLayout()
{
    if (getWidth() > 0)
    {
        const auto height = getHeightForWidth (getWidth());

        // A new height makes setBounds call resized. With the same height it would not, yet rows
        // may have changed inside, so resized is called directly.
        if (height != getHeight())
            setBounds (getX(), getY(), getWidth(), height);
        else
            resized();
    }
    else
    {
        resized();
    }

    repaint();
}

int SettingsPane::getHeightForWidth (int width) const
{
    const auto sectionWidth = getSectionWidth (width);
    // The 40 pixels are 8 above the first section and 32 below the last. Sections of 100 and 150
    // give 40 + 100 + 28 + 150 = 318.
    auto height = 40;
    bool first = true;

    for (const auto* section : sections)
    {
        if (! section->isVisible())
            continue;

        if (! first)
            height += 28;

        height += section->getHeightForWidth (sectionWidth);
        first = false;
    }

    return height;
}

void SettingsPane::resized()
{
    const auto sectionWidth = getSectionWidth (getWidth());
    auto rest = juce::jmax (getHeight() - 8, 0);
    auto y = 8;

    for (auto* section : sections)
    {
        if (! section->isVisible())
            continue;

        const auto h = juce::jmin (section->getHeightForWidth (sectionWidth), rest);
        section->setBounds (32, y, sectionWidth, h);
        const auto gap = juce::jmin (rest - h, 28);
        y += h + gap;
        rest -= h + gap;
        // setBounds does nothing when the section's bounds are the same, but its rows may have
        // swapped heights or visibility, so they are placed again regardless.
        section->resized();
    }
}

//==============================================================================
SettingsViewport::SettingsViewport (SettingsComponent& pageToShow) : page (pageToShow)
{
    setName ({});
    setLookAndFeel (&scrollLookAndFeel);
    setScrollBarThickness (scrollLookAndFeel.getDefaultScrollbarWidth());
    // False means the viewport does not own the page and will not delete it.
    setViewedComponent (&page, false);
}

SettingsViewport::~SettingsViewport()
{
    // Lets go of the page and the look-and-feel before the members and base class are destroyed.
    setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

void SettingsViewport::resized()
{
    juce::Viewport::resized();

    // The scrollbar's width is set aside even when no bar shows, so text does not wrap differently
    // once one appears.
    const auto width = getWidth() - scrollLookAndFeel.getDefaultScrollbarWidth();
    // The position is kept so that resizing does not reset the scrolling.
    page.setBounds (page.getX(), page.getY(), width, page.getHeightForWidth (width));
}

void SettingsViewport::visibilityChanged()
{
    // Passes visibility on, so the page's own flag changes along with the viewport's.
    page.setVisible (isVisible());
}
