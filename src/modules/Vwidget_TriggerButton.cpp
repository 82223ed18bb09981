/*
 * Turns presses of a pad into trigger notifications that carry the note chosen for it. The note is
 * stored as text in a custom parameter and translated to and from an index into the shared list of
 * note names. The menu uses those same indices as item ids, so a menu result can be written
 * straight back.
 */
#include "modules/Vwidget_TriggerButton.h"
#include "modules/VwidgetGUI_TriggerButton.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "framework/ParameterTable.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::TriggerButton;

    /** Makes no sound and no modulation, and is never active. */
    class VwidgetProcessor_TriggerButton : public VwidgetProcessor
    {
    public:
        using VwidgetProcessor::VwidgetProcessor;
        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    };
}

Vwidget_TriggerButton::Vwidget_TriggerButton (const juce::String& id)
    : Vwidget (types::TriggerButton, id)
{
    setVersion ("1.1");
    addCustomParameter (ids::Label, juce::String ("Trigger"));
    // Index 1 is "C3"; index 0 is the "All Notes" entry, which the menu leaves out.
    addCustomParameter (ids::MIDIMode, moduleids::triggerNoteNames[1]);
    initialise();

    // States before 1.1 kept the note as a number: 0 "C3", 0.25 "C#3" ... 1 "E3".
    addVersionedParameterCallback ("1.1", ids::MIDIMode, [this] (float value)
    {
        // The + 1 skips "All Notes", and the cast drops any fraction: 0.5 gives 3, which is "D3".
        setMidiModeIndex ((int) (value * 4.0f + 1.0f));
    });

    addParameterCallback (ids::OnClick, [this] (float value)
    {
        // Read once per change, so the callback and the listeners receive the same index, the
        // callback first.
        const auto index = getMidiModeIndex();

        if (onTriggerChanged)
            onTriggerChanged (value, index);

        listeners.call ([this, value, index] (Listener& l) { l.triggerButtonChanged (*this, value, index); });
    });
}

Vwidget_TriggerButton::~Vwidget_TriggerButton() = default;

std::vector<ParameterSpec> Vwidget_TriggerButton::getParameterSpecs()
{
    return makeParameterSpecs ({ { ids::MIDIMode, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::OnClick, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_TriggerButton::createProcessor()
{
    return std::make_unique<VwidgetProcessor_TriggerButton> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_TriggerButton::createPanel()
{
    return std::make_unique<VwidgetGUI_TriggerButton> (*this);
}

int Vwidget_TriggerButton::getMidiModeIndex() const
{
    const auto* mode = getCustomParameter (ids::MIDIMode);
    // The match is case-sensitive, and a text that is not in the list gives -1, just as a missing
    // parameter does.
    return mode != nullptr ? moduleids::triggerNoteNames.indexOf (mode->getValue().toString(), false) : -1;
}

void Vwidget_TriggerButton::setMidiModeIndex (int index)
{
    auto* mode = getCustomParameter (ids::MIDIMode);

    if (mode == nullptr)
        return;

    const auto& names = moduleids::triggerNoteNames;
    // A negative index also ends in the empty text.
    const auto text = juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
    // Written through the parameter's own undo manager, so the change can be undone where there is
    // one.
    mode->node.setProperty (mode->property, text, mode->undoManager);
}

std::vector<TriggerMenuItem> getTriggerMenuItems (const Vwidget_TriggerButton& button)
{
    const auto current = button.getMidiModeIndex();
    std::vector<TriggerMenuItem> items;

    // Starts at 1 because a popup menu returns 0 when it is dismissed. If the current index is -1
    // or 0, no item is ticked.
    for (int id = 1; id < moduleids::triggerNoteNames.size(); ++id)
        items.push_back ({ id, moduleids::triggerNoteNames[id], id == current });

    return items;
}
}
