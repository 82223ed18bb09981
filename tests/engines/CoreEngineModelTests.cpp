/*
 * Checks the module behind the core engine: its stored state, nested modules, note gate, sample
 * list and embedding index. Most tests change a parameter or a node of the state tree and then
 * read the result from the sound's engine, which the module keeps in step. Loads are checked right
 * after the change that causes them, with no messages pumped in between. Tests that need other
 * modules use a host, the note gate uses a set of voices, and tests that install an error report
 * sink put the previous one back at their end.
 */
#include "engines/EngineVoices.h"
#include "core/DataFolders.h"
#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "ml/audio/SampleEmbeddingIndex.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/TestWavFiles.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardel::test
{
namespace
{
    // Turns each route into one line, "source:index>destination:param depth polarity", as in
    // "CoreEngine0:Adsr0:0>CoreEngine0:LevelMod 1.0 1", so that whole routings can be compared as
    // text.
    juce::StringArray modulationsOf (VwidgetAudioProcessor& host)
    {
        juce::StringArray lines;

        for (const auto& m : host.getParameterManager().getState().getChildWithName (ids::MODULATIONS))
            lines.add (m[ids::source].toString() + ":" + m[ids::modulatorIndex].toString() + ">" + m[ids::destination].toString()
                       + ":" + m[ids::param].toString() + " " + m[ids::depth].toString() + " " + m[ids::polarity].toString());

        return lines;
    }

    // Keeps the host's order, which a restore may change; compare through sorted() when the order
    // does not matter.
    juce::StringArray moduleIdsOf (VwidgetAudioProcessor& host)
    {
        juce::StringArray result;

        for (auto* module : host.getVwidgets())
            result.add (module->getId() + " " + module->getType());

        return result;
    }

    // Takes the list by value, so sorting leaves the caller's list as it was. The sort is
    // case-sensitive.
    juce::String sorted (juce::StringArray lines)
    {
        lines.sort (false);
        return lines.joinIntoString ("; ");
    }

    // The id must exist, since the parameter is used without a null check.
    juce::String customParameterOf (Vwidget& module, const juce::String& id)
    {
        return module.getCustomParameter (id)->getValue().toString();
    }

    /** A SAMPLE node as the state stores it. */
    juce::ValueTree sampleNode (const juce::String& name, const juce::String& path, const juce::String& selection, bool mute)
    {
        juce::ValueTree sample (ids::SAMPLE);
        sample.setProperty (ids::name, name, nullptr);
        sample.setProperty (ids::path, path, nullptr);
        // Written as "start:end:length" in frames: "900:1200:300" covers 300 frames from 900 on.
        sample.setProperty (ids::selection, selection, nullptr);
        sample.setProperty (ids::mute, mute, nullptr);
        sample.setProperty (ids::solo, false, nullptr);
        return sample;
    }

    /** A copy of a fresh CoreEngine's node whose SAMPLES list holds the given samples. */
    juce::ValueTree engineNodeWithSamples (std::initializer_list<juce::ValueTree> samples)
    {
        Vwidget_CoreEngine fresh ("CoreEngine0");
        // The copy is cut loose from the module, which is destroyed when this function returns.
        auto node = fresh.getState().createCopy();
        // A juce::ValueTree is a handle to shared data, so appending to this list changes node
        // itself.
        auto list = node.getChildWithName (ids::CUSTOMPARAMS).getChildWithName (ids::SAMPLES);

        for (const auto& sample : samples)
            list.appendChild (sample, nullptr);

        return node;
    }
}

TEST (CoreEngineModel, CustomParametersEngineModesAndVersion)
{
    Vwidget_CoreEngine engine ("CoreEngine2");

    // The SAMPLES child is listed by its type name, the others by their id, which pins the order
    // of the whole custom parameter list.
    juce::StringArray order;
    for (const auto& child : engine.getState().getChildWithName (ids::CUSTOMPARAMS))
        order.add (child.hasType (ids::SAMPLES) ? "SAMPLES" : child[ids::id].toString());

    EXPECT_EQ (order.joinIntoString (","), "parent,bounds,renderstyle,Selections,SamplePaths,SAMPLES,TabIndex,SlotIndex,MIDIMode");
    EXPECT_EQ (customParameterOf (engine, "MIDIMode"), "All Notes");
    EXPECT_EQ (customParameterOf (engine, "TabIndex"), "-1");
    EXPECT_EQ (engine.getState()[ids::version].toString(), "1.1");
    EXPECT_EQ (engine.getParameterSpecs().size(), 49u);
    EXPECT_EQ (engine.getNumSampleNames(), 4);
    EXPECT_EQ (engine.getSampleName (2), "Granular");
    // Four names mean that 0 to 3 are valid; the first index past them throws instead of returning
    // an empty name.
    EXPECT_THROW (engine.getSampleName (4), std::out_of_range);
    // Repeated calls hand out the same tree object, and once it exists createSamplesTree gives
    // back null instead of a second one.
    EXPECT_EQ (engine.getSamplesTree(), engine.getSamplesTree());
    EXPECT_EQ (engine.createSamplesTree(), nullptr);

    // The type is twice the value, cut to a whole number: 0.99 gives 1.98 and so type 1, and 2 is
    // reached at 1.0.
    const std::pair<float, int> modes[] { { 0.0f, 0 }, { 0.5f, 1 }, { 0.99f, 1 }, { 1.0f, 2 } };
    for (const auto& [value, mode] : modes)
    {
        engine.getParameter ("Mode")->setDenormalisedValue (value);
        EXPECT_EQ (engine.getSound().engine.engineType.load(), mode) << value;
    }

    // The cycle settings are kept, and nothing is asked of the analysis.
    engine.getParameter ("Cycles")->setDenormalisedValue (4000.0f);
    engine.getParameter ("Tracking")->setDenormalisedValue (0.25f);
    EXPECT_FLOAT_EQ (engine.getSound().engine.cycleSettings[2].load(), 4000.0f);
    EXPECT_FLOAT_EQ (engine.getSound().engine.cycleSettings[0].load(), 0.25f);
    EXPECT_FALSE (engine.getSound().engine.isThreadRunning());

    engine.setMidiModeIndex (3);
    EXPECT_EQ (customParameterOf (engine, "MIDIMode"), "D3");
    // An index beyond the choices stores an empty text; the D3 from before is not kept.
    engine.setMidiModeIndex (40);
    EXPECT_EQ (customParameterOf (engine, "MIDIMode"), "");
}

TEST (CoreEngineModel, NewEngineNestsItsEnvelopesAndRestoringAddsNothing)
{
    // Declared before the host, so it is still in place while the host is destroyed.
    ScopedStudioRoot root;
    TestModuleHost host;
    auto* engine = host.createVwidget (types::CoreEngine, "");
    ASSERT_NE (engine, nullptr);
    ASSERT_EQ (engine->getId(), "CoreEngine0");

    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ (engine->nestedVwidgets.size(), 2u);
    EXPECT_EQ (engine->nestedVwidgets[0]->getId() + " " + engine->nestedVwidgets[0]->getType(), "CoreEngine0:Adsr0 Adsr");
    EXPECT_EQ (engine->nestedVwidgets[1]->getId() + " " + engine->nestedVwidgets[1]->getType(), "CoreEngine0:Adsr1 ScaledAdsr");

    const auto modulations = modulationsOf (host);
    EXPECT_TRUE (modulations.contains ("CoreEngine0:Adsr0:0>CoreEngine0:LevelMod 1.0 1"));
    EXPECT_TRUE (modulations.contains ("CoreEngine0:Adsr1:0>CoreEngine0:PitchMod 1.0 1"));

    // A route to a parameter the voices do not bind reaches nothing, and breaks nothing.
    EXPECT_NO_THROW (host.getParameterManager().addModulation ("CoreEngine0:Adsr0", 0, "CoreEngine0", "NOR", 1.0f, 1));

    // Both snapshots are taken after the extra route was added, so the restore has to bring that
    // one back too.
    const auto modules = moduleIdsOf (host);
    const auto routes = modulationsOf (host);

    // The second round restores a state that already came out of a restore, so modules or routes
    // doubled by restoring would show up.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (host.setState (host.getState(), "Again"));
        // A restore builds nested modules before their parent: the same sets, in another order.
        EXPECT_EQ (sorted (moduleIdsOf (host)), sorted (modules));
        EXPECT_EQ (sorted (modulationsOf (host)), sorted (routes));
        EXPECT_EQ (host.getVwidget ("CoreEngine0")->nestedVwidgets.size(), 2u);
    }
}

