#include "framework/VwidgetAudioProcessor.h"

#include "core/SettingsStore.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <thread>

namespace vardel::test
{
namespace
{
    /** Attaches every parameter of its module; a modulation source also gets one single-value modulator. */
    class AttachedProcessor : public TestProcessor
    {
    public:
        // The base constructor receives the callback list, so the owner's parameter specs are read
        // before this body runs and must already be in place in the owner.
        AttachedProcessor (Vwidget& owner, bool modulationSource)
            : TestProcessor (owner, callbacksFor (owner))
        {
            if (! modulationSource)
                return;

            // A plain processor has returned by now, so only a modulation source registers a
            // modulator. The modulator points at a member of this object rather than holding a
            // value of its own.
            auto& modulator = addModulator (false);
            modulator.values = &value;
            modulator.numValues = 1;
        }

        // Read through the pointer stored in the modulator, so its address has to stay valid for
        // as long as the modulator is used.
        float value = 0.0f;

    private:
        // Static because it is evaluated as an argument to the base constructor, when no part of
        // this object has been constructed yet.
        static std::vector<ParameterCallbackSpec> callbacksFor (Vwidget& owner)
        {
            std::vector<ParameterCallbackSpec> callbacks;

            // The callbacks do nothing with the value they get; an entry is there only to bind the
            // parameter's id.
            for (const auto& parameter : owner.getParameterSpecs())
                callbacks.push_back ({ parameter.id, [] (float) {}, 0 });

            return callbacks;
        }
    };

    TestVwidget::ProcessorFactory attached (bool modulationSource)
    {
        // The flag is captured by copy because the factory is called after this function has
        // returned.
        return [modulationSource] (Vwidget& owner) { return std::make_unique<AttachedProcessor> (owner, modulationSource); };
    }

    /** An engine stand-in: "Mute" and "Solo", and a nested envelope made when it is linked. */
    class EngineLikeModule : public TestVwidget
    {
    public:
        EngineLikeModule (const juce::String& type, const juce::String& id)
            : TestVwidget (type, id, linearSpecs ({ "Mute", "Solo" }), attached (false))
        {
        }

        void linkNestedVwidgets (IVwidgetHost& host) override
        {
            // The parent's id and the index 0 shape the nested id: parent "Tab1CoreEngine0" gives
            // "Tab1CoreEngine0:Adsr0". If the host returns null, nothing is added and the engine
            // stays without an envelope.
            if (auto* envelope = host.createNestedVwidget (types::Adsr, getId(), types::Adsr, 0))
                addNestedVwidget (envelope);
        }
    };

    // Turns a type and its parameter names into a creator for the registry. Only the id is left
    // open, to be supplied for each module made.
    VwidgetFactory::Creator plain (const juce::String& type, std::initializer_list<const char*> parameterIds,
                                   bool modulationSource = false)
    {
        const auto processors = attached (modulationSource);
        // Converted before the lambda is made: the array behind an initializer_list does not
        // outlive the call, whereas the captured specs live as long as the creator.
        const auto specs = linearSpecs (parameterIds);
        return [type, specs, processors] (const juce::String& id) -> std::unique_ptr<Vwidget>
        {
            return std::make_unique<TestVwidget> (type, id, specs, processors);
        };
    }

    VwidgetFactory::Creator engine (const juce::String& type)
    {
        return [type] (const juce::String& id) -> std::unique_ptr<Vwidget> { return std::make_unique<EngineLikeModule> (type, id); };
    }

