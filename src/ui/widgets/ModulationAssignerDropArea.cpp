/*
 * Lays out modulation targets in rows and builds titled groups of them. A group is itself a
 * component that holds an inner drop area, so the same row layout serves both levels: the outer
 * area places single targets and groups, and each group's resized gives its inner area the space
 * under the title. Lookups by ID try the single targets first. Adding or removing does not lay
 * anything out again; the caller has to trigger resized.
 */
#include "ui/widgets/ModulationAssignerDropArea.h"

#include "ui/widgets/FlexRow.h"

#include <vector>

namespace vardel
{
ModulationAssignerDropArea::ModulationAssignerDropArea() = default;

// Defined here, where MultiDropComponent is a complete type, because destroying the owned array
// deletes its groups.
ModulationAssignerDropArea::~ModulationAssignerDropArea() = default;

DropComponent* ModulationAssignerDropArea::addDropComponent (DropComponent* dropComponent)
{
    dropComponents.add (dropComponent);
    addAndMakeVisible (dropComponent);
    // Replaces the ID that DropComponent's constructor set from the name, so targets are told
    // apart by targetId, not by component ID.
    dropComponent->setComponentID ("SharedModeAssignPanel");
    return dropComponent;
}

DropComponent* ModulationAssignerDropArea::getDropComponent (const juce::String& id, int index) const
{
    // A single target matches by ID alone; index matters only for groups.
    for (auto* target : dropComponents)
        if (target->targetId == id)
            return target;

    for (auto* group : multiDropComponents)
    {
        if (group->groupId != id)
            continue;

        const auto& targets = group->area.dropComponents;

        if (targets.size() < index)
            continue;

        // The index counts from 0, while the names the group gives its targets count from 1: index
        // 0 is the target whose name ends in 1.
        return index >= 0 && index < targets.size() ? targets[index] : nullptr;
    }

    return nullptr;
}

void ModulationAssignerDropArea::removeDropComponent (const juce::String& id)
{
    for (int i = 0; i < dropComponents.size(); ++i)
    {
        if (dropComponents[i]->targetId == id)
        {
            // Deletes the target, so pointers handed out for it are no longer valid. The loop
            // stops here because the later entries have moved down.
            dropComponents.remove (i);
            break;
        }
    }

    for (int i = 0; i < multiDropComponents.size(); ++i)
    {
        if (multiDropComponents[i]->groupId == id)
        {
            multiDropComponents.remove (i);
            break;
        }
    }
}

void ModulationAssignerDropArea::resized()
{
    std::vector<juce::FlexBox> rows;
    const auto addToRows = [this, &rows] (juce::Component& component)
    {
        // Starts a new row when the last one is full: seven components at three per row make rows
        // of 3, 3 and 1, and the single one in the last row takes the full width.
        if (rows.empty() || rows.back().items.size() >= itemsPerRow)
            rows.push_back (makeWrappingRow (juce::FlexBox::JustifyContent::flexStart));

        rows.back().items.add (makeEqualItem (component, itemMargin));
    };

    for (auto* target : dropComponents)
        addToRows (*target);
    for (auto* group : multiDropComponents)
        addToRows (*group);

    if (rows.empty())
        return;

    // Whole pixels only: a height of 100 over three rows gives 33 each and leaves one pixel unused
    // at the bottom. The check above keeps the divisor from being 0.
    const int rowHeight = getHeight() / (int) rows.size();

    // The items of a lone row are stacked one above the other, so a group of two shows its targets
    // vertically.
    if (stackSingleRow && rows.size() == 1)
        rows.front().flexDirection = juce::FlexBox::Direction::column;

    int y = 0, remaining = getHeight();

    for (auto& row : rows)
    {
        const int height = juce::jmin (remaining, rowHeight);
        row.performLayout (juce::Rectangle<int> (0, y, getWidth(), height));
        y += height;
        remaining -= height;
    }
}

//==============================================================================
MultiDropComponent::MultiDropComponent (const juce::String& name, const juce::String& id, int numTargets)
    : groupId (id)
{
    setComponentID (name);

    addAndMakeVisible (titleLabel);
    titleLabel.setText (name, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setAlpha (0.5f);

    area.itemsPerRow = 2;
    area.itemMargin = 1.0f;
    area.resized();
    area.stackSingleRow = true;
    addAndMakeVisible (area);

    for (int i = 1; i <= numTargets; ++i)
    {
        auto* target = new DropComponent (name + " " + juce::String (i), groupId);

        // Rounds only the outer corners of a block. Four targets, two per row, get shapes 0 to 3,
        // one corner each; two stacked targets get 4 and 5, the top and bottom pair. Multiples of
        // four are tested first because they are even too. Odd counts keep the default shape.
        if (numTargets % 4 == 0)
        {
            target->shape = (i - 1) % 4;
            target->cornerSize = 4.0f;
        }
        else if (numTargets % 2 == 0)
        {
            target->shape = 4 + (i - 1) % 2;
            target->cornerSize = 4.0f;
        }

        area.addDropComponent (target);
    }
}

MultiDropComponent::~MultiDropComponent() = default;

void MultiDropComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ListBox::outlineColourId, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void MultiDropComponent::resized()
{
    // A group lower than 17 pixels gives all its height to the title, so the area's height comes
    // out as 0, never negative.
    const int titleHeight = juce::jmin (getHeight(), 17);
    titleLabel.setBounds (0, 0, getWidth(), titleHeight);
    titleLabel.setFont (titleLabel.getFont().withHeight (15.0f).boldened());
    area.setBounds (0, titleHeight, getWidth(), getHeight() - titleHeight);
}
}