TEST (CoreEngineModel, SoloInOneEngineMutesTheOthersThroughTheHost)
{
    ScopedStudioRoot root;
    TestModuleHost host;
    auto* first = host.createVwidget (types::CoreEngine, "");
    auto* second = host.createVwidget (types::CoreEngine, "");
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->getId(), "CoreEngine1");

    // Reads the value in the parameter's own range, where a switch is exactly 0 or 1 and can be
    // compared for equality.
    auto value = [] (Vwidget* m, const char* id) { return m->getParameter (id)->getDenormalisedValue(); };

    // Solo writes the Mute of the other engine and leaves the soloed engine's own Mute alone.
    first->getParameter ("Solo")->setDenormalisedValue (1.0f);
    EXPECT_EQ (value (second, "Mute"), 1.0f);
    EXPECT_EQ (value (first, "Mute"), 0.0f);

    // Ending the solo also takes back the mute that it set on the other engine.
    first->getParameter ("Solo")->setDenormalisedValue (0.0f);
    EXPECT_EQ (value (second, "Mute"), 0.0f);

    // Mute on while soloed turns the solo off.
    first->getParameter ("Solo")->setDenormalisedValue (1.0f);
    first->getParameter ("Mute")->setDenormalisedValue (1.0f);
    EXPECT_EQ (value (first, "Solo"), 0.0f);

    // A removed engine no longer reaches the host.
    host.removeVwidget ("CoreEngine1");
    // The pointer second is not used from here on, as its module has left the host. Mute goes off
    // first, so the solo that follows starts from an unmuted engine.
    first->getParameter ("Mute")->setDenormalisedValue (0.0f);
    EXPECT_NO_THROW (first->getParameter ("Solo")->setDenormalisedValue (1.0f));
}