    const VwidgetFactory::Registry& testRegistry()
    {
        // Built on the first call and then shared for the rest of the run. Initialisation of a
        // local static is thread-safe, which matters because one test first reaches it from a
        // second thread.
        static const VwidgetFactory::Registry registry {
            { types::AudioOut, [] (const juce::String& id) -> std::unique_ptr<Vwidget>
              {
                  // The id picks the parameter set here, as the master and the numbered outputs
                  // share one type: "Master" gets four parameters, "AudioOut1" only two.
                  const auto specs = id == "Master" ? linearSpecs ({ "Volume", "Mute", "Autoplay", "FXActivation" })
                                                    : linearSpecs ({ "Volume", "Mute" });
                  return std::make_unique<TestVwidget> (types::AudioOut, id, specs, attached (false));
              } },
            { types::Filter, plain (types::Filter, { "Cutoff" }) },
            { types::ConvolutionReverb, plain (types::ConvolutionReverb, { "Mix" }) },
            { types::MacroSlider, plain (types::MacroSlider, { "Macro" }, true) },
            { types::Adsr, plain (types::Adsr, { "Attack" }, true) },
            { types::Sine, plain (types::Sine, { "Amp" }) },
            { types::XYPad, plain (types::XYPad, { "onClick", "toggleOn" }) },
            { types::CoreEngine, engine (types::CoreEngine) },
            { types::Morphane, engine (types::Morphane) },
            { types::Vehicle, engine (types::Vehicle) },
        };
        return registry;
    }

    // Keeps the host's own order. Nested modules are entries in that list too, so an engine
    // contributes two ids: its own and its envelope's.
    juce::StringArray idsOf (const VwidgetAudioProcessor& host)
    {
        juce::StringArray ids;

        for (auto* module : host.getVwidgets())
            ids.add (module->getId());

        return ids;
    }

    // Reads the connections back from the state tree as "source>destination", in stored order. A
    // missing connections node yields an invalid tree with no children, and so an empty array.
    juce::StringArray connectionsOf (VwidgetAudioProcessor& host)
    {
        juce::StringArray connections;

        for (const auto& connection : host.getParameterManager().getState().getChildWithName (ids::CONNECTIONS))
            connections.add (connection[ids::source].toString() + ">" + connection[ids::destination].toString());

        return connections;
    }

    // The order counts, since whole arrays are compared: the master, the four tab outputs, then
    // the three master effects.
    const juce::StringArray fixedIds { "Master", "AudioOut1", "AudioOut2", "AudioOut3", "AudioOut4",
                                       "MasterFXFilter", "MasterFXConvolutionReverb", "MasterFXMacroSlider" };

    // GoogleTest makes a new fixture object for each test, so each one starts with its own host
    // holding only the fixed modules.
    class ModuleHostTest : public ::testing::Test
    {
    protected:
        TestModuleHost host { testRegistry() };
    };
}

TEST_F (ModuleHostTest, StartsWithTheOutputsAndTheMasterEffects)
{
    EXPECT_EQ (idsOf (host), fixedIds);
    ASSERT_NE (host.getMasterOutput(), nullptr);
    // Output 0 is the master; the tab outputs follow it.
    EXPECT_EQ (host.getMasterOutput(), host.getOutput (0));
    EXPECT_EQ (host.getMasterOutput()->getParameter ("FXActivation")->getDenormalisedValue(), 0.0f);

    // The macro's two default modulations.
    const auto modulations = host.getParameterManager().getState().getChildWithName (ids::MODULATIONS);
    ASSERT_EQ (modulations.getNumChildren(), 2);
    EXPECT_EQ (modulations.getChild (0)[ids::destination].toString(), "MasterFXFilter");
    EXPECT_EQ (modulations.getChild (0)[ids::param].toString(), "Cutoff");
    // The depth is stored as a double, so it is narrowed to float before being compared with a
    // float literal.
    EXPECT_FLOAT_EQ ((float) (double) modulations.getChild (0)[ids::depth], -0.8f);
    EXPECT_EQ (modulations.getChild (1)[ids::destination].toString(), "MasterFXConvolutionReverb");
    EXPECT_EQ (modulations.getChild (1)[ids::param].toString(), "Mix");
}

TEST_F (ModuleHostTest, AtMostFourModulesOfOneTypePerTabPrefix)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NE (host.createVwidget (types::Sine, "Tab1"), nullptr);

    // Taken after the fourth module, so the comparison below shows that the refused fifth one left
    // nothing behind in the list.
    const auto before = idsOf (host);
    EXPECT_EQ (host.createVwidget (types::Sine, "Tab1"), nullptr);
    EXPECT_EQ (idsOf (host), before);

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (before.contains ("Tab1Sine" + juce::String (i)));

