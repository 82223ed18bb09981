/*
 * Checks how a plugin instance saves its whole sound and loads it again, from host blocks, preset
 * files and the start-up preset. A state is taken from a live host as a tree or a block, often
 * edited, then given to another host, which validates it first and either replaces its sound or
 * keeps the old one. The tests run on the message thread, so posted work happens only while
 * pumpMessages or pumpUntil runs the loop. Alerts, the logger and the preset folders are shared by
 * the process, so scoped helpers stand in for them during a test.
 */
#include "core/AlertSink.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/SampleRelinks.h"
#include "framework/HostStateBlock.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/SampleHookFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/XmlFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace ids = vardel::ids;
namespace types = vardel::types;
using vardel::Vwidget;
using vardel::test::TestModuleHost;

namespace
{
void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Tests the condition between short turns of the message loop, so work the condition waits for can
// go on. A condition that already holds returns at once with nothing dispatched, and one that
// never holds gives false after the timeout.
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (5);
    }

    return true;
}

/** Collects the alerts shown while it lives. */
struct AlertLog
{
    // Must stay declared before the sink: members are destroyed in reverse order, so the sink is
    // gone before the list its callback writes to.
    juce::StringArray shown;
    vardel::AlertSink::Scoped sink { [this] (const juce::String& title, const juce::String& message) { shown.add (title + ": " + message); } };
};

/** Collects logged lines while it lives. */
struct LogCapture : juce::Logger
{
    // JUCE has one current logger for the process. The destructor clears it, so later lines cannot
    // reach an object that is gone.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

// The ids keep the host's order, so comparing two lists also compares the order of the modules.
juce::StringArray moduleIds (const TestModuleHost& host)
{
    juce::StringArray result;

    for (auto* module : host.getVwidgets())
        result.add (module->getType() + " " + module->getId());

    return result;
}

std::vector<float> slotValues (TestModuleHost& host)
{
    std::vector<float> values;
    auto& manager = host.getParameterManager();

    for (int i = 0; i < manager.getNumSlots(); ++i)
        values.push_back (manager.getSlot (i)->getValue());

    return values;
}

// Gives "Sine0>Master" for a connection and "MacroControls0>Sine0.Amp" for a modulation. Depth and
// modulator index are left out, so equal lists do not mean equal depths.
juce::StringArray routings (TestModuleHost& host, const juce::Identifier& list)
{
    juce::StringArray result;

    for (const auto& node : host.getParameterManager().getState().getChildWithName (list))
        result.add (node[ids::source].toString() + ">" + node[ids::destination].toString()
                    + (node.hasProperty (ids::param) ? "." + node[ids::param].toString() : juce::String()));

    return result;
}

juce::MemoryBlock blockOf (TestModuleHost& host)
{
    juce::MemoryBlock block;
    host.getStateInformation (block);
    return block;
}

void applyBlock (TestModuleHost& host, const juce::MemoryBlock& block)
{
    host.setStateInformation (block.getData(), (int) block.getSize());
}

// The module must exist and must have an "Amp" parameter, as both pointers are followed without a
// check.
float amplitudeOf (const Vwidget* module)
{
    return module->getParameter ("Amp")->getDenormalisedValue();
}

/** A Sine into "Master" at the given amplitude, a macro on its amplitude, a tab label and a
    MIDI mapping. */
void buildSound (TestModuleHost& host, float amplitude)
{
    // An empty id lets the host choose one. In a new host these two become "Sine0" and
    // "MacroControls0", the names the tests look for.
    auto* sine = host.createVwidget (types::Sine, "");
    auto* macros = host.createVwidget (types::MacroControls, "");
    // In a helper, a failed ASSERT returns from the helper alone; the calling test goes on.
    ASSERT_NE (sine, nullptr);
    ASSERT_NE (macros, nullptr);

    sine->getParameter ("Amp")->setDenormalisedValue (amplitude);
    ASSERT_TRUE (host.connectVwidgets (sine->getId(), "Master"));
    host.getParameterManager().addModulation (macros->getId(), 0, sine->getId(), "Amp", 0.2f, 0);
    host.getMidiParameterMapper().addMapping (21, "#003");

    juce::ValueTree labels ("C_E_LABELS");
    labels.appendChild (juce::ValueTree ("TABLABEL", { { "index", 1 }, { "text", "Air" } }), nullptr);
    // Written straight into the live tree, so the labels are part of the next state taken from the
    // host.
    host.getParameterManager().getState().getChildWithName (ids::CUSTOMDATA).appendChild (labels, nullptr);
}

// Two trees are compared as text, so the order of children and attributes counts as well.
juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Looks among the top-level modules only. A missing id gives an invalid tree, and lookups on that
// are invalid in turn.
juce::ValueTree vwidgetNode (const juce::ValueTree& state, const juce::String& id)
{
    return state.getChildWithName (ids::VWIDGETS).getChildWithProperty (ids::id, id);
}

// A ValueTree is a handle to shared data, so setting a property on the returned node changes the
// state it was found in.
juce::ValueTree paramNode (const juce::ValueTree& state, const juce::String& moduleId, const juce::String& paramId)
{
    return vwidgetNode (state, moduleId).getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, paramId);
}

// Gives -1 for a parameter without a slot, so a check for 0 or more means that it is linked.
int linkedSlotOf (const Vwidget* module, const juce::String& paramId)
{
    auto* slot = module->getParameter (paramId)->getLinkedHostParameter();
    return slot != nullptr ? slot->getParameterIndex() : -1;
}