TEST (CoreEngineModel, NoteGate)
{
    // One request to a voice and the note it should end up playing. The low bits of flags hold the
    // note number, and the bits from 0x80 up qualify the request.
    struct Case
    {
        int voice, flags;
        bool nor;
        const char* midiMode;
        bool autoplay;
        int played; // -1: the voice does not start
    };

    // Note 60 with bit 0x80 set, the form in which voice 8 is started for autoplay.
    constexpr int autoplayNote = 60 | 0x80;
    // With a trigger note set, just that note starts the voice, and it sounds at 60: "C#3" lets 61
    // through and stops 60 and 62. A name that is not known acts as note 58. Notes with 0x400
    // start while NOR is on and plain notes while it is off. With Autoplay on, voice 1 refuses a
    // plain note, while voice 8 takes the autoplay note; with Autoplay off, voice 8 refuses it.
    const Case cases[] {
        { 0, 64, false, "All Notes", false, 64 },
        { 3, 61, false, "C#3", false, 60 },
        { 3, 62, false, "C#3", false, -1 },
        { 3, 60, false, "C#3", false, -1 },
        { 0, 58, false, "no such note", false, 60 },
        { 0, 60, false, "no such note", false, -1 },
        { 0, 60 | 0x400, false, "All Notes", false, -1 },
        { 0, 60, true, "All Notes", false, -1 },
        { 0, 62 | 0x400, true, "All Notes", false, 62 },
        { 1, 60, false, "All Notes", true, -1 },
        { 8, autoplayNote, false, "All Notes", true, 60 },
        { 8, autoplayNote, false, "All Notes", false, -1 },
    };

    // Nine voices, because the autoplay cases use index 8.
    EngineVoices voices (9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + juce::String::toHexString (c.flags) + " " + c.midiMode);
        auto& engine = *voices.module;
        voices.set ("NOR", c.nor ? 1.0f : 0.0f);
        voices.set ("Autoplay", c.autoplay ? 1.0f : 0.0f);
        // Written to the node as text, which also allows a name that is no note.
        engine.getCustomParameter ("MIDIMode")->node.setProperty (ids::value, c.midiMode, nullptr);
        // Without the reset, a note held since an earlier case would look as if this case had
        // started it.
        voices.voice (c.voice).reset();

        engine.startNote (c.voice, c.flags, 1.0f);
        const auto& oscillator = voices.voice (c.voice).getOscillator();

        EXPECT_EQ (oscillator.isNoteHeld(), c.played >= 0);

        if (c.played >= 0)
        {
            // Equal temperament around A = 440 Hz at note 69: note 60 gives 440 * 2^(-9/12), about
            // 261.63 Hz. This also shows that a trigger note of 61 or 58 sounds at 60 and not at
            // its own pitch.
            EXPECT_NEAR (oscillator.getFrequency(), 440.0f * std::exp2 ((float) (c.played - 69) / 12.0f), 0.01f);
        }
    }

    // The autoplay voice ignores a stop request while autoplay is on, but obeys a reset request.
    voices.set ("Autoplay", 1.0f);
    voices.module->startNote (8, autoplayNote, 1.0f);
    // Bit 0x100 asks for a stop, which the running autoplay voice ignores.
    voices.module->startNote (8, autoplayNote | 0x100, 1.0f);
    EXPECT_TRUE (voices.voice (8).getOscillator().isNoteHeld());
    // With 0x200 added the request is a reset, and the note ends although Autoplay is still on.
    voices.module->startNote (8, autoplayNote | 0x100 | 0x200, 1.0f);
    EXPECT_FALSE (voices.voice (8).getOscillator().isNoteHeld());

    voices.set ("Autoplay", 0.0f);
    // With Autoplay off startNote would refuse this note, so the voice is started directly. The
    // stop bit alone is then enough to end it.
    voices.voice (8).noteOn (autoplayNote, 1.0f, 8);
    voices.module->startNote (8, autoplayNote | 0x100, 1.0f);
    EXPECT_FALSE (voices.voice (8).getOscillator().isNoteHeld());
}