    // Another prefix has its own four.
    ASSERT_NE (host.createVwidget (types::Sine, "Tab2"), nullptr);
    EXPECT_EQ (host.getVwidgets().getLast()->getId(), "Tab2Sine0");
}

TEST_F (ModuleHostTest, RefusesUnknownTypesAndTabDigitsOutsideOneToFour)
{
    const auto before = idsOf (host);

    // The first two rows fail on the type: an empty prefix and "Tab1" are both accepted elsewhere.
    // The others use known types and fail on the prefix, with digits just below and above the
    // range (0 and 5), far outside it (9), and no digit at all (X).
    for (const auto& [type, prefix] : std::vector<std::pair<juce::String, juce::String>> {
             { "MasterFX", "" }, { "NoSuchModule", "Tab1" }, { types::CoreEngine, "Tab0" },
             { types::CoreEngine, "Tab5" }, { types::Sine, "Tab9" }, { types::Vehicle, "TabX" } })
    {
        EXPECT_EQ (host.createVwidget (type, prefix), nullptr) << type << " " << prefix;
    }

    EXPECT_EQ (idsOf (host), before);

    // Restoring from state takes no separate prefix, so the tab has to be read from the id:
    // "Tab7Vehicle0" is refused for its 7 although the type is known.
    juce::ValueTree node (ids::VWIDGET, { { ids::type, types::Vehicle }, { ids::id, "Tab7Vehicle0" } });
    EXPECT_EQ (host.addVwidgetFromState (node), nullptr);
    EXPECT_EQ (idsOf (host), before);
}

TEST_F (ModuleHostTest, EnginesFeedTheMasterAndTheirTabOutput)
{
    ASSERT_NE (host.createVwidget (types::Vehicle, "Tab3"), nullptr);
    ASSERT_NE (host.createVwidget (types::CoreEngine, ""), nullptr);
    ASSERT_NE (host.createVwidget (types::Sine, "Tab2"), nullptr);

    // The tab digit selects the second destination: "Tab3" leads to AudioOut3, and an empty prefix
    // falls back to AudioOut1. The oscillator on "Tab2" is no engine and gets no automatic
    // connection.
    EXPECT_EQ (connectionsOf (host), juce::StringArray ({ "Tab3Vehicle0>Master", "Tab3Vehicle0>AudioOut3",
                                                          "CoreEngine0>Master", "CoreEngine0>AudioOut1" }));
}

TEST_F (ModuleHostTest, ConnectionsThatWouldCloseALoopAreRefused)
{
    auto* a = host.createVwidget (types::Sine, "");
    auto* b = host.createVwidget (types::Sine, "");
    auto* c = host.createVwidget (types::Sine, "");
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    EXPECT_TRUE (host.connectVwidgets (a->getId(), b->getId()));
    EXPECT_TRUE (host.connectVwidgets (b->getId(), c->getId()));
    // With a to b and b to c in place, b to a would close a loop of two, c to a a loop of three,
    // and a to a a loop of one. The last refusal is for an id that does not exist.
    EXPECT_FALSE (host.connectVwidgets (b->getId(), a->getId()));
    EXPECT_FALSE (host.connectVwidgets (c->getId(), a->getId()));
    EXPECT_FALSE (host.connectVwidgets (a->getId(), a->getId()));
    EXPECT_FALSE (host.connectVwidgets (a->getId(), "Nowhere"));

    // A modulation source has no audio node.
    EXPECT_FALSE (host.connectVwidgets ("MasterFXMacroSlider", a->getId()));
    // Only the two accepted connections are stored; the refused attempts left no trace in the
    // state.
    EXPECT_EQ (connectionsOf (host).size(), 2);
}

