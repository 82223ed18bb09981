/*
 * Keeps a row of slots in step with a tree that holds their bounds. Adding or removing an entry
 * runs the listener methods, which create or delete the matching slot. resized places the slots
 * from the stored bounds, and a slot moved from elsewhere writes its bounds back through
 * componentMovedOrResized; isLayingOut separates the two directions. Entries and slots are matched
 * by name, so names need to be unique.
 */
#include "ui/widgets/CustomLayout.h"

#include <cmath>

namespace vardel
{
namespace
{
    const juce::Identifier slotType ("SLOT"), nameProperty ("name"), indexProperty ("index"), boundsProperty ("bounds");
}

CustomLayout::CustomLayout()
{
    layoutTree.addListener (this);
}

CustomLayout::~CustomLayout()
{
    layoutTree.removeListener (this);

    // The slots are destroyed as members after this body, so they are told to forget this listener
    // first.
    for (auto* slot : slots)
        slot->removeComponentListener (this);
}

juce::ValueTree CustomLayout::findEntry (const juce::String& name) const
{
    for (const auto& entry : layoutTree)
        if (entry[nameProperty].toString() == name)
            return entry;

    return {};
}

ResizableComponent* CustomLayout::getSlot (const juce::String& name) const
{
    for (auto* slot : slots)
        if (slot->getName() == name)
            return slot;

    return nullptr;
}

void CustomLayout::addComponent (juce::Component& component, juce::Rectangle<int> bounds)
{
    juce::ValueTree entry (slotType);
    entry.setProperty (nameProperty, component.getComponentID(), nullptr);
    entry.setProperty (indexProperty, slots.size(), nullptr);
    entry.setProperty (boundsProperty, bounds.toString(), nullptr);
    // appendChild runs valueTreeChildAdded before it returns, so the new slot is already the last
    // one below. The properties must be set beforehand because that callback reads them.
    layoutTree.appendChild (entry, nullptr);

    if (auto* slot = slots.getLast())
    {
        slot->addAndMakeVisible (component);
        slot->resized();
    }
}

void CustomLayout::addComponentFromSlot (juce::Component& component, juce::ValueTree slotEntry)
{
    if (! slotEntry.hasType (slotType))
        return;

    const auto name = slotEntry[nameProperty].toString();
    const auto bounds = juce::Rectangle<int>::fromString (slotEntry[boundsProperty].toString());

    if (auto* slot = getSlot (name))
    {
        slot->addAndMakeVisible (component);
        slot->resized();
        return;
    }

    addComponent (component, bounds);
}

void CustomLayout::writeBounds (ResizableComponent& slot)
{
    // Fitted bounds come from the flex layout, and storing them would overwrite the free
    // arrangement.
    if (fitted)
        return;

    auto entry = findEntry (slot.getName());

    if (! entry.isValid())
        return;

    // Takes the scale out again and rounds to whole units: at scale 1.5, an x of 150 and a width
    // of 75 are stored as 100 and 50. The scale must not be zero.
    const auto b = slot.getBounds().toFloat() / scale;
    const juce::Rectangle<int> stored ((int) std::lround (b.getX()), (int) std::lround (b.getY()),
                                       (int) std::lround (b.getWidth()), (int) std::lround (b.getHeight()));
    entry.setProperty (boundsProperty, stored.toString(), nullptr);
}

void CustomLayout::storeSlotBounds()
{
    for (auto* slot : slots)
        writeBounds (*slot);
}

void CustomLayout::setFitted (bool shouldFit)
{
    if (fitted == shouldFit)
        return;

    fitted = shouldFit;
    resized();
}

juce::Rectangle<int> CustomLayout::storedBounds (const ResizableComponent& slot) const
{
    // A slot without an entry yields an empty rectangle, since the lookup then gives an invalid
    // tree with no properties.
    return juce::Rectangle<int>::fromString (findEntry (slot.getName())[boundsProperty].toString());
}

juce::Rectangle<int> CustomLayout::getFittedBounds (const juce::String& slotName, juce::Rectangle<int> stored) const
{
    return boundsHook != nullptr ? boundsHook (slotName, stored) : stored;
}

void CustomLayout::resized()
{
    // While this is set, componentMovedOrResized returns early, so the moves made by either layout
    // are not written to the tree. The earlier value comes back when the method ends.
    const juce::ScopedValueSetter<bool> layingOut (isLayingOut, true);

    if (fitted)
        layOutFitted();
    else
        layOutFree();
}

void CustomLayout::layOutFitted()
{
    juce::FlexBox box;
    box.flexDirection = flexSettings.direction;
    box.flexWrap = flexSettings.wrap;
    box.alignContent = flexSettings.alignContent;
    box.alignItems = flexSettings.alignItems;
    box.justifyContent = flexSettings.justifyContent;
    box.items = flexSettings.items;

    for (auto* slot : slots)
    {
        slot->scale = 1.0f;
        const auto size = getFittedBounds (slot->getName(), storedBounds (*slot));
        box.items.add (juce::FlexItem (*slot)
                           .withWidth ((float) size.getWidth())
                           .withHeight ((float) size.getHeight())
                           .withMargin (flexSettings.itemMargin));
    }

    box.performLayout (getLocalBounds());
}

void CustomLayout::layOutFree()
{
    // The scale is set before the bounds, so a slot that lays itself out on resizing already sees
    // the new one.
    for (auto* slot : slots)
        slot->scale = scale;

    const auto s = (double) scale;

    for (auto* slot : slots)
    {
        const auto b = storedBounds (*slot);
        // Scaling is done in double and rounded last: at scale 1.5, a stored x of 3 and width of 5
        // become 4.5 and 7.5, which lround takes to 5 and 8.
        const auto x = s * b.getX(), y = s * b.getY();
        slot->setBounds ((int) std::lround (x), (int) std::lround (y),
                         (int) std::lround (s * (b.getX() + b.getWidth()) - x),
                         (int) std::lround (s * (b.getY() + b.getHeight()) - y));
    }
}

void CustomLayout::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The listener also hears of changes deeper in the tree, but only direct children of the
    // layout stand for slots.
    if (parent != layoutTree)
        return;

    auto* slot = slots.add (new ResizableComponent (child[nameProperty].toString()));
    slot->resizer->setVisible (editMode);
    slot->setBounds (juce::Rectangle<int>::fromString (child[boundsProperty].toString()));
    addAndMakeVisible (slot);
    resized();
    // Listening starts after the first layout, so placing the new slot does not write to its
    // entry.
    slot->addComponentListener (this);
}

void CustomLayout::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != layoutTree)
        return;

    const auto name = child[nameProperty].toString();

    // Runs backwards because removing a slot shifts the later ones down. The array owns its slots,
    // so remove also deletes the slot.
    for (int i = slots.size(); --i >= 0;)
    {
        auto* slot = slots[i];

        if (slot->getName() != name)
            continue;

        slot->removeComponentListener (this);

        // The controls belong to their owners: only the border goes with the slot.
        for (int c = slot->getNumChildComponents(); --c >= 0;)
            if (auto* child = slot->getChildComponent (c); child != slot->resizer.get())
                slot->removeChildComponent (child);

        slots.remove (i);
    }
}

// JUCE calls this when layoutTree is assigned a different tree. The slots are left as they are,
// and onLayoutRedirected receives the new tree.
void CustomLayout::valueTreeRedirected (juce::ValueTree& tree)
{
    if (onLayoutRedirected)
        onLayoutRedirected (tree);
}

void CustomLayout::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (isLayingOut)
        return;

    if (auto* slot = dynamic_cast<ResizableComponent*> (&component))
        writeBounds (*slot);
}
}