TEST (CoreEngineModel, OldStatesTakeTheTriggerNoteFromTheParameter)
{
    // The same parameter value is stored under both versions; the version and the custom parameter
    // decide which of the two is believed.
    for (const auto& [version, expected] : { std::pair { "1.0", "C#3" }, std::pair { "1.1", "All Notes" } })
    {
        SCOPED_TRACE (version);
        Vwidget_CoreEngine stored ("CoreEngine0");
        auto node = stored.getState().createCopy();
        node.setProperty (ids::version, version, nullptr);
        // For "1.0" this value has to come out as "C#3". For "1.1" it must have no effect, because
        // the custom parameter still says "All Notes".
        node.getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, "MIDIMode").setProperty (ids::value, 0.4, nullptr);
        // States before "1.1" kept the trigger note in the parameter only.
        if (juce::String (version) == "1.0")
            node.getChildWithName (ids::CUSTOMPARAMS).removeChild (node.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "MIDIMode"), nullptr);

        // A second module with the same id takes the state; the first one just served to produce a
        // complete node.
        Vwidget_CoreEngine engine ("CoreEngine0");
        FakeVwidgetHost host;
        engine.restoreState (node, host);
        EXPECT_EQ (customParameterOf (engine, "MIDIMode"), expected);
    }
}

TEST (CoreEngineModel, SamplePathsFolderBecomesOneSamplePerAudioFileAndOneLoad)
{
    const auto folder = makeTemporaryFolder ("samplepaths");
    const auto inner = folder.getChildFile ("inner");
    // The lengths all differ, so a length or an offset is enough to tell which file landed in
    // which slot.
    const int lengths[] { 1000, 400, 2500, 700, 300 };
    const char* names[] { "a.wav", "b.WAV", "inner/c.wav", "inner/deeper/d.wav", "e.wav" };

    for (int i = 0; i < 5; ++i)
        writeConstantWav (folder.getChildFile (names[i]), 48000.0, 1, lengths[i], 0.3f);

    // The folder also holds a file that is no audio, which must not become a sample.
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    // The link points back to the top folder. A scan that followed it would meet the same files
    // again and again.
    std::filesystem::create_directory_symlink (folder.getFullPathName().toStdString(),
                                               inner.getChildFile ("loop").getFullPathName().toStdString());

    Vwidget_CoreEngine engine ("CoreEngine0");
    // Setting the path does the whole import within this call: the folder is scanned, the samples
    // are added and the load is run.
    engine.getCustomParameter ("SamplePaths")->node.setProperty (ids::value, folder.getFullPathName(), nullptr);

    const auto& samples = engine.getSamplesTree()->tree;
    juce::StringArray sampleNames;
    for (const auto& s : samples)
        sampleNames.add (s[ids::name].toString());

    // In path order, folder by folder.
    EXPECT_EQ (sampleNames.joinIntoString (","), "a,b,e,c,d");
    // The path works as a one-time command and is emptied once its files are in the list.
    EXPECT_EQ (customParameterOf (engine, "SamplePaths"), "");
    // Five samples were added, but the loader ran once and not once per sample.
    EXPECT_EQ (engine.getSampleLoader().getLoadCount(), 1);

    auto& store = engine.getSound().engine;
    ASSERT_EQ (store.samples.size(), 5);
    int offset = 0;

    // The indices follow the list order a, b, e, c, d. The samples lie one after another in the
    // store, so the offsets come out as 0, 1000, 1400, 1700 and 4200.
    for (const int file : { 0, 1, 4, 2, 3 })
    {
        // Cuts the path down to the sample's name: "inner/deeper/d.wav" becomes "d". A name
        // without a slash passes the first cut whole.
        const auto i = samples.indexOf (samples.getChildWithProperty (ids::name, juce::String (names[file]).fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (".", false, false)));
        EXPECT_EQ (store.getSampleOffset (i), offset) << i;
        EXPECT_EQ (store.getSampleLength (i), lengths[file]) << i;
        offset += lengths[file];
    }

    // The same name again replaces the path instead of adding a sample.
    const auto other = writeConstantWav (makeTemporaryFolder ("other").getChildFile ("a.wav"), 48000.0, 1, 50, 0.3f);
    engine.getCustomParameter ("SamplePaths")->node.setProperty (ids::value, other.getFullPathName(), nullptr);
    // Still five samples, with the first now 50 frames long instead of 1000.
    EXPECT_EQ (samples.getNumChildren(), 5);
    EXPECT_EQ (samples.getChild (0)[ids::path].toString(), other.getFullPathName());
    EXPECT_EQ (store.getSampleLength (0), 50);
}