TEST_F (ModuleHostTest, NestedModulesAreAddedAfterAndRemovedBeforeTheirParent)
{
    ModuleSetLog log;
    host.addListener (&log);

    auto* engineModule = host.createVwidget (types::CoreEngine, "Tab1");
    ASSERT_NE (engineModule, nullptr);
    EXPECT_EQ (log.events, juce::StringArray ({ "added Tab1CoreEngine0", "added Tab1CoreEngine0:Adsr0" }));

    auto* nested = host.getVwidget ("Tab1CoreEngine0:Adsr0");
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested, engineModule->getNestedVwidget ("Tab1CoreEngine0:Adsr0"));
    // The parent exists but has no such child, so the lookup gives null instead of falling back to
    // the parent.
    EXPECT_EQ (host.getVwidget ("Tab1CoreEngine0:Adsr7"), nullptr);

    log.events.clear();
    host.removeVwidget ("Tab1CoreEngine0");
    EXPECT_EQ (log.events, juce::StringArray ({ "removed Tab1CoreEngine0:Adsr0", "removed Tab1CoreEngine0" }));
    EXPECT_EQ (idsOf (host), fixedIds);
    EXPECT_TRUE (connectionsOf (host).isEmpty());

    log.events.clear();
    // Removing an id that is already gone is a no-op, and listeners hear nothing of it.
    host.removeVwidget ("Tab1CoreEngine0");
    EXPECT_TRUE (log.events.isEmpty());
    // The log is a local, while the host belongs to the fixture and lives longer, so it must be
    // deregistered before it goes out of scope.
    host.removeListener (&log);
}

TEST_F (ModuleHostTest, RemovingAllEnginesKeepsTheFixedModulesAndTheOthers)
{
    for (const auto& type : { types::CoreEngine, types::Morphane, types::Vehicle })
        for (const auto* prefix : { "Tab1", "Tab2" })
            ASSERT_NE (host.createVwidget (type, prefix), nullptr);

    ASSERT_NE (host.createVwidget (types::Sine, "Tab1"), nullptr);

    juce::StringArray expected (fixedIds);
    expected.add ("Tab1Sine0");

    host.removeAllEngines();
    EXPECT_EQ (idsOf (host), expected);
    EXPECT_FALSE (host.isSuspended());

    // An empty list of modules to keep still spares the fixed ones; only the oscillator goes.
    host.removeVwidgetsExcept ({});
    EXPECT_EQ (idsOf (host), fixedIds);
}

TEST_F (ModuleHostTest, SoloMutesTheOtherEnginesAndUnsoloUnmutesThem)
{
    std::vector<Vwidget*> engines;

    for (const auto& [type, prefix] : std::vector<std::pair<juce::String, juce::String>> {
             { types::CoreEngine, "Tab1" }, { types::Morphane, "Tab2" }, { types::Vehicle, "Tab3" }, { types::CoreEngine, "Tab4" } })
        engines.push_back (host.createVwidget (type, prefix));

    // Dereferences the parameter directly, so it may only be used with a module that has one of
    // that name.
    auto value = [] (Vwidget* module, const char* parameter) { return module->getParameter (parameter)->getDenormalisedValue(); };

    // Sets up a state that contradicts the expected result: the engine about to be soloed is
    // muted, and two others are soloed. The checks below therefore cannot pass on default values
    // alone.
    engines[2]->getParameter ("Solo")->setDenormalisedValue (1.0f);
    engines[0]->getParameter ("Mute")->setDenormalisedValue (1.0f);
    engines[1]->getParameter ("Solo")->setDenormalisedValue (1.0f);

    host.soloEngine (*engines[0]);
    EXPECT_EQ (value (engines[0], "Mute"), 0.0f);

    for (int i : { 1, 2, 3 })
    {
        EXPECT_EQ (value (engines[(size_t) i], "Mute"), 1.0f) << i;
        EXPECT_EQ (value (engines[(size_t) i], "Solo"), 0.0f) << i;
    }

    // The nested envelopes are no engines and have no such parameters.
    EXPECT_EQ (host.getVwidget ("Tab2Morphane0:Adsr0")->getParameter ("Mute"), nullptr);

    host.unsoloEngine (*engines[0]);

    // Includes the engines that were muted by the solo, not just the one that is unsoloed.
    for (auto* module : engines)
        EXPECT_EQ (value (module, "Mute"), 0.0f);
}

