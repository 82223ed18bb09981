/*
 * Lists the modulations of one output and lets the user change a depth or delete a row. rows,
 * sourceTexts and destinationTexts run in parallel, with rowCount as their common length;
 * addAssignment and removeAssignment change them together and then have the list read its content
 * again. refreshComponentForCell puts a slider or a delete button in a cell and ties it to the row
 * now shown there. A slider writes straight to its row's node, while a delete goes through
 * removeAssignment to the assigner's onAssignmentRemoved.
 */
#include "views/ModulationAssignerTable.h"

#include "constants/ModuleSystemConstants.h"
#include "constants/StateIds.h"
#include "views/ModulationAssigner.h"

#include "VardelViewResources.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vardel
{
namespace
{
    // Column ids rather than positions; JUCE keeps 0 for no column, so they start at 1.
    enum Columns { sourceColumn = 1, destinationColumn = 2, depthColumn = 3, deleteColumn = 4 };

    /** The delete button of a row; it is told its row on every refresh of the cell. */
    class RowDeleteButton : public juce::DrawableButton
    {
    public:
        RowDeleteButton() : juce::DrawableButton ("Delete", juce::DrawableButton::ImageFitted)
        {
            setComponentID (paramDeleteButtonId);
            const auto load = [] (const char* data, int size) { return juce::Drawable::createFromImageData (data, (size_t) size); };
            const auto normal = load (VardelViewResources::table_close_button_faded_svg, VardelViewResources::table_close_button_faded_svgSize);
            const auto over = load (VardelViewResources::table_close_button_very_faded_svg, VardelViewResources::table_close_button_very_faded_svgSize);
            const auto down = load (VardelViewResources::table_close_button_solid_svg, VardelViewResources::table_close_button_solid_svgSize);
            // setImages takes copies, so the three drawables may go at the end of the constructor.
            setImages (normal.get(), over.get(), down.get());
        }

        int row = -1;
    };
}

//==============================================================================
ModulationAssignerTable::ModDepthSlider::ModDepthSlider (ModulationAssignerTable& table)
    : owner (table)
{
    bipolarLookAndFeel.setColour (juce::Slider::trackColourId, juce::Colours::white);
    setLookAndFeel (&bipolarLookAndFeel);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (-1.0, 1.0, 0.01);
    setValue (0.0, juce::dontSendNotification);
    setDoubleClickReturnValue (true, 0.0);
    setComponentID (paramDepthSliderId);
}

ModulationAssignerTable::ModDepthSlider::~ModDepthSlider()
{
    node.removeListener (this);
    // The look and feel is a member of this slider, so it must be detached before it is destroyed.
    setLookAndFeel (nullptr);
}

// Called at each refresh of the cell, as the list reuses a slider for other rows. The listener
// moves only when the node differs, and a node without a depth shows 0.
void ModulationAssignerTable::ModDepthSlider::setRow (int newRow, int newColumn, const juce::ValueTree& newNode)
{
    row = newRow;
    column = newColumn;

    if (node != newNode)
    {
        node.removeListener (this);
        node = newNode;
        node.addListener (this);
    }

    property = owner.depthId;
    setValue ((double) node[property], juce::sendNotificationAsync);
}

void ModulationAssignerTable::ModDepthSlider::valueChanged()
{
    // Leaves this slider out of the notification, so its own write does not come back through
    // valueTreePropertyChanged; other listeners of the node still hear it.
    if (node.isValid())
        node.setPropertyExcludingListener (this, property, getValue(), nullptr);
}

void ModulationAssignerTable::ModDepthSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    // The value popup is placed in the plugin editor around the slider; where none is found, JUCE
    // opens it as a desktop window.
    setPopupDisplayEnabled (true, true, findParentComponentOfClass<juce::AudioProcessorEditor>(), 2000);
}

void ModulationAssignerTable::ModDepthSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed)
{
    // A listener also hears of child nodes and other properties, hence both tests.
    if (tree == node && changed == property)
        setValue ((double) node[property], juce::sendNotificationAsync);
}

//==============================================================================
ModulationAssignerTable::ModulationAssignerTable (ModulationAssigner& owner, const juce::String& displayName, const juce::String& pageName)
    : juce::Component (displayName), assigner (owner), tabName (pageName)
{
    backButton.setComponentID (modulationBackLevelButtonId);
    backButton.onClick = [this]
    {
        if (auto* tabs = findParentComponentOfClass<juce::TabbedComponent>())
            tabs->setCurrentTabIndex (backPageIndex);
    };
    addAndMakeVisible (backButton);

    titleLabel.setName (displayName);
    titleLabel.setText (displayName, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredRight);
    titleLabel.setFont (titleLabel.getFont().withHeight (18.0f));
    addAndMakeVisible (titleLabel);

    table.setModel (this);
    table.setHeaderHeight (19);
    table.setRowHeight (30);
    table.getViewport()->setSingleStepSizes (20, 30);
    table.getViewport()->setScrollBarThickness (6);

    auto& header = table.getHeader();
    header.addColumn ("Source", sourceColumn, 50, 30, -1, juce::TableHeaderComponent::defaultFlags);
    header.addColumn ("Destination", destinationColumn, 228, 110, -1, juce::TableHeaderComponent::defaultFlags);
    header.addColumn ("Depth", depthColumn, 110, 60, -1, juce::TableHeaderComponent::defaultFlags);
    // Equal limits fix this column at 25 pixels, so stretching the header goes to the other
    // columns.
    header.addColumn ("", deleteColumn, 25, 25, 25, juce::TableHeaderComponent::defaultFlags);
    // Rows keep the order they came in: the sort column only shows.
    header.setSortColumnId (destinationColumn, true);
    // Hidden, yet its texts are kept, because addAssignment and removeAssignment compare them.
    header.setColumnVisible (sourceColumn, false);
    table.setAutoSizeMenuOptionShown (false);
    header.setStretchToFitActive (true);
    addAndMakeVisible (table);
}