float peakAfterNote (TestModuleHost& host)
{
    host.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (10, 512);
    float peak = 0.0f;

    // Four blocks of 512 samples are about 43 ms at 48 kHz. The note starts at the first sample
    // and is never released, so a sound with a slower start still has some time to show up in the
    // peak.
    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        host.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
    }

    return peak;
}
}

//==============================================================================
TEST (VwidgetAudioProcessorState, GetSetGetGivesTheSameHostBlockAndTheSameSound)
{
    TestModuleHost original;
    buildSound (original, 0.3f);
    const auto first = blockOf (original);

    TestModuleHost restored;
    applyBlock (restored, first);
    const auto second = blockOf (restored);
    applyBlock (restored, second);
    const auto third = blockOf (restored);

    // The restored host's blocks are compared with each other: once it has loaded its own output,
    // saving again must change nothing. The comparison with the original is made on modules, slots
    // and routings below.
    EXPECT_EQ (second, third);

    EXPECT_EQ (moduleIds (restored), moduleIds (original));
    EXPECT_EQ (slotValues (restored), slotValues (original));
    EXPECT_EQ (routings (restored, ids::CONNECTIONS), (juce::StringArray { "Sine0>Master" }));
    EXPECT_EQ (routings (restored, ids::MODULATIONS), routings (original, ids::MODULATIONS));
    EXPECT_NEAR (amplitudeOf (restored.getVwidget ("Sine0")), 0.3f, 1.0e-6f);
    EXPECT_EQ (restored.getMidiParameterMapper().getMappedControllers ("#003"), std::vector<int> { 21 });
    EXPECT_EQ (restored.getParameterManager().getCustomDataList ("C_E_LABELS"), juce::StringArray { "Air" });
    EXPECT_GT (peakAfterNote (restored), 0.01f);
}

TEST (VwidgetAudioProcessorState, APresetWrittenAndReadBackIsTheSameTree)
{
    TestModuleHost host;
    buildSound (host, 0.4f);
    const auto state = host.getState();
    const auto file = vardel::test::makeTemporaryFolder ("state").getChildFile ("Written.vsp");

    writePresetXml (state, file);
    const auto loaded = loadPresetXml (file);

    EXPECT_EQ (singleLine (loaded), singleLine (state));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Read back, it is a state that loads.
    TestModuleHost other;
    // Equal text alone does not show that the tree passes validation, so the loaded tree also goes
    // into a new host.
    ASSERT_TRUE (other.setState (loaded, "Written"));
    EXPECT_EQ (moduleIds (other), moduleIds (host));
    EXPECT_EQ (other.getCurrentPresetName(), "Written");
}

TEST (VwidgetAudioProcessorState, ARejectedStateLeavesTheSoundAndShowsTheAlertOnce)
{
    const struct
    {
        const char* name;
        // Types and ids alternate in one flat list, which the loop below reads two at a time.
        juce::StringArray typesAndIds;
    } cases[] = {
        { "unknown type", { "Sine", "Sine0", "Nonexistent", "Nonexistent0" } },
        { "ids equal but for case", { "Filter", "Filter0", "Filter", "filter0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestModuleHost host;
        buildSound (host, 0.3f);
        const auto modulesBefore = moduleIds (host);
        const auto slotsBefore = slotValues (host);
        const auto connectionsBefore = routings (host, ids::CONNECTIONS);

        auto incoming = host.getState();
        auto vwidgets = incoming.getChildWithName (ids::VWIDGETS);

        // The offending modules are added to a state that would otherwise load, so the refusal
        // comes from them. In the second case "Filter0" and "filter0" differ by case alone and
        // still count as the same id.
        for (int i = 0; i + 1 < c.typesAndIds.size(); i += 2)
            vwidgets.appendChild (juce::ValueTree (ids::VWIDGET, { { ids::type, c.typesAndIds[i] }, { ids::id, c.typesAndIds[i + 1] } }), nullptr);

        AlertLog alerts;
        applyBlock (host, vardel::HostStateBlock::write (incoming));
        // Gives a delayed or repeated alert time to appear before the alerts are compared.
        pumpMessages();

        EXPECT_EQ (moduleIds (host), modulesBefore);
        EXPECT_EQ (slotValues (host), slotsBefore);
        EXPECT_EQ (routings (host, ids::CONNECTIONS), connectionsBefore);
        EXPECT_EQ (alerts.shown, juce::StringArray { "Vardel Studio: " + stateValidationFailedMessage });
        // A refused state does not count as the first load, so a start-up preset would still be
        // let in.
        EXPECT_TRUE (host.isStartupLoadPending());
    }
}

TEST (VwidgetAudioProcessorState, UnreadableHostBlocksChangeNothingAndShowNothing)
{
    TestModuleHost host;
    buildSound (host, 0.3f);
    const auto before = blockOf (host);
    AlertLog alerts;

    // The string's closing zero is the eighth byte. That completes the header of magic and length,
    // with the length saying 1 and no text following.
    const char shortBlock[] = "VC2!\x01\x00\x00";
    const juce::String wrongMagic ("VC3!\x05\x00\x00\x00<a/>");

    host.setStateInformation (shortBlock, 8);
    host.setStateInformation (wrongMagic.toRawUTF8(), (int) wrongMagic.getNumBytesAsUTF8() + 1);
    host.setStateInformation (nullptr, 0);
    pumpMessages();

    EXPECT_EQ (blockOf (host), before);
    EXPECT_TRUE (alerts.shown.isEmpty());
}

TEST (VwidgetAudioProcessorState, HostBlocksNestedTooDeeplyAreRefusedAtOnceAndChangeNothing)
{
    TestModuleHost host;
    buildSound (host, 0.3f);
    AlertLog alerts;

    // Another sound, whose custom data holds a chain that makes the state the case's depth.
    TestModuleHost source;
    buildSound (source, 0.6f);
    const auto sourceText = singleLine (source.getState());
    // An empty element would be written as a self-closing tag and the chain would have no place to
    // go. The labels from buildSound keep the element open.
    ASSERT_TRUE (sourceText.contains ("<CUSTOMDATA>"));

    // Writes the layout of a host block by hand: magic, length of the text in bytes, the text, and
    // a closing zero. This lets a case hand over text that no host produced.
    const auto blockOfText = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) vardel::HostStateBlock::magic);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    };

    for (const auto& c : vardel::test::xmlDepthCases())
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, since the host carries over from one to the next.
        const auto before = blockOf (host);
        // The root is level 1 and CUSTOMDATA level 2, so a chain two shorter than the wanted depth
        // ends exactly at that depth.
        const auto block = blockOfText (vardel::test::withChainAfter (sourceText, "<CUSTOMDATA>", c.depth - 2));

        const auto elapsed = vardel::test::millisecondsOf ([&] { applyBlock (host, block); });
        pumpMessages();
        // A refusal has to come quickly too, without time growing out of hand on deep nesting.
        EXPECT_LT (elapsed, 1000.0);
        EXPECT_TRUE (alerts.shown.isEmpty());

        if (c.loads)
        {
            EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.6f, 1.0e-6f);
            auto deepest = host.getParameterManager().getState().getChildWithName (ids::CUSTOMDATA);
            // Counting starts at CUSTOMDATA's own level and goes up by one for each link, so a
            // chain of one link gives 3.
            int depth = 2;
            for (; deepest.getChildWithName ("N").isValid(); ++depth)
                deepest = deepest.getChildWithName ("N");
            EXPECT_EQ (depth, c.depth);
        }
        else
        {
            EXPECT_EQ (blockOf (host), before);
            // This expects the sound the host began with, so refused cases have to come before any
            // case that loads.
            EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.3f, 1.0e-6f);
        }
    }
}

