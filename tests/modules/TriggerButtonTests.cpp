/*
 * Exercises a trigger button module alone, restored from saved state trees, and inside a test host
 * where a press has to sound a note and start a take. The button's note is kept as text in the
 * custom parameter "MIDIMode". Listeners are told an index worked out from that text, and the menu
 * ticks the entry that equals it, so the helpers here read and write the text directly. That also
 * lets a test store texts that the menu does not offer.
 */
#include "modules/Vwidget_TriggerButton.h"
#include "modules/ModuleRegistry.h"

#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "capture/Recorder.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace vardel::test
{
namespace
{
    struct Notification
    {
        float value;
        int index;
    };

    // Keeps the notifications in arrival order, so a test can match each one to the change that
    // caused it.
    struct RecordingListener : Vwidget_TriggerButton::Listener
    {
        void triggerButtonChanged (Vwidget_TriggerButton&, float value, int index) override { heard.push_back ({ value, index }); }
        std::vector<Notification> heard;
    };

    // Writes to the parameter's node without an undo manager and without any check against the
    // note list, so "b4" or "H9" get in as they are.
    void setMidiMode (Vwidget_TriggerButton& pad, const juce::String& text)
    {
        auto* mode = pad.getCustomParameter ("MIDIMode");
        mode->node.setProperty (mode->property, text, nullptr);
    }

    juce::String midiModeText (const Vwidget& pad) { return pad.getCustomParameter ("MIDIMode")->getValue().toString(); }
}

TEST (TriggerButton, PressAndReleaseTellTheListenersTheNoteIndex)
{
    Vwidget_TriggerButton pad ("TriggerButton0");
    EXPECT_EQ (midiModeText (pad), "C3");
    EXPECT_EQ (pad.getCustomParameter ("Label")->getValue().toString(), "Trigger");
    EXPECT_EQ (pad.getState()[ids::version].toString(), "1.1");

    RecordingListener listener;
    pad.listeners.add (&listener);
    auto* click = pad.getParameter ("OnClick");

    click->setDenormalisedValue (1.0f);
    click->setDenormalisedValue (0.0f);

    // The index is looked up at each notification and not remembered from the press: the press
    // under "B4" reports 24, and the release after the change to "b4" reports -1, the answer for a
    // text that matches no note.
    setMidiMode (pad, "B4");
    click->setDenormalisedValue (1.0f);
    setMidiMode (pad, "b4"); // exact, case-sensitive
    click->setDenormalisedValue (0.0f);

    // Fatal on purpose, since the lines below index into the list.
    ASSERT_EQ (listener.heard.size(), 4u);
    EXPECT_EQ (listener.heard[0].value, 1.0f);
    EXPECT_EQ (listener.heard[0].index, 1);
    EXPECT_EQ (listener.heard[1].value, 0.0f);
    EXPECT_EQ (listener.heard[1].index, 1);
    EXPECT_EQ (listener.heard[2].index, 24);
    EXPECT_EQ (listener.heard[3].index, -1);
    // The listener is destroyed before the pad, being declared later, so it has to leave the list
    // while both still exist.
    pad.listeners.remove (&listener);
}

TEST (TriggerButton, OldStatesMigrateTheirNumberAndNewOnesKeepTheirText)
{
    struct Case
    {
        const char* version;
        float storedMode;
        const char* storedText; // nullptr: the state has no custom "MIDIMode"
        const char* expected;
    };

    // The 1.0 rows fit four semitone steps up from C3: 0.25 * 4 = 1 is C#3, 0.5 * 4 = 2 is D3 and
    // 1.0 * 4 = 4 is E3. In a 1.1 state the number is ignored: the text wins, and without a text
    // the default C3 stays.
    const Case cases[] {
        { "1.0", 0.5f, nullptr, "D3" },
        { "1.0", 0.25f, nullptr, "C#3" },
        { "1.0", 1.0f, nullptr, "E3" },
        { "1.1", 0.5f, "F4", "F4" },
        { "1.1", 0.5f, nullptr, "C3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + " " + juce::String (c.storedMode));
        Vwidget_TriggerButton original ("TriggerButton0");
        // A ValueTree shares its data when assigned, so without the copy the edits below would
        // change the original module's own state.
        auto stored = original.getState().createCopy();
        stored.setProperty (ids::version, c.version, nullptr);
        // "MIDIMode" exists twice in a state: as a number under PARAMS, set here, and as a text
        // under CUSTOMPARAMS, set or removed below.
        stored.getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, "MIDIMode").setProperty (ids::value, c.storedMode, nullptr);

        auto customs = stored.getChildWithName (ids::CUSTOMPARAMS);
        auto storedMode = customs.getChildWithProperty (ids::id, "MIDIMode");

        if (c.storedText != nullptr)
            storedMode.setProperty (ids::value, c.storedText, nullptr);
        else
            customs.removeChild (storedMode, nullptr);

        Vwidget_TriggerButton restored ("TriggerButton0");
        FakeVwidgetHost host;
        restored.restoreState (stored, host);
        EXPECT_EQ (midiModeText (restored), c.expected);
    }
}

TEST (TriggerButton, TheMenuOffersTheTwentyFourNotesWithTheCurrentOneTicked)
{
    Vwidget_TriggerButton pad ("TriggerButton0");
    auto items = getTriggerMenuItems (pad);
    ASSERT_EQ (items.size(), 24u);
    EXPECT_EQ (items.front().itemId, 1);
    EXPECT_EQ (items.front().text, "C3");
    EXPECT_EQ (items.back().itemId, 24);
    EXPECT_EQ (items.back().text, "B4");
    EXPECT_EQ (std::count_if (items.begin(), items.end(), [] (const TriggerMenuItem& i) { return i.ticked; }), 1);
    EXPECT_TRUE (items.front().ticked);

    pad.setMidiModeIndex (24);
    EXPECT_EQ (midiModeText (pad), "B4");
    EXPECT_TRUE (getTriggerMenuItems (pad).back().ticked);

    // A text outside the list leaves the menu without a tick; no entry stands in for it.
    setMidiMode (pad, "H9");
    items = getTriggerMenuItems (pad);
    EXPECT_EQ (std::count_if (items.begin(), items.end(), [] (const TriggerMenuItem& i) { return i.ticked; }), 0);

    // Indices run from 1 to 24, so 25 is just past the end and stores an empty text.
    pad.setMidiModeIndex (25);
    EXPECT_EQ (midiModeText (pad), "");
}

TEST (TriggerButton, ThroughTheHostAPressPlaysItsNoteAndStartsATakeAndTheReleaseEndsBoth)
{
    ScopedStudioRoot root;
    auto registry = ModuleRegistry::get();
    // The test vehicle has to be registered before the host is built from the registry; its
    // processors are what the note counts are read from.
    registry[types::Vehicle] = [] (const juce::String& id) -> std::unique_ptr<Vwidget>
    {
        return std::make_unique<TestVwidget> (types::Vehicle, id, linearSpecs ({ "Mute", "Solo" }));
    };

    TestModuleHost host (registry);
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    auto* pad = host.createVwidget (types::TriggerButton, "");
    ASSERT_NE (dynamic_cast<Vwidget_TriggerButton*> (pad), nullptr);
    host.prepareToPlay (48000.0, 512);

    // The play synth's voices are the first eight.
    auto voiceWithNote = [engine] (int note) -> TestProcessor*
    {
        // A voice counts when it has had at least one note-on, which rules out an untouched voice
        // whose stored note happens to match. The mask compares the low seven bits alone, the
        // range of a MIDI note number.
        for (int voice = 0; voice < 8; ++voice)
            if (auto* test = dynamic_cast<TestProcessor*> (engine->processors[voice]); test != nullptr && test->notesOn > 0
                && (test->lastNote & 0x7f) == note)
                return test;

        return nullptr;
    };

    pad->getParameter ("OnClick")->setDenormalisedValue (1.0f);
    auto* playing = voiceWithNote (60);
    ASSERT_NE (playing, nullptr);
    // Taken while the note is held, so the later check measures what the release adds, whatever
    // the voice counted before.
    const auto offsBefore = playing->notesOff;
    EXPECT_EQ (host.getRecorder().getState(), Recorder::recording);

    pad->getParameter ("OnClick")->setDenormalisedValue (0.0f);
    EXPECT_EQ (playing->notesOff, offsBefore + 1);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::stopping);
}
}