TEST_F (ModuleHostTest, OnlyTheOutermostGuardResumesProcessing)
{
    EXPECT_FALSE (host.isSuspended());

    {
        VwidgetAudioProcessor::ScopedProcessingSuspender outer (host);
        EXPECT_TRUE (host.isSuspended());

        {
            VwidgetAudioProcessor::ScopedProcessingSuspender inner (host);
            EXPECT_TRUE (host.isSuspended());
        }

        EXPECT_TRUE (host.isSuspended());
        // Creating a module suspends and resumes by itself. Inside the outer guard, its own
        // release must not restart processing.
        ASSERT_NE (host.createVwidget (types::Sine, ""), nullptr);
        EXPECT_TRUE (host.isSuspended());
    }

    EXPECT_FALSE (host.isSuspended());

    // Suspended before the guard: stays suspended.
    host.suspendProcessing (true);
    // This is the oscillator made inside the guard above; with an empty prefix its id is just the
    // type and the index.
    host.removeVwidget ("Sine0");
    EXPECT_TRUE (host.isSuspended());
    host.suspendProcessing (false);

    // During an offline render the guard does not resume.
    host.offlineRendering = true;
    // Processing was resumed just before, so the suspension seen next comes from this call, which
    // leaves the host suspended while the offline flag is set.
    ASSERT_NE (host.createVwidget (types::Sine, ""), nullptr);
    EXPECT_TRUE (host.isSuspended());
}

TEST_F (ModuleHostTest, AnOfflineRenderBlockWaitsWhileTheModuleSetChanges)
{
    host.prepareToPlay (48000.0, 256);
    std::atomic<bool> rendered { false };
    // Declared outside the guard's scope so that it can be joined after the guard is released.
    // Joining inside would deadlock, as the render waits for the guard and the guard would wait
    // for the join.
    std::thread renderer;

    {
        VwidgetAudioProcessor::ScopedProcessingSuspender guard (host);

        renderer = std::thread ([this, &rendered]
        {
            juce::AudioBuffer<float> buffer (10, 256);
            juce::MidiBuffer midi;
            host.renderOfflineBlock (buffer, midi);
            rendered = true;
        });

        // Gives the renderer time to start and reach the block, so that the flag still being false
        // means the render is held up.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        EXPECT_FALSE (rendered.load());
    }

    renderer.join();
    EXPECT_TRUE (rendered.load());
}

TEST_F (ModuleHostTest, ModulesComeAndGoWhileAnOfflineRenderRuns)
{
    host.prepareToPlay (48000.0, 128);
    host.offlineRendering = true;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread renderer ([this, &stop, &blocks]
    {
        juce::AudioBuffer<float> buffer (10, 128);
        juce::MidiBuffer midi;

        while (! stop)
        {
            // The buffer is reused for each block, so without clearing it the note-ons would pile
            // up from one block to the next.
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            host.renderOfflineBlock (buffer, midi);
            ++blocks;
        }
    });

    // Each round adds an engine with its envelope and removes both again. Without the removal, the
    // fifth round would hit the limit of four per type and prefix.
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_NE (host.createVwidget (types::CoreEngine, "Tab1"), nullptr);
        host.removeAllEngines();
    }

    stop = true;
    renderer.join();
    // Shows that blocks were really rendered during the changes, without which the loop would have
    // tested nothing concurrent.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (idsOf (host), fixedIds);
}

// Uses no fixture, because a fixture's host would be built and destroyed on the test's own thread
// instead of the second one.
TEST (ModuleHostConcurrency, BuiltChangedAndDestroyedOnAPluginHostsThread)
{
    // A plug-in host builds and restores on its own thread while the message thread dispatches.
    std::atomic<bool> done { false };
    std::atomic<int> built { 0 };

    std::thread hostThread ([&done, &built]
    {
        for (int round = 0; round < 8; ++round)
        {
            TestModuleHost host { testRegistry() };
            auto* first = host.createVwidget (types::Sine, "");
            auto* second = host.createVwidget (types::Sine, "");
            host.connectVwidgets (first->getId(), second->getId());
            host.createVwidget (types::CoreEngine, "Tab2");
            host.removeVwidget (first->getId());
            // Eight fixed modules and two oscillators make ten, the engine and its envelope
            // twelve, and removing the first oscillator leaves eleven.
            built += (int) host.getVwidgets().size();
        }

        done = true;
    });

    // Dispatches in slices of 5 ms so that the flag is looked at again between them. Joining
    // straight away would leave the message loop idle while the other thread works.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    hostThread.join();
    // Per round: the eight fixed modules, one oscillator, the engine and its envelope.
    EXPECT_EQ (built.load(), 8 * 11);
}