//==============================================================================
TEST (VwidgetAudioProcessorState, RepairsMadeByValidationHoldInTheLoadedSound)
{
    TestModuleHost source;
    buildSound (source, 0.3f);
    // The slot that the master's volume holds in the source state, used below to provoke a clash.
    const auto masterVolumeSlot = (int) paramNode (source.getState(), "Master", "Volume")[ids::linkIndex];

    // Each case damages one thing that validation is expected to mend, so the load still succeeds.
    // A bad value is not clamped to the nearest end: 5.0, "nan" and "inf" all leave an amplitude
    // of 0.0. A bad link index costs only the slot, and the amplitude stays 0.3.
    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (TestModuleHost&, const juce::StringArray& logged)> check;
    } cases[] = {
        { "link index clashing with the master's volume",
          [&] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::linkIndex, masterVolumeSlot, nullptr); },
          [&] (TestModuleHost& h, const juce::StringArray&)
          {
              // In a clash the master keeps its slot and the sine moves to another one.
              const auto slot = linkedSlotOf (h.getVwidget ("Sine0"), "Amp");
              EXPECT_GE (slot, 0);
              EXPECT_NE (slot, masterVolumeSlot);
              EXPECT_EQ (linkedSlotOf (h.getVwidget ("Master"), "Volume"), masterVolumeSlot);
              EXPECT_NEAR (amplitudeOf (h.getVwidget ("Sine0")), 0.3f, 1.0e-6f);
          } },
        { "link index 1000",
          [] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::linkIndex, 1000, nullptr); },
          [] (TestModuleHost& h, const juce::StringArray&)
          {
              // The index is replaced, not dropped: the parameter still ends up on some slot,
              // whichever is free.
              EXPECT_GE (linkedSlotOf (h.getVwidget ("Sine0"), "Amp"), 0);
              EXPECT_NEAR (amplitudeOf (h.getVwidget ("Sine0")), 0.3f, 1.0e-6f);
          } },
        { "link index -1",
          [] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::linkIndex, -1, nullptr); },
          [] (TestModuleHost& h, const juce::StringArray&)
          {
              EXPECT_GE (linkedSlotOf (h.getVwidget ("Sine0"), "Amp"), 0);
              EXPECT_NEAR (amplitudeOf (h.getVwidget ("Sine0")), 0.3f, 1.0e-6f);
          } },
        { "value above the range",
          [] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::value, 5.0, nullptr); },
          [] (TestModuleHost& h, const juce::StringArray&) { EXPECT_EQ (amplitudeOf (h.getVwidget ("Sine0")), 0.0f); } },
        { "value not a number",
          [] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::value, "nan", nullptr); },
          [] (TestModuleHost& h, const juce::StringArray&) { EXPECT_EQ (amplitudeOf (h.getVwidget ("Sine0")), 0.0f); } },
        { "value infinite",
          [] (juce::ValueTree& s) { paramNode (s, "Sine0", "Amp").setProperty (ids::value, "inf", nullptr); },
          [] (TestModuleHost& h, const juce::StringArray&) { EXPECT_EQ (amplitudeOf (h.getVwidget ("Sine0")), 0.0f); } },
        { "missing PARAM",
          [] (juce::ValueTree& s)
          {
              auto params = vwidgetNode (s, "MacroControls0").getChildWithName (ids::PARAMS);
              params.removeChild (params.getChildWithProperty (ids::id, "Macro2"), nullptr);
          },
          [] (TestModuleHost& h, const juce::StringArray&)
          {
              // The module still creates the parameter, so a missing node means a slot of its own
              // and the value 0.
              auto* macros = h.getVwidget ("MacroControls0");
              EXPECT_GE (linkedSlotOf (macros, "Macro2"), 0);
              EXPECT_EQ (macros->getParameter ("Macro2")->getDenormalisedValue(), 0.0f);
          } },
        { "module nested two levels deep",
          [] (juce::ValueTree& s)
          {
              // The innermost type is unknown, which at the top level gets a whole state refused.
              // Here the load has to succeed without it, so this level must not decide over the
              // state.
              juce::ValueTree inner (ids::VWIDGET, { { ids::type, "Nonexistent" }, { ids::id, "Sine0:Inner0:Deep0" } });
              juce::ValueTree middle (ids::VWIDGET, { { ids::type, "Sine" }, { ids::id, "Sine0:Inner0" } });
              middle.getOrCreateChildWithName (ids::VWIDGETS, nullptr).appendChild (inner, nullptr);
              vwidgetNode (s, "Sine0").getOrCreateChildWithName (ids::VWIDGETS, nullptr).appendChild (middle, nullptr);
          },
          [] (TestModuleHost& h, const juce::StringArray&)
          {
              EXPECT_NE (h.getVwidget ("Sine0"), nullptr);
              EXPECT_EQ (h.getVwidget ("Sine0:Inner0:Deep0"), nullptr);
          } },
        { "connection and modulations naming what is not there",
          [] (juce::ValueTree& s)
          {
              s.getChildWithName (ids::CONNECTIONS).appendChild (juce::ValueTree (ids::CONNECTION, { { ids::source, "Ghost0" }, { ids::destination, "Sine0" } }), nullptr);
              auto modulations = s.getChildWithName (ids::MODULATIONS);
              // Makes a modulation that is complete in form, so only the source, index,
              // destination or parameter given can be the reason for dropping it.
              const auto route = [] (const char* src, int index, const char* dst, const char* param)
              {
                  return juce::ValueTree (ids::MODULATION, { { ids::source, src }, { ids::modulatorIndex, index }, { ids::destination, dst },
                                                             { ids::param, param }, { ids::depth, 0.5 }, { ids::polarity, 0 } });
              };
              // Four separate reasons to drop a route: a destination that is missing, a parameter
              // it does not have, an index of 99, and a sine used as the source.
              modulations.appendChild (route ("MacroControls0", 0, "Ghost0", "Amp"), nullptr);
              modulations.appendChild (route ("MacroControls0", 1, "Sine0", "NoSuchParameter"), nullptr);
              modulations.appendChild (route ("MacroControls0", 99, "Sine0", "Amp"), nullptr);
              modulations.appendChild (route ("Sine0", 0, "MacroControls0", "Macro1"), nullptr);
          },
          [] (TestModuleHost& h, const juce::StringArray& logged)
          {
              EXPECT_EQ (routings (h, ids::CONNECTIONS), (juce::StringArray { "Sine0>Master" }));
              EXPECT_FALSE (routings (h, ids::MODULATIONS).joinIntoString (" ").contains ("Ghost0"));
              EXPECT_FALSE (routings (h, ids::MODULATIONS).contains ("MacroControls0>Sine0.NoSuchParameter"));
              EXPECT_FALSE (routings (h, ids::MODULATIONS).contains ("Sine0>MacroControls0.Macro1"));
              // Looked up by index, because the routing text of this route equals that of the good
              // one from buildSound.
              EXPECT_EQ (h.getParameterManager().getState().getChildWithName (ids::MODULATIONS)
                             .getChildWithProperty (ids::modulatorIndex, 99).isValid(), false);
              // One line for the connection and one for each of the four modulations.
              EXPECT_EQ (logged.size(), 5);

              for (const auto& line : logged)
                  EXPECT_TRUE (line.startsWith ("Warning: dropped ")) << line;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto incoming = source.getState();
        c.edit (incoming);

        TestModuleHost host;
        // Installed after the host is built, so lines logged while building it are not in the
        // counts.
        LogCapture log;
        // Passing through a block turns the properties into text, as a host would hand them back.
        // Each write makes a temporary that lives until the whole expression ends, so the data
        // pointer is still valid while read uses it.
        ASSERT_TRUE (host.setState (vardel::HostStateBlock::read (vardel::HostStateBlock::write (incoming).getData(),
                                                                  vardel::HostStateBlock::write (incoming).getSize()),
                                    "Host"));
        c.check (host, log.lines);
    }
}