TEST (CoreEngineModel, RestoredSamplesLoadOnceWithClippedSelectionsAndMutesInPlace)
{
    const auto folder = makeTemporaryFolder ("restore");
    const auto a = writeConstantWav (folder.getChildFile ("a.wav"), 48000.0, 1, 1000, 0.3f);
    const auto c = writeConstantWav (folder.getChildFile ("c.wav"), 48000.0, 2, 600, 0.3f);
    const auto missing = folder.getChildFile ("b.wav").getFullPathName();

    // Three different cases: a selection that runs past the 1000 frames of "a", a file that does
    // not exist, and one that fits its 600 frames and is muted.
    const auto node = engineNodeWithSamples ({ sampleNode ("a", a.getFullPathName(), "900:1200:300", false),
                                               sampleNode ("b", missing, "5:50:45", true),
                                               sampleNode ("c", c.getFullPathName(), "100:200:100", true) });

    auto reports = std::make_shared<LocalErrorReportSink>();
    // The previous sink is kept, so that it can be put back at the end of the test.
    const auto previous = ErrorReportSink::install (reports);

    Vwidget_CoreEngine engine ("CoreEngine0");
    FakeVwidgetHost host;
    engine.restoreState (node, host);

    // The restore brings three samples with their selections and mutes, and all of it costs one
    // load.
    EXPECT_EQ (engine.getSampleLoader().getLoadCount(), 1);
    const auto& samples = engine.getSamplesTree()->tree;
    ASSERT_EQ (samples.getNumChildren(), 3);
    // The selection keeps its length and moves back until it fits: 1000 - 300 = 700. The missing
    // file has no length to clip against, so its selection stays as stored.
    EXPECT_EQ (samples.getChild (0)[ids::selection].toString(), "700:1000:300");
    EXPECT_EQ (samples.getChild (1)[ids::selection].toString(), "5:50:45");
    EXPECT_EQ (samples.getChild (2)[ids::selection].toString(), "100:200:100");

    auto& store = engine.getSound().engine;
    ASSERT_EQ (store.samples.size(), 3);
    // The missing file keeps its slot with length 0, so store and list share the same indices, and
    // "c" starts right after the 1000 frames of "a".
    EXPECT_EQ (store.getSampleLength (1), 0);
    EXPECT_EQ (store.getSampleOffset (2), 1000);
    // Selection starts count from the beginning of the whole store: offset 1000 plus 100 within
    // the file.
    EXPECT_EQ (store.getSelectionStart (2), 1100);
    EXPECT_FALSE (store.samples[0].muted.load());
    EXPECT_TRUE (store.samples[2].muted.load());
    EXPECT_EQ (store.currentSample.load(), 0);

    // The missing file is reported once, however often it is loaded.
    engine.getSampleLoader().reload();
    EXPECT_EQ (reports->getLines ("samples").size(), 1);
    EXPECT_TRUE (reports->getLines ("samples")[0].contains (missing));

    // Each removal reloads the rest; removing the last leaves the samples loaded before it.
    auto list = engine.getSamplesTree()->tree;
    // The list is a handle to the module's own tree, so each removal is seen by the module at
    // once.
    while (list.getNumChildren() > 0)
        list.removeChild (0, nullptr);

    // Removing "a" and then "b" leaves "c" loaded. Removing "c" empties the list, but an empty
    // list replaces nothing.
    ASSERT_EQ (store.samples.size(), 1);
    EXPECT_EQ (store.samples[0].path, c.getFullPathName());
    EXPECT_EQ (store.getSampleLength (0), 600);
    EXPECT_TRUE (engine.getSound().isOpen());

    ErrorReportSink::install (previous);
}

