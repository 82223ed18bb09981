/*
 * Drives the engine panels as a user would, by dropping files, stepping the picker, answering
 * dialogs and choosing trigger notes, then compares what the panel shows with the module's samples
 * tree and the engine. The tree holds the sample list and the selected index, and the picker and
 * engine are expected to follow it. Indices count from zero while the counter text counts from
 * one, so index 2 of three samples reads "3 of 3". Tests on the shared fixture run once for
 * CoreEngine and once for Vehicle.
 */
#include "engines/EnginePanelRig.h"

#include "constants/ModuleTypes.h"

namespace vardel::test
{
namespace
{
    /** The engine panels whose sample list drives the picker. */
    class PickingPanel : public ::testing::TestWithParam<const char*>
    {
    };

    juce::MouseEvent mouseEventOn (juce::Component& component)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false };
    }

    int triggerIndexOf (Vwidget& m)
    {
        if (auto* core = dynamic_cast<Vwidget_CoreEngine*> (&m))
            return core->getMidiModeIndex();

        // The reference cast throws for other module types, so a type added to the fixture needs
        // its own branch here.
        return dynamic_cast<Vwidget_Vehicle&> (m).getMidiModeIndex();
    }

    juce::String selectionOf (const juce::ValueTree& sample)
    {
        return sample[ids::selection].toString();
    }
}

TEST (EnginePanel, SampleNamesComeFromTheLocalFileName)
{
    // Both kinds of slash end the folder part, and the name is then cut at its last dot. A dot in
    // a folder name does not count, and a name that is nothing but an extension is kept whole.
    const std::pair<const char*, const char*> cases[] {
        { "C:\\Sounds\\door.slam.wav", "door.slam" },
        { "C:\\Sounds\\.wav", ".wav" },
        { "C:\\Sounds\\rain", "rain" },
        { "/home/me/takes.v2/engine idle.flac", "engine idle" },
        { "/home/me/takes.v2/noextension", "noextension" },
    };

    for (const auto& [path, name] : cases)
        EXPECT_EQ (EnginePanel::sampleNameFromPath (path), name) << path;
}

TEST (EnginePanel, TabsAndBackgroundFollowTheEditorsEngineColours)
{
    const juce::Colour editorColour (0xFF403020);

    struct Case
    {
        const char* type;
        int colourId;
        bool follows;
    };

    const Case cases[] { { "CoreEngine", 0x61020001, true }, { "Morphane", 0x61020002, true }, { "Vehicle", 0x61020001, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EnginePanelRig rig (c.type);
        juce::Component editor;
        editor.setColour (c.colourId, editorColour);
        editor.setSize (800, 220);
        // The panel has to sit inside the editor to pick up its colours, which are set on the
        // editor and not on the panel.
        editor.addAndMakeVisible (*rig.panel);

        juce::TabbedComponent* tabs = nullptr;
        for (auto* child : rig.panel->getChildren())
            if (auto* t = dynamic_cast<juce::TabbedComponent*> (child))
                tabs = t;

        ASSERT_NE (tabs, nullptr);
        // The strip starts at the panel's origin, so pixel (50, 172) in the image is the same
        // point on the panel.
        const auto image = rig.panel->createComponentSnapshot ({ 0, 0, 60, 200 });
        EXPECT_EQ (tabs->getTabBackgroundColour (0) == editorColour, c.follows);
        EXPECT_EQ (image.getPixelAt (50, 172) == editorColour, c.follows);
        // The rig owns the panel and the editor merely borrows it, so it is detached before the
        // editor goes away.
        editor.removeChildComponent (rig.panel.get());
    }
}

TEST_P (PickingPanel, AnEmptyEngineShowsNoneOfNoneAndTheHint)
{
    EnginePanelRig rig (GetParam());
    ASSERT_NE (rig.panel, nullptr);

    EXPECT_EQ (rig.counterText(), "0 of 0");
    EXPECT_EQ (rig.panel->waveform.viewer.statusText, "Drag & Drop Samples Here or Click the Plus Icon");

    rig.panel->samplePicker.onNext();
    rig.panel->samplePicker.onPrevious();
    // Stepping through an empty list must not write an index that points at nothing.
    EXPECT_FALSE (rig.samplesNode().hasProperty (ids::selected_sample));

    // One sample: stepping does nothing either.
    rig.panel->filesDropped (&rig.panel->waveform, rig.writeSamples (1));
    // The index is set by hand so that a step to any other value would show.
    rig.samplesNode().setProperty (ids::selected_sample, 0, nullptr);
    rig.panel->samplePicker.onNext();
    EXPECT_EQ ((int) rig.samplesNode()[ids::selected_sample], 0);
}

TEST_P (PickingPanel, ThreeDroppedFilesLoadSelectTheLastAndReportOnce)
{
    EnginePanelRig rig (GetParam());
    auto paths = rig.writeSamples (3);
    // A path with a line feed is skipped; the rest still load.
    paths.insert (1, rig.root.getRoot().getChildFile ("bad\nname.wav").getFullPathName());

    rig.panel->filesDropped (&rig.panel->waveform, paths);

    // The counter and the action message can arrive at different times, so the wait covers both.
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "3 of 3" && rig.messages.size() > 0; }));
    // Extra time lets a second report arrive if one was sent; the joined text at the end would
    // then hold two entries.
    DesktopMouse::pump (50);
    EXPECT_EQ (rig.samplesNode().getNumChildren(), 3);
    EXPECT_EQ (rig.samplesNode().getChild (2)[ids::name].toString(), "s2");
    EXPECT_EQ (rig.sound().engine.samples.size(), 3);
    EXPECT_EQ ((int) rig.samplesNode()[ids::selected_sample], 2);
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "s2");
    EXPECT_EQ (rig.sound().engine.currentSample.load(), 2);
    EXPECT_EQ (rig.messages.joinIntoString ("|"), "analyticsEventAddedSamplesEngine");
}