//==============================================================================
TEST (VwidgetAudioProcessorState, HooksRewriteBundleAndRelinkedSamplePathsOfTheLoadedState)
{
    const auto registry = vardel::test::makeTestRegistry ({ { "CoreEngine", vardel::test::linearSpecs ({ "Gain" }) },
                                                            { "Morphane", vardel::test::linearSpecs ({ "Gain" }) } });
    const auto samplesOf = [] (const juce::ValueTree& state, int index)
    {
        juce::StringArray paths;

        for (const auto& sample : state.getChildWithName (ids::VWIDGETS).getChild (index).getChildWithName (ids::CUSTOMPARAMS).getChildWithName (ids::SAMPLES))
            paths.add (sample[ids::path].toString());

        return paths;
    };
    const auto samplePathsText = [] (const juce::ValueTree& state, int index)
    {
        return state.getChildWithName (ids::VWIDGETS).getChild (index).getChildWithName (ids::CUSTOMPARAMS)
                    .getChildWithProperty (ids::id, "SamplePaths")[ids::value].toString();
    };

    {
        vardel::test::ImportedBundle bundle;
        TestModuleHost host (registry);
        auto state = vardel::test::makePluginState ({ vardel::test::makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", { "Asset1/kick.wav", "Asset2\\snare.wav" }, true) });
        // Set before loading, because setState gets just a tree and a name, and the relative
        // sample paths need the bundle's place to resolve against.
        host.setCurrentPresetFile (bundle.presetFile.getFullPathName());

        ASSERT_TRUE (host.setState (state, "Warm.Pads"));

        // The paths are read from the caller's own tree, which setState rewrites in place. The
        // backslash in the second path comes out as a forward slash.
        EXPECT_EQ (samplesOf (state, 0), (juce::StringArray { bundle.inAssets ("Asset1/kick.wav"), bundle.inAssets ("Asset2/snare.wav") }));
        EXPECT_NE (host.getVwidget ("Tab1CoreEngine0"), nullptr);
    }

    {
        vardel::test::MovedLibrary library;
        // The relinks are held by a process-wide instance, so the move is registered there before
        // the host loads the state.
        library.relinkIn (SampleRelinks::getInstance());
        TestModuleHost host (registry);
        auto module = vardel::test::makeSampleModuleNode ("Morphane", "Tab1Morphane0", {}, false);
        const auto kept = library.existing.getFullPathName();
        // Three paths in one text value: two at the old place and, between them, one that exists
        // and must pass through unchanged. They are joined with CR LF here and come back joined
        // with LF.
        module.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "SamplePaths")
              .setProperty (ids::value, library.oldPath ("kit/kick.wav") + "\r\n" + kept + "\r\n" + library.oldPath ("kit/snare.wav"), nullptr);
        auto state = vardel::test::makePluginState ({ module });

        ASSERT_TRUE (host.setState (state, "Moved"));

        EXPECT_EQ (samplePathsText (state, 0), library.newPath ("kit/kick.wav") + "\n" + kept + "\n" + library.newPath ("kit/snare.wav"));
        EXPECT_NE (host.getVwidget ("Tab1Morphane0"), nullptr);
    }
}

//==============================================================================
TEST (VwidgetAudioProcessorState, TheInitPresetLoadsAtStartUpAndSounds)
{
    // Comes before the host, because the host's constructor already writes into the factory
    // folder, and so outlives it as well.
    vardel::test::ScopedStudioRoot root;
    TestModuleHost host (TestModuleHost::StartupLoad::initPreset);

    const auto installed = getFactoryPresetFolder().getChildFile ("Vuva-Zavov-Iravove.vsp");
    // The constructor puts the file in place, but the load itself waits for the message loop.
    // Until then the host has no "Sine0".
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_EQ (host.getStartupPresetPath(), installed.getFullPathName());
    EXPECT_TRUE (host.isStartupLoadPending());
    EXPECT_EQ (host.getVwidget ("Sine0"), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return ! host.isStartupLoadPending() && host.getVwidget ("Sine0") != nullptr; }));

    EXPECT_EQ (host.getCurrentPresetName(), "Vuva-Zavov-Iravove");
    EXPECT_EQ (host.getPresetManager().getCurrentPresetFile(), installed) << "loaded through the preset manager";
    EXPECT_EQ (host.getLastLoadedPresetPath(), installed.getFullPathName());
    EXPECT_GT (peakAfterNote (host), 0.01f);

    // The host block names the preset the sound came from.
    const auto state = vardel::HostStateBlock::read (blockOf (host).getData(), blockOf (host).getSize());
    EXPECT_EQ (state.getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::LastLoadedPreset)[ids::LastLoadedPresetName].toString(),
               installed.getFullPathName());
}