TEST (CoreEngineModel, ListOfUnreadableFilesKeepsTheLoadedSamplesAndReportsTheFiles)
{
    const auto folder = makeTemporaryFolder ("unreadable");
    const auto a = writeConstantWav (folder.getChildFile ("a.wav"), 48000.0, 1, 100, 0.3f);
    const auto broken = folder.getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    const auto gone = folder.getChildFile ("gone.wav").getFullPathName();

    auto reports = std::make_shared<LocalErrorReportSink>();
    const auto previous = ErrorReportSink::install (reports);

    Vwidget_CoreEngine engine ("CoreEngine0");
    int loadedCalls = 0;
    // Counts the loads that really replaced the samples; one that finds nothing readable must not
    // call this.
    engine.getSampleLoader().onLoaded = [&] (bool) { ++loadedCalls; };
    engine.loadSamples ({ a.getFullPathName() });
    ASSERT_TRUE (engine.getSound().isOpen());
    ASSERT_EQ (loadedCalls, 1);

    // Path lists that yield no sample, each with a text that names the case when a check fails.
    struct LoadsNothing { const char* what; juce::StringArray paths; };
    const LoadsNothing cases[] = {
        { "a missing file", { gone } },
        { "a file that is no audio", { broken.getFullPathName() } },
        { "both", { gone, broken.getFullPathName() } },
        { "no file at all", {} },
    };

    // The cases run on the same engine without a reset, so the first file has to survive all four
    // in a row.
    for (const auto& c : cases)
    {
        engine.loadSamples (c.paths);
        const auto& store = engine.getSound().engine;
        EXPECT_TRUE (engine.getSound().isOpen()) << c.what;
        ASSERT_EQ (store.samples.size(), 1) << c.what;
        EXPECT_EQ (store.getSampleLength (0), 100) << c.what;
        EXPECT_EQ (store.samples[0].path, a.getFullPathName()) << c.what;
        EXPECT_FALSE (store.samples[0].muted.load()) << c.what;
    }

    EXPECT_EQ (loadedCalls, 1) << "nothing was replaced";
    const auto lines = reports->getLines ("samples");
    // Each bad file turns up in two of the cases but is reported once, so four failed reads leave
    // two lines.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains (gone));
    EXPECT_TRUE (lines[1].contains (broken.getFullPathName()));

    ErrorReportSink::install (previous);
}
}

namespace vardel::test
{
TEST (CoreEngineModel, BuildsTheSampleEmbeddingIndexWhenTheFileIsThere)
{
    const ScopedStudioRoot root;
    // Without the file there is no index at all, and the getter returns null instead of an empty
    // one.
    EXPECT_EQ (Vwidget_CoreEngine ("CoreEngine0").getSampleEmbeddingIndex(), nullptr);

    const auto csv = getProductDataFolder().getChildFile ("embeddings_full_paths.csv");
    ASSERT_TRUE (csv.getParentDirectory().createDirectory());
    // One row per sample: the path, then the numbers of its vector, here two, which gives the
    // dimension checked below.
    ASSERT_TRUE (csv.replaceWithText ("/a/one.wav,0.6,0.8\n/b/two.wav,1,0\n"));

    // A new engine is built now that the file exists.
    const Vwidget_CoreEngine engine ("CoreEngine0");
    const auto* index = engine.getSampleEmbeddingIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_TRUE (index->hasIndex());
    EXPECT_EQ (index->getDimension(), 2u);
    // The second row equals the query, while the first has a dot product of just 0.6 with it. The
    // pair's second member is the row, counted from 0, hence 1.
    EXPECT_EQ (index->findNearest ({ 1.0f, 0.0f }, 1).front().second, 1u);
}
}