TEST_P (PickingPanel, RemovingFromThePopupSelectsThePreviousAndTheLastEmptiesTheEngine)
{
    EnginePanelRig rig (GetParam());
    rig.panel->filesDropped (&rig.panel->waveform, rig.writeSamples (3));
    // Writing the tree directly stands for a selection made outside the panel, which has to follow
    // it.
    rig.samplesNode().setProperty (ids::selected_sample, 1, nullptr);
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "2 of 3"; }));

    auto browser = rig.panel->createSampleBrowser();
    ASSERT_EQ (browser->getNumRows(), 3);
    int idealWidth = 0, idealHeight = 0;
    browser->getIdealSize (idealWidth, idealHeight);
    EXPECT_EQ (idealWidth, 526);
    EXPECT_EQ (idealHeight, 150);
    // Removes the selected sample, s1. The selection falls back from index 1 to 0, so s0 is shown
    // as "1 of 2".
    browser->onRemoveClicked (1);

    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "1 of 2"; }));
    EXPECT_EQ ((int) rig.samplesNode()[ids::selected_sample], 0);
    EXPECT_EQ (rig.sound().engine.samples.size(), 2);
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "s0");

    // A new browser is made for each removal because the list has changed, and row 0 exists both
    // times.
    for (int remaining = 2; remaining > 0; --remaining)
        rig.panel->createSampleBrowser()->onRemoveClicked (0);

    // Nothing is pumped after the last removal, so the tree, picker and engine have to be up to
    // date when onRemoveClicked returns.
    EXPECT_EQ (rig.samplesNode().getNumChildren(), 0);
    EXPECT_EQ (rig.counterText(), "0 of 0");
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "");
    EXPECT_EQ (rig.panel->waveform.viewer.statusText, "Drag & Drop Samples Here or Click the Plus Icon");
    EXPECT_EQ (rig.sound().engine.samples.size(), 0);
}