TEST (VwidgetAudioProcessorState, AnInitPresetAlreadyInTheFactoryFolderIsKept)
{
    vardel::test::ScopedStudioRoot root;
    const auto file = getFactoryPresetFolder().getChildFile ("Vuva-Zavov-Iravove.vsp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    TestModuleHost author;
    buildSound (author, 0.6f);
    writePresetXml (author.getState(), file);
    // Kept as text, so that even a rewrite with an equal sound but another layout would be
    // noticed.
    const auto written = file.loadFileAsString();

    TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
    ASSERT_TRUE (pumpUntil ([&] { return ! host.isStartupLoadPending(); }));

    EXPECT_EQ (file.loadFileAsString(), written);
    // An amplitude of 0.6 shows that the file already there was loaded, and not just left alone.
    EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.6f, 1.0e-6f);
}

TEST (VwidgetAudioProcessorState, AHostBlockBeforeTheStartUpMessageStopsTheInitPresetLoad)
{
    vardel::test::ScopedStudioRoot root;
    TestModuleHost author;
    buildSound (author, 0.7f);
    const auto block = blockOf (author);

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "host thread" : "message thread");
        TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
        // The test depends on the load still waiting at this point: the block has to arrive before
        // it.
        ASSERT_TRUE (host.isStartupLoadPending());

        // The join keeps the message loop from running, so on this path whatever the host thread
        // hands over is finished by the pump below at the latest.
        if (fromHostThread)
            std::thread ([&] { applyBlock (host, block); }).join();
        else
            applyBlock (host, block);

        // The message from the constructor is still in the queue and is dispatched here. It has to
        // find that a sound was loaded and leave it alone.
        pumpMessages (200);

        EXPECT_FALSE (host.isStartupLoadPending());
        ASSERT_NE (host.getVwidget ("Sine0"), nullptr);
        // The init preset has a "Sine0" as well, so the amplitude is what tells the two sounds
        // apart.
        EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.7f, 1.0e-6f);
        EXPECT_NE (host.getVwidget ("MacroControls0"), nullptr);
    }
}

