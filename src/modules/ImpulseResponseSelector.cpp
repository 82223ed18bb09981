/*
 * Keeps a combo box and a reverb's stored impulse path in step. Building the menu gives each file
 * an item id and remembers its path under that id. A chosen item is written to the parameter's
 * node, not shown directly; the resulting change callback then updates the box, as it does for a
 * change made elsewhere.
 */
#include "modules/ImpulseResponseSelector.h"

#include "core/SampleResolution.h"
#include "framework/ModuleParameterIds.h"

namespace vardel
{
namespace
{
    // The parameter must exist on the module: the assertion checks this in debug builds only, and
    // the pointer is dereferenced either way.
    CustomParameter& impulsePathOf (Vwidget& reverb)
    {
        auto* parameter = reverb.getCustomParameter (moduleids::ConvolutionReverb::ImpulsePath);
        jassert (parameter != nullptr);
        return *parameter;
    }
}

ImpulseResponseSelector::ImpulseResponseSelector (Vwidget& reverb, juce::ComboBox& comboBox)
    : ImpulseResponseSelector (reverb, comboBox, juce::File (getImpulseResponseFolder()))
{
}

ImpulseResponseSelector::ImpulseResponseSelector (Vwidget& reverb, juce::ComboBox& comboBox, const juce::File& folder)
    : box (comboBox), impulsePath (impulsePathOf (reverb).node, impulsePathOf (reverb).property, nullptr)
{
    box.setVisible (true);
    buildMenu (folder);
    // Needs the menu built first, because showing a name can only select an item that is already
    // listed.
    showChoice (impulsePath.getValue());

    // The callback holds a weak reference to the alive flag, so a queued update can tell whether
    // this object still exists.
    impulsePath.onChange = [this, weak = std::weak_ptr<bool> (alive)] (const juce::var& value)
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            showChoice (value);
            return;
        }

        juce::MessageManager::callAsync ([this, weak, value]
        {
            // The destructor resets the flag on this same thread, so the object cannot go away
            // between this check and the call.
            if (weak.lock() != nullptr)
                showChoice (value);
        });
    };

    box.onChange = [this] { itemChosen(); };
}

ImpulseResponseSelector::~ImpulseResponseSelector()
{
    alive.reset();
    impulsePath.onChange = nullptr;
    box.onChange = nullptr;
}

void ImpulseResponseSelector::buildMenu (const juce::File& folder)
{
    box.clear (juce::dontSendNotification);
    pathsById.clear();
    // Ids start at 1 because a combo box uses 0 for no selection.
    nextItemId = 1;

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    addEntries (*box.getRootMenu(), buildImpulseResponseMenu (folder));
}

void ImpulseResponseSelector::addEntries (juce::PopupMenu& menu, const std::vector<ImpulseResponseMenuEntry>& entries)
{
    for (const auto& entry : entries)
    {
        if (entry.path.isNotEmpty())
        {
            const int id = nextItemId++;
            menu.addItem (id, entry.text);
            pathsById[id] = entry.path;
            continue;
        }

        // The sub-menu is filled before it is added, since the parent takes a copy. Ids run on
        // through every level, so one map serves the whole tree.
        juce::PopupMenu subMenu;
        addEntries (subMenu, entry.subMenu);
        menu.addSubMenu (entry.text, subMenu);
    }
}

juce::String ImpulseResponseSelector::displayNameOf (const juce::String& storedPath)
{
    const auto path = toWindowsDataPath (storedPath);
    const int separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // With no separator the index is -1 and the whole text is kept. For "IRs\Halls\Big.Hall.wav"
    // the separator is at 9, the last full stop of the name at 8, and "Big.Hall" is shown.
    const auto name = path.substring (separator + 1);
    const int stop = name.lastIndexOfChar ('.');
    return stop >= 0 ? name.substring (0, stop) : name;
}

void ImpulseResponseSelector::showChoice (const juce::var& storedPath)
{
    // ComboBox::setText selects the first item of that text in menu order, sub-menus included.
    box.setText (displayNameOf (storedPath.toString()), juce::dontSendNotification);
}

void ImpulseResponseSelector::itemChosen()
{
    // Id 0, when the text matches no item, is not in the map, so nothing is written.
    const auto found = pathsById.find (box.getSelectedId());

    if (found == pathsById.end())
        return;

    // Every listener hears of it: the voices reload, and this box shows the choice again.
    impulsePath.node.setProperty (impulsePath.property, found->second, impulsePath.undoManager);
}
}