TEST_P (PickingPanel, TheSampleRemovalDialogClearsOnlyOnRemove)
{
    EnginePanelRig rig (GetParam());
    rig.panel->filesDropped (&rig.panel->waveform, rig.writeSamples (2));
    // Lets the message from loading arrive before the list is cleared, so that it is not mistaken
    // for one from the dialog.
    DesktopMouse::pump (30);
    rig.messages.clear();

    // Cancel goes first, while there is still something to remove. A single message after both
    // rounds shows that Cancel reported nothing.
    for (const auto* answer : { "Cancel", "Remove" })
    {
        SCOPED_TRACE (answer);
        AlertButtonPresser presser (answer);
        rig.panel->handleSampleMenuResult (2);
        ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return presser.pressed; }));
        // The button press is posted, so the dialog needs this time to act on it and close.
        DesktopMouse::pump (50);
        EXPECT_EQ (presser.title, "Sample Removal");
        EXPECT_EQ (rig.panel->samplePicker.getProperties()["AlertWidth"].toString(), "440");
    }

    EXPECT_EQ (rig.samplesNode().getNumChildren(), 0);
    EXPECT_EQ (rig.counterText(), "0 of 0");
    EXPECT_EQ (rig.messages.joinIntoString ("|"), "analyticsEventClearedEngine");

    // A dismissed menu does nothing.
    rig.panel->handleSampleMenuResult (0);
    DesktopMouse::pump (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_P (PickingPanel, RemovingTheEngineCallsBackOnceAfterTheMessage)
{
    EnginePanelRig rig (GetParam());
    juce::StringArray events;
    // The rig's own list holds just messages. One recorder for messages and the callback puts both
    // in a single list, where their order can be compared.
    rig.panel->removeActionListener (&rig);

    struct Recorder : juce::ActionListener
    {
        explicit Recorder (juce::StringArray& e) : events (e) {}
        void actionListenerCallback (const juce::String& m) override { events.add (m); }
        juce::StringArray& events;
    } recorder (events);

    rig.panel->addActionListener (&recorder);
    rig.panel->removeModuleCallback = [&events] (const juce::String& id) { events.add ("remove " + id); };

    {
        AlertButtonPresser cancel ("Cancel");
        rig.panel->showRemoveEngineDialog();
        ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return cancel.pressed; }));
        EXPECT_EQ (cancel.title, "Removing Engine");
        DesktopMouse::pump (50);
        // Neither the message nor the callback may follow a cancelled dialog.
        EXPECT_TRUE (events.isEmpty());
    }

    AlertButtonPresser remove ("Remove");
    rig.panel->showRemoveEngineDialog();
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return events.size() == 2; }));
    // Gives a repeated message or callback time to show up as a third entry.
    DesktopMouse::pump (50);
    EXPECT_EQ (events.joinIntoString ("|"), "analyticsEventRemovedEngine|remove " + rig.module->getId());
    EXPECT_EQ (rig.panel->getProperties()["AlertHeight"].toString(), "172");
    // The recorder is a local that is destroyed before the rig's panel, so it must not stay
    // registered.
    rig.panel->removeActionListener (&recorder);

    // Without a callback there is no dialog at all.
    rig.panel->removeModuleCallback = nullptr;
    rig.panel->showRemoveEngineDialog();
    DesktopMouse::pump (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_P (PickingPanel, TheScrollBarFollowsZoomAroundTheCentre)
{
    EnginePanelRig rig (GetParam());
    auto& bar = rig.panel->scrollBar;
    EXPECT_EQ (bar.getComponentID(), "Zoom");

    // The argument is the visible share of the waveform: 0.5 around the centre 0.5 gives 0.25 to
    // 0.75.
    rig.panel->zoomChanged (0.5f);
    EXPECT_DOUBLE_EQ (bar.getCurrentRange().getStart(), 0.25);
    EXPECT_DOUBLE_EQ (bar.getCurrentRange().getEnd(), 0.75);

    // An empty range is ignored, so the bar stays where the zoom put it.
    rig.panel->visibleRangeChanged ({ 0.3f, 0.3f });
    EXPECT_DOUBLE_EQ (bar.getCurrentRange().getStart(), 0.25);

    // The range is 0.4 long and runs past the end, so it is moved back to 0.6 to 1.0 and keeps its
    // length.
    rig.panel->visibleRangeChanged ({ 0.8f, 1.2f });
    EXPECT_NEAR (bar.getCurrentRange().getStart(), 0.6, 1.0e-6);
    EXPECT_NEAR (bar.getCurrentRange().getEnd(), 1.0, 1.0e-6);

    // A share above 1 is held at the whole waveform.
    rig.panel->zoomChanged (2.0f);
    EXPECT_DOUBLE_EQ (bar.getCurrentRange().getStart(), 0.0);
    EXPECT_DOUBLE_EQ (bar.getCurrentRange().getEnd(), 1.0);
}

TEST_P (PickingPanel, ASelectionForAMutedSampleShowsItButLeavesTheEngine)
{
    EnginePanelRig rig (GetParam());
    rig.panel->filesDropped (&rig.panel->waveform, rig.writeSamples (3));
    DesktopMouse::pump (50);
    rig.samplesNode().getChild (0).setProperty (ids::mute, true, nullptr);
    ASSERT_TRUE (rig.sound().engine.samples.find (0)->muted.load());
    // The engine is put on another sample first, so that a wrongly applied selection of index 0
    // would be seen.
    rig.sound().engine.currentSample.store (1);

    rig.panel->applySampleSelection (0, true);
    EXPECT_EQ (rig.counterText(), "1 of 3");
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "s0");
    EXPECT_EQ (rig.sound().engine.currentSample.load(), 1);

    // Outside the list: no name, the engine unchanged.
    rig.panel->applySampleSelection (7, true);
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "");
    EXPECT_EQ (rig.sound().engine.currentSample.load(), 1);
}