TEST (VwidgetAudioProcessorState, ARejectedHostBlockLeavesTheInitPresetToLoad)
{
    vardel::test::ScopedStudioRoot root;
    TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
    auto bad = vardel::test::makePluginState ({ juce::ValueTree (ids::VWIDGET, { { ids::type, "Nonexistent" }, { ids::id, "Nonexistent0" } }) });
    AlertLog alerts;

    // The bad block is handed over before any message is dispatched, so it meets a start-up load
    // that is still waiting. The load then goes ahead as if no block had come.
    std::thread ([&] { applyBlock (host, vardel::HostStateBlock::write (bad)); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return ! host.isStartupLoadPending(); }));

    EXPECT_EQ (alerts.shown.size(), 1);
    EXPECT_NE (host.getVwidget ("Sine0"), nullptr);
    EXPECT_EQ (host.getCurrentPresetName(), "Vuva-Zavov-Iravove");
}

//==============================================================================
TEST (VwidgetAudioProcessorState, HostThreadCallsAreServedOnTheMessageThread)
{
    struct ThreadLog : vardel::VwidgetAudioProcessor::VListener
    {
        // Adding a module is the visible part of a load, so the thread it happens on tells where
        // the load ran.
        void vwidgetAdded (Vwidget*) override { onMessageThread.add (juce::MessageManager::getInstance()->isThisTheMessageThread()); }
        juce::Array<bool> onMessageThread;
    };

    TestModuleHost author;
    buildSound (author, 0.35f);
    const auto block = blockOf (author);

    TestModuleHost host;
    ThreadLog log;
    host.addListener (&log);
    std::atomic<bool> done { false };
    juce::MemoryBlock fromHostThread;

    std::thread hostThread ([&]
    {
        applyBlock (host, block);
        host.getStateInformation (fromHostThread);
        done = true;
    });

    // The loop has to keep running while the host thread waits for its answers. Joining straight
    // away would block the thread that gives them.
    const bool finished = pumpUntil ([&] { return done.load(); });
    // Joined before any ASSERT, since returning with a thread still joinable would end the whole
    // process.
    hostThread.join();
    host.removeListener (&log);

    ASSERT_TRUE (finished);
    // An empty list would also contain no false, so this makes sure that modules were added at
    // all.
    EXPECT_FALSE (log.onMessageThread.isEmpty());
    EXPECT_FALSE (log.onMessageThread.contains (false));
    EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.35f, 1.0e-6f);
    // The host thread asked after its own load, so its block must already hold the new sound.
    EXPECT_EQ (fromHostThread, blockOf (host));
}

TEST (VwidgetAudioProcessorState, AHostThreadThatTheMessageThreadCannotServeGetsTheLastBlock)
{
    TestModuleHost host;
    buildSound (host, 0.45f);
    // Saving here also gives the host a last block to fall back on.
    const auto lastWritten = blockOf (host);
    // Changed after that save, so an old answer can be told from a current one.
    host.getVwidget ("Sine0")->getParameter ("Amp")->setDenormalisedValue (0.9f);

    juce::MemoryBlock fromHostThread;
    const auto started = juce::Time::getMillisecondCounter();

    // The message thread is busy joining the host thread and dispatches nothing meanwhile.
    std::thread ([&] { host.getStateInformation (fromHostThread); }).join();

    // The call has to wait out its timeout before falling back. The 50 ms allow for coarse timing.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) TestModuleHost::stateRequestTimeoutMs - 50);
    EXPECT_EQ (fromHostThread, lastWritten);
    // Dispatches what the timed-out request may have left in the queue while the host still
    // exists.
    pumpMessages();
}