TEST_F (ModuleHostTest, MidiLearnRequestsNeedAHostSlot)
{
    auto* module = host.createVwidget (types::Sine, "");
    ASSERT_NE (module, nullptr);
    auto* amp = module->getParameter ("Amp");
    // The precondition for the rest: mapping works only for a parameter tied to a host slot.
    ASSERT_NE (amp->getLinkedHostParameter(), nullptr);

    module->midiLearnCallback (amp, 7);
    module->midiLearnCallback (amp, 9);
    // A second controller is added to the first rather than replacing it, and they are reported in
    // the order of assignment.
    EXPECT_EQ (module->mappedControllersCallback (amp), std::vector<int> ({ 7, 9 }));
    EXPECT_EQ (host.analyticsEvents, juce::StringArray ({ "midiMappedEvent", "midiMappedEvent" }));

    module->clearMidiMappingsCallback (amp);
    EXPECT_TRUE (module->mappedControllersCallback (amp).empty());
    // Clearing two mappings at once sends a single event, so two mapped events and one unmapped
    // make three.
    EXPECT_EQ (host.analyticsEvents.size(), 3);
    EXPECT_EQ (host.analyticsEvents[2], "midiUnmappedEvent");

    // A parameter without a slot is ignored, analytics included.
    VParameter unlinked ("Free", "Free", { 0.0f, 1.0f }, 0.0f);
    host.assignMidiCC (&unlinked, 7);
    host.removeMidiCCs (&unlinked);
    EXPECT_TRUE (host.getAssignedMidiCCs (&unlinked).empty());
    EXPECT_EQ (host.analyticsEvents.size(), 3);
}

TEST (ModuleHostSettings, OnlyMissingKeysGainTheirDefaults)
{
    ScopedStudioRoot root;
    const auto file = SettingsStore::getDefaultFile();
    file.getParentDirectory().createDirectory();
    // Both values are chosen to look replaceable: a word where a duration belongs, and a false
    // flag. They must survive, because a key counts as missing only when it is absent, whatever
    // its value.
    file.replaceWithText (R"({"settings_version": "2", "settings": {"autoplay_max_duration": "soon", "enable_stems": false, "theme": "Dark"}})");

    // The file must be on disk by now, since constructing the host is what fills in the missing
    // keys and writes them back.
    TestModuleHost host { testRegistry() };

    const auto stored = juce::JSON::parse (file);
    auto* settings = stored["settings"].getDynamicObject();
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (stored["settings"]["autoplay_max_duration"].toString(), "soon");
    EXPECT_FALSE ((bool) stored["settings"]["enable_stems"]);
    EXPECT_EQ (stored["settings"]["theme"].toString(), "Dark");

    // The ones there before, and the data-folder set-up's own two.
    juce::StringArray expectedKeys { "autoplay_max_duration", "enable_stems", "theme", "drag_and_drop_path", "aag_user_assets_path" };

    for (const auto& entry : SettingsStore::getStartupDefaults())
    {
        // Two of the default keys are already in the list from the stored file, so adding them
        // again would make the comparison fail on duplicates.
        expectedKeys.addIfNotAlreadyThere (entry.key);

        // These two were stored beforehand and keep their own values, so they are not compared
        // with the defaults.
        if (juce::String (entry.key) != "autoplay_max_duration" && juce::String (entry.key) != "enable_stems")
        {
            EXPECT_EQ (stored["settings"][entry.key], entry.value) << entry.key;
        }
    }

    juce::StringArray keys;

    for (const auto& property : settings->getProperties())
        keys.add (property.name.toString());

    // Both lists are sorted so that the order in which keys were written does not matter.
    // Comparing the full sets also catches an unexpected extra key, not only a missing one.
    keys.sort (false);
    expectedKeys.sort (false);
    EXPECT_EQ (keys.joinIntoString (" "), expectedKeys.joinIntoString (" "));
}
}
