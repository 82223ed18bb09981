/*
 * Builds a scrolling list of rows from the records and keeps mute, solo and selection consistent
 * across them. Each row's toggles share a Value with the record, so a toggle changed here, by
 * click or by code, changes the record as well. A click on mute or solo first passes the row's own
 * listener, then reaches muteClicked or soloClicked, which settle the toggles before they call the
 * owner's callback. Names of muted rows are disabled, so every change of mute has to update the
 * name button too.
 */
#include "ui/widgets/SampleBrowser.h"

#include "core/TextUtilities.h"

namespace vardel
{
void SampleBrowser::ButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto id = button.getComponentID();
    // Strength of the text before the button's state is looked at: a row marked "Cued" by
    // SampleItem::setSelected gets 1.0, other names 0.5.
    float factor = id.contains ("Icon") ? 0.1f : (bool) button.getProperties()["Cued"] ? 1.0f : 0.5f;

    const bool disabled = ! button.isEnabled()
                       || (button.getParentComponent() != nullptr && ! button.getParentComponent()->isEnabled());

    // These states override the value above, in this order. Hovering therefore dims a cued name
    // from 1.0 to 0.7, and a disabled one stays at 0.1 even under the mouse.
    if (disabled)
        factor = 0.1f;
    else if (shouldDrawButtonAsDown)
        factor = 1.0f;
    else if (shouldDrawButtonAsHighlighted)
        factor = 0.7f;

    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    // Scales the colour's own alpha: 200 at factor 0.5 gives 100. The cast to uint8 selects the
    // withAlpha overload that takes 0 to 255 rather than 0 to 1.
    const auto alpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor));

    const juce::Font font ((float) button.getHeight(), juce::Font::plain);
    g.setColour (colour.withAlpha (alpha));
    g.setFont (font);
    g.drawFittedText (truncateTextToWidth (font, button.getButtonText(), button.getWidth()), button.getLocalBounds(),
                      id == "SampleSelectButton" ? juce::Justification::centredLeft : juce::Justification::centred, 1, 1.0f);
}

SampleBrowser::SampleBrowser (int w, int h, int rowHeightToUse, juce::OwnedArray<Sample>& records)
    : juce::PopupMenu::CustomComponent (false), width (w), height (h), rowHeight (rowHeightToUse)
{
    samples.swapWith (records);

    for (auto* record : samples)
    {
        auto* row = rows.add (new SampleItem (record->name));
        // From here on the button and the record share one value, so the row starts in the stored
        // state.
        row->muteButton.getToggleStateValue().referTo (record->mute);
        row->soloButton.getToggleStateValue().referTo (record->solo);
        row->nameButton.setEnabled (! (bool) record->mute.getValue());

        // The handlers use this index as a row position, so each record's index must equal its
        // place in the array.
        const int index = record->index;
        row->soloButton.onClick = [this, index, row] { soloClicked (index, *row); };
        row->muteButton.onClick = [this, index, row] { muteClicked (index, *row); };
        row->nameButton.onClick = [this, index] { if (onSampleClicked) onSampleClicked (index); };
        row->removeButton.onClick = [this, index] { removeClicked (index); };

        // Set on the row and inherited by its name button. The mute and solo buttons have a look
        // of their own, which takes precedence.
        row->setLookAndFeel (&buttonLookAndFeel);
        content.addAndMakeVisible (row);
    }

    addAndMakeVisible (viewport);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setComponentID ("SamplerBrowserVertical");
    // The false leaves ownership with this class, because content is a plain member that the
    // viewport must not delete.
    viewport.setViewedComponent (&content, false);
}

SampleBrowser::~SampleBrowser()
{
    // buttonLookAndFeel is declared last and so is destroyed first; the rows must let go of it
    // before that.
    for (auto* row : rows)
        row->setLookAndFeel (nullptr);

    viewport.setViewedComponent (nullptr, false);
    rows.clear();
    samples.clear();
}

void SampleBrowser::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = width;
    idealHeight = height;
}

void SampleBrowser::resized()
{
    viewport.setBounds (0, 0, width, height);
    // The content leaves 7 pixels for the scroll bar and is as tall as all rows together: 10
    // records at a row height of 40 make 400, which scrolls once it exceeds the menu's height.
    content.setBounds (0, 0, width - scrollBarThickness, samples.size() * rowHeight);

    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, i * rowHeight, width - scrollBarThickness, rowHeight);
}

void SampleBrowser::selectSample (int index)
{
    if (! juce::isPositiveAndBelow (index, rows.size()))
        return;

    for (auto* row : rows)
        row->setSelected (false);

    rows[index]->setSelected (true);
}

// Soloing a row mutes all the others and clears their solo; switching solo off unmutes every row,
// including those muted by hand before. With three rows, solo on row 1 gives mutes of on, off, on.
// Only the clicked row is reported, as the others change through their shared values without a
// notification.
void SampleBrowser::soloClicked (int index, SampleItem& clickedRow)
{
    const bool soloed = clickedRow.soloButton.getToggleState();

    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i];
        row->muteButton.setToggleState (soloed && i != index, juce::dontSendNotification);
        row->nameButton.setEnabled (! (bool) row->muteButton.getToggleStateValue().getValue());

        if (soloed && i != index)
            row->soloButton.setToggleState (false, juce::dontSendNotification);
    }

    if (onSoloChanged)
        onSoloChanged (index, soloed);

    // Switching solo off leaves the selection where it was.
    if (soloed)
        selectSample (index);
}

void SampleBrowser::muteClicked (int index, SampleItem& clickedRow)
{
    // The clicked toggle has already flipped here. If two of three rows are muted and the third is
    // clicked, all three read as muted, so the third is turned back and the callback reports
    // false.
    const bool allMuted = std::all_of (rows.begin(), rows.end(), [] (SampleItem* row)
                                       { return (bool) row->muteButton.getToggleStateValue().getValue(); });

    // At least one row stays unmuted.
    if (allMuted)
        clickedRow.muteButton.setToggleState (false, juce::dontSendNotification);

    clickedRow.nameButton.setEnabled (! clickedRow.muteButton.getToggleState());

    if (onMuteChanged)
        onMuteChanged (index, clickedRow.muteButton.getToggleState());
}

void SampleBrowser::removeClicked (int index)
{
    if (onRemoveClicked)
        onRemoveClicked (index);

    // The remaining rows keep their places and indexes; the panels close the menu right after.
    if (juce::isPositiveAndBelow (index, samples.size()))
        samples.remove (index);
    if (juce::isPositiveAndBelow (index, rows.size()))
        rows.remove (index);
}
}