TEST (VwidgetAudioProcessorState, TheLoadedStateNamesTheSoundAndItsPresetFile)
{
    vardel::test::ScopedStudioRoot root;
    const auto presetFile = vardel::test::makeTemporaryFolder ("state").getChildFile ("Dust.vsp");
    ASSERT_TRUE (presetFile.replaceWithText ("<PLUGIN/>"));
    const auto initPath = [] { return getFactoryPresetFolder().getChildFile ("Vuva-Zavov-Iravove.vsp").getFullPathName(); };

    // A void name gives custom data without a record, and an empty string gives a record with an
    // empty name. Both end at the init preset.
    const auto withLastLoaded = [] (const juce::var& name)
    {
        auto state = vardel::test::makePluginState ({});
        juce::ValueTree customData (ids::CUSTOMDATA);

        if (! name.isVoid())
            customData.appendChild (juce::ValueTree (ids::LastLoadedPreset, { { ids::LastLoadedPresetName, name } }), nullptr);

        state.appendChild (customData, nullptr);
        return state;
    };

    // For a host block the name comes from the recorded path with only the last extension removed,
    // so "My.Two.vsp" gives "My.Two", and the file need not exist. For a preset the given name
    // stays, even when its file is missing or is a folder and the path falls back to the init
    // preset.
    const struct
    {
        const char* name;
        juce::ValueTree state;
        juce::String presetName, presetFile;
        std::function<juce::String()> expectedPath;
        juce::String expectedName;
    } cases[] = {
        { "host block naming a preset with two dots", withLastLoaded ("/presets/My.Two.vsp"), "Host", {},
          [] { return juce::String ("/presets/My.Two.vsp"); }, "My.Two" },
        { "host block with an empty name", withLastLoaded (""), "Host", {}, initPath, "Vuva-Zavov-Iravove" },
        { "host block without the record", withLastLoaded ({}), "Host", {}, initPath, "Vuva-Zavov-Iravove" },
        { "preset whose file exists", vardel::test::makePluginState ({}), "Dust", presetFile.getFullPathName(),
          [&] { return presetFile.getFullPathName(); }, "Dust" },
        { "preset whose file is missing", vardel::test::makePluginState ({}), "Gone",
          presetFile.getSiblingFile ("Gone.vsp").getFullPathName(), initPath, "Gone" },
        { "preset whose file is a folder", vardel::test::makePluginState ({}), "Folder",
          presetFile.getParentDirectory().getFullPathName(), initPath, "Folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
        // The start-up load has to finish first, or it could come later and replace the state
        // under test.
        ASSERT_TRUE (pumpUntil ([&] { return ! host.isStartupLoadPending(); }));

        // An empty path clears what the start-up load set, so a host block is judged by its own
        // record.
        host.setCurrentPresetFile (c.presetFile);
        ASSERT_TRUE (host.setState (c.state, c.presetName));

        EXPECT_EQ (host.getLastLoadedPresetPath(), c.expectedPath());
        EXPECT_EQ (host.getCurrentPresetName(), c.expectedName);
    }
}

TEST (VwidgetAudioProcessorState, AStateSavedWithAUserPresetFindsItUnderAnotherHome)
{
    const auto relative = juce::String ("Weather/Dust Storm.vsp");
    const auto recordOf = [] (const juce::MemoryBlock& block)
    {
        return vardel::HostStateBlock::read (block.getData(), block.getSize())
            .getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::LastLoadedPreset);
    };
    // Looks the folder up at each call, so the same preset is written under whichever root is in
    // force at that moment.
    const auto writePreset = [&relative]
    {
        const auto preset = getUserPresetFolder().getChildFile (relative);
        EXPECT_TRUE (preset.getParentDirectory().createDirectory());
        TestModuleHost author;
        buildSound (author, 0.4f);
        writePresetXml (author.getState(), preset);
        return preset;
    };

    // Declared outside the block below because they carry the saved state and the old path over to
    // the second home.
    juce::MemoryBlock saved;
    juce::String firstHomePath;
    {
        vardel::test::ScopedStudioRoot firstHome;
        const auto preset = writePreset();
        firstHomePath = preset.getFullPathName();
        TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
        ASSERT_TRUE (pumpUntil ([&] { return ! host.isStartupLoadPending(); }));
        host.setCurrentPresetFile (firstHomePath);
        ASSERT_TRUE (host.setState (loadPresetXml (preset), "Dust Storm"));
        saved = blockOf (host);

        const auto record = recordOf (saved);
        EXPECT_EQ (record[ids::LastLoadedPresetName].toString(), firstHomePath) << "older readers still find the path";
        EXPECT_EQ (record[ids::LastLoadedPresetFolder].toString(), "user");
        // The place is stored as a folder kind and a path below that folder. Neither depends on
        // the home, which is what lets the second host find the file.
        EXPECT_EQ (record[ids::LastLoadedPresetRelativePath].toString(), relative);
    }

    vardel::test::ScopedStudioRoot secondHome;
    const auto here = writePreset();
    // With equal paths the old absolute one would work too, and the test would show nothing.
    ASSERT_NE (here.getFullPathName(), firstHomePath);
    TestModuleHost host;
    applyBlock (host, saved);

    EXPECT_EQ (host.getLastLoadedPresetPath(), here.getFullPathName());
    EXPECT_EQ (host.getCurrentPresetName(), "Dust Storm");
    EXPECT_NEAR (amplitudeOf (host.getVwidget ("Sine0")), 0.4f, 1.0e-6f);
    EXPECT_EQ (recordOf (blockOf (host))[ids::LastLoadedPresetName].toString(), here.getFullPathName()) << "saved again as found here";
}