TEST_P (PickingPanel, AMissingMiddleFileKeepsTheSelectionsOnTheirSamples)
{
    EnginePanelRig rig (GetParam());
    auto paths = rig.writeSamples (3, 0.5);
    // The missing file still takes up slot 1, with length 0. Dropping the slot would shift s2 down
    // and store its selection on the wrong sample.
    paths.set (1, rig.root.getRoot().getChildFile ("gone.wav").getFullPathName());
    rig.panel->filesDropped (&rig.panel->waveform, paths);
    DesktopMouse::pump (30);

    auto& engine = rig.sound().engine;
    ASSERT_EQ (engine.samples.size(), 3);
    EXPECT_EQ (engine.getSampleLength (1), 0);
    // A half-second file at 44.1 kHz has 22050 samples, so these ranges lie well inside.
    engine.updateSelectionRanges ({ { 100, 2000 }, { 0, 0 }, { 300, 4000 } });

    std::vector<std::pair<int, int>> selections;
    for (int i = 0; i < engine.samples.size(); ++i)
        selections.push_back (engine.getSelectionRangeInSample (i));

    // One entry beyond the list is ignored.
    selections.push_back ({ 1, 2 });
    rig.panel->selectionsChanged (&rig.panel->waveform, selections);

    // The stored text is start, end and length: 2000 - 100 = 1900.
    EXPECT_EQ (selectionOf (rig.samplesNode().getChild (0)), "100:2000:1900");
    EXPECT_EQ (selectionOf (rig.samplesNode().getChild (1)), "0:0:0");
    EXPECT_EQ (selectionOf (rig.samplesNode().getChild (2)), "300:4000:3700");
}

TEST_P (PickingPanel, ATriggerNoteIsStoredAndReportedOnlyOnceThePointerEntered)
{
    EnginePanelRig rig (GetParam());
    auto& box = rig.panel->triggerBox;
    EXPECT_EQ (box.getText(), "All Notes");
    // "All Notes" comes first with id 1, followed by the 24 notes from C3 to B4. The stored index
    // is the id less one, so id 3 is C#3 at index 2.
    EXPECT_EQ (box.getNumItems(), 25);

    box.setSelectedId (3);
    // The box reports its change through a message, so the loop has to run before the stored value
    // is read. It also gives an unwanted action message time to arrive.
    DesktopMouse::pump (50);
    EXPECT_EQ (rig.module->getCustomParameter ("MIDIMode")->getValue().toString(), "C#3");
    EXPECT_EQ (triggerIndexOf (*rig.module), 2);
    EXPECT_TRUE (rig.messages.isEmpty());

    // From here on a change counts as the user's own and is reported; the one before was stored
    // silently.
    rig.panel->mouseEnter (mouseEventOn (*rig.panel));
    box.setSelectedId (25);
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return ! rig.messages.isEmpty(); }));
    EXPECT_EQ (rig.messages.joinIntoString ("|"), "analyticsEventChangedMidiTriggerEngine");
    EXPECT_EQ (rig.module->getCustomParameter ("MIDIMode")->getValue().toString(), "B4");
    EXPECT_EQ (triggerIndexOf (*rig.module), 24);

    // A reopened panel shows the stored note.
    rig.openPanel();
    EXPECT_EQ (rig.panel->triggerBox.getText(), "B4");
}

INSTANTIATE_TEST_SUITE_P (Engines, PickingPanel, ::testing::Values ("CoreEngine", "Vehicle"));
}