ModulationAssignerTable::~ModulationAssignerTable()
{
    table.setModel (nullptr);
}

juce::String ModulationAssignerTable::makeSourceText (const juce::ValueTree& node) const
{
    return node[ids::source].toString() + node[ids::modulatorIndex].toString().substring (0, maxAppendedChars);
}

juce::String ModulationAssignerTable::makeDestinationText (const juce::ValueTree& node) const
{
    return node[ids::destination].toString() + node[ids::param].toString().substring (0, maxAppendedChars);
}

void ModulationAssignerTable::addAssignment (const juce::ValueTree& node)
{
    const auto source = makeSourceText (node);
    const auto destination = makeDestinationText (node);

    // The two lists are searched apart, not row by row. That works because the assigner passes a
    // table only nodes of its own output, so the sources are equal and the destination decides.
    if (sourceTexts.contains (source) && destinationTexts.contains (destination))
        return;

    sourceTexts.add (source);
    destinationTexts.add (destination);
    rows.push_back (node);
    // Counted before updateContent, which asks getNumRows for the new length.
    ++rowCount;
    table.updateContent();
    table.repaint();
}

void ModulationAssignerTable::removeAssignment (const juce::ValueTree& node, int row, bool removeFromState)
{
    if (row < 0 || row >= rowCount)
        return;

    // A row whose texts differ from the node is left alone, so an outdated row number does not
    // remove some other assignment.
    if (sourceTexts[row] != makeSourceText (node) || destinationTexts[row] != makeDestinationText (node))
        return;

    sourceTexts.remove (row);
    destinationTexts.remove (row);
    // Copied out before the erase: the delete button passes a reference into rows as node, and
    // erasing moves the next row into that slot.
    const auto removed = rows[(size_t) row];
    rows.erase (rows.begin() + row);
    --rowCount;
    table.updateContent();
    table.repaint();

    // The row is gone before the owner deletes the node, so the host's removal finds nothing
    // left to remove here and the target's mark follows the remaining rows.
    if (removeFromState && assigner.onAssignmentRemoved)
        assigner.onAssignmentRemoved (removed);
}

//==============================================================================
void ModulationAssignerTable::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (findColourOr (*this, juce::ListBox::backgroundColourId, juce::Colour (0xff29313e)));

    if (selected)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
}

void ModulationAssignerTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // JUCE may ask for rows past the end; the depth and delete cells hold components and have no
    // text.
    if (row < 0 || row >= rowCount || (column != sourceColumn && column != destinationColumn))
        return;

    g.setColour (findColourOr (*this, juce::ListBox::textColourId, juce::Colours::white));
    g.setFont (cellFont);
    g.drawText (column == sourceColumn ? sourceTexts[row] : destinationTexts[row],
                juce::Rectangle<int> (8, 0, width - 4, height), juce::Justification::centredLeft, true);
}

// The list hands over its old cell component and owns what comes back, so existing is either
// returned or deleted on each path.
juce::Component* ModulationAssignerTable::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (row < 0 || row >= rowCount)
    {
        delete existing;
        return nullptr;
    }

    if (column == depthColumn)
    {
        auto* slider = dynamic_cast<ModDepthSlider*> (existing);
        if (slider == nullptr)
        {
            delete existing;
            slider = new ModDepthSlider (*this);
        }

        slider->setRow (row, column, rows[(size_t) row]);
        return slider;
    }

    if (column == deleteColumn)
    {
        auto* button = dynamic_cast<RowDeleteButton*> (existing);
        if (button == nullptr)
        {
            delete existing;
            button = new RowDeleteButton();
        }

        button->row = row;
        // Reads the row at the time of the click, because a refresh can give the button another
        // row.
        button->onClick = [this, button]
        {
            const int shown = button->row;
            if (shown >= 0 && shown < rowCount)
                removeAssignment (rows[(size_t) shown], shown, true);
        };
        return button;
    }

    delete existing;
    return nullptr;
}

//==============================================================================
void ModulationAssignerTable::paint (juce::Graphics& g)
{
    g.setColour (findColourOr (*this, juce::ListBox::outlineColourId, juce::Colour (0xff1f252e)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    // The line fills the last pixel row of the 21-pixel strip that holds the back button and the
    // title.
    g.fillRect (0, 20, getWidth(), 1);
}

void ModulationAssignerTable::resized()
{
    // The limits keep the sizes from going negative. At a width of 300 the back button runs from 8
    // to 68, the title takes the remaining 232 and the list starts at 21.
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin (h, 21);
    const int x = juce::jmin (w, 8);
    backButton.setBounds (x, 0, juce::jmin (w - x, 60), s);
    titleLabel.setBounds (backButton.getRight(), 0, juce::jmax (0, w - backButton.getRight()), s);
    table.setBounds (0, s, w, h - s);
}
}