TEST (VwidgetAudioProcessorState, TheLastPresetRecordIsReadByItsPlaceFirstAndOldRecordsStillLoad)
{
    vardel::test::ScopedStudioRoot root;
    const auto userPreset = getUserPresetFolder().getChildFile ("Kit/Rain.vsp");
    const auto factoryPreset = getFactoryPresetFolder().getChildFile ("Wind.vsp");
    const auto elsewhere = vardel::test::makeTemporaryFolder ("last-preset").getChildFile ("Elsewhere.vsp");
    // These files only have to exist, as their content is not loaded here.
    for (const auto& file : { userPreset, factoryPreset, elsewhere })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<PLUGIN/>"));
    }
    const juce::String otherHome = "/home/someone-else/.config/Vardel/Vardel Studio/Presets/main/";

    // The place, meaning folder and relative path, is tried first, then the absolute path. If
    // neither file exists, the answer is where the place would be. A place that climbs out with
    // "..", starts at a home folder or names an unknown folder is ignored, and the path is
    // returned even if no file is there.
    const struct
    {
        const char* name;
        juce::var folder, relativePath;
        juce::String path;
        std::function<juce::String()> expected;
    } cases[] = {
        { "a user preset's place, with the path of another home", "user", "Kit/Rain.vsp", otherHome + "Kit/Rain.vsp",
          [&] { return userPreset.getFullPathName(); } },
        { "a factory preset's place", "factory", "Wind.vsp", "/opt/elsewhere/Wind.vsp", [&] { return factoryPreset.getFullPathName(); } },
        { "a place not here, a path that is", "user", "Gone.vsp", elsewhere.getFullPathName(), [&] { return elsewhere.getFullPathName(); } },
        { "neither here: where the place would be", "user", "Gone.vsp", otherHome + "Gone.vsp",
          [] { return getUserPresetFolder().getChildFile ("Gone.vsp").getFullPathName(); } },
        { "a place that leaves its folder", "user", "../../Presets/main/Kit/Rain.vsp", "/presets/Kept.vsp", [] { return juce::String ("/presets/Kept.vsp"); } },
        { "a place with a home folder in it", "user", "~/Rain.vsp", "/presets/Kept.vsp", [] { return juce::String ("/presets/Kept.vsp"); } },
        { "an unknown folder", "system", "Kit/Rain.vsp", "/presets/Kept.vsp", [] { return juce::String ("/presets/Kept.vsp"); } },
        { "an old record: the path alone", {}, {}, elsewhere.getFullPathName(), [&] { return elsewhere.getFullPathName(); } },
        { "an old record written on Windows", {}, {}, "C:\\ProgramData\\Vardel\\Vardel Studio\\Presets\\main\\Wind.vsp",
          [&] { return factoryPreset.getFullPathName(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = vardel::test::makePluginState ({});
        juce::ValueTree record (ids::LastLoadedPreset, { { ids::LastLoadedPresetName, c.path } });
        // A void entry leaves the property out altogether, as in an old record, which is different
        // from storing an empty one.
        if (! c.folder.isVoid())
            record.setProperty (ids::LastLoadedPresetFolder, c.folder, nullptr);
        if (! c.relativePath.isVoid())
            record.setProperty (ids::LastLoadedPresetRelativePath, c.relativePath, nullptr);
        juce::ValueTree customData (ids::CUSTOMDATA);
        customData.appendChild (record, nullptr);
        state.appendChild (customData, nullptr);

        TestModuleHost host;
        ASSERT_TRUE (host.setState (state, "Host"));
        EXPECT_EQ (host.getLastLoadedPresetPath(), c.expected());
    }
}

TEST (VwidgetAudioProcessorState, CustomDataIsReplacedByTheIncomingOne)
{
    TestModuleHost host;
    buildSound (host, 0.3f);
    auto withoutCustomData = host.getState();
    withoutCustomData.removeChild (withoutCustomData.getChildWithName (ids::CUSTOMDATA), nullptr);

    ASSERT_TRUE (host.setState (withoutCustomData, "Host"));

    // A state without custom data clears what the host had instead of leaving the old labels in
    // place. The count is 0 for an empty node and for one that is absent.
    EXPECT_EQ (host.getParameterManager().getState().getChildWithName (ids::CUSTOMDATA).getNumChildren(), 0);
    EXPECT_TRUE (host.getParameterManager().getCustomDataList ("C_E_LABELS").isEmpty());
}

TEST (VwidgetAudioProcessorState, AHostGoneBeforeItsStartUpMessageLeavesTheMessageNothingToDo)
{
    vardel::test::ScopedStudioRoot root;
    AlertLog alerts;
    LogCapture log;

    {
        // No message is dispatched inside this block, so the start-up message is still queued when
        // the host is destroyed.
        TestModuleHost host (TestModuleHost::StartupLoad::initPreset);
        EXPECT_TRUE (host.isStartupLoadPending());
    }

    // A second host is alive when the message arrives, so a load that landed in the wrong instance
    // would show up as a "Sine0".
    TestModuleHost survivor;
    pumpMessages (200);

    EXPECT_EQ (survivor.getVwidget ("Sine0"), nullptr);
    EXPECT_TRUE (alerts.shown.isEmpty());
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST (VwidgetAudioProcessorState, TheMasterMacroRoutesComeBackOnlyWhenTheStateHasNone)
{
    TestModuleHost host;
    // Reads the host again at each call, so the same function serves before and after a load.
    const auto macroRoutes = [&]
    {
        juce::StringArray result;

        for (const auto& route : routings (host, ids::MODULATIONS))
            if (route.startsWith ("MasterFXMacroSlider>"))
                result.add (route);

        return result;
    };
    const auto defaults = macroRoutes();
    // With no default routes the comparison after the load would hold for two empty lists.
    ASSERT_FALSE (defaults.isEmpty());

    auto withoutRoutes = host.getState();
    withoutRoutes.getChildWithName (ids::MODULATIONS).removeAllChildren (nullptr);
    ASSERT_TRUE (host.setState (withoutRoutes, "Host"));
    EXPECT_EQ (macroRoutes(), defaults);

    auto withOneRoute = host.getState();
    auto modulations = withOneRoute.getChildWithName (ids::MODULATIONS);
    // Leaves exactly one route. A single one is enough to keep the defaults out, so they are not
    // merged into what the state brings.
    modulations.removeAllChildren (nullptr);
    modulations.appendChild (juce::ValueTree (ids::MODULATION, { { ids::source, "MasterFXMacroSlider" }, { ids::modulatorIndex, 0 },
                                                                 { ids::destination, "MasterFXFilter" }, { ids::param, "Mix" },
                                                                 { ids::depth, 0.5 }, { ids::polarity, 1 } }),
                             nullptr);
    ASSERT_TRUE (host.setState (withOneRoute, "Host"));
    EXPECT_EQ (macroRoutes(), juce::StringArray { "MasterFXMacroSlider>MasterFXFilter.Mix" });
}

TEST (VwidgetAudioProcessorState, AnAcceptedStateFinishesARunningTakeAndARefusedOneLeavesIt)
{
    TestModuleHost host;
    buildSound (host, 0.3f);
    host.prepareToPlay (48000.0, 512);
    const auto state = host.getState();

    host.getRecorder().setState (vardel::Recorder::recording);
    // A real copy is needed: plain assignment would share the tree, and the bad module would end
    // up in the state that is to be accepted below.
    auto refused = state.createCopy();
    refused.getChildWithName (ids::VWIDGETS).appendChild (juce::ValueTree (ids::VWIDGET, { { ids::type, "Nonexistent" }, { ids::id, "X0" } }), nullptr);
    EXPECT_FALSE (host.setState (refused, "Refused"));
    // Validation comes before anything is stopped, so a refused state does not cut the recording
    // short.
    EXPECT_EQ (host.getRecorder().getState(), vardel::Recorder::recording);

    EXPECT_TRUE (host.setState (state, "Accepted"));
    EXPECT_EQ (host.getRecorder().getState(), vardel::Recorder::finished);
}
