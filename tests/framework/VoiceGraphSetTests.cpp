/*
 * Checks that a VoiceGraphSet keeps nine audio graphs alike while modules are added, wired,
 * prepared and removed. A module goes in once, but each graph gets its own processor for it under
 * one shared node id, so a single id reaches the module in every graph. That is why most tests
 * repeat their checks over all graphs. Calls that name a module the set does not hold throw, while
 * connections a graph refuses are skipped. The last tests read an edit counter in the process-wide
 * Profiler, which has to be reset and switched off around its use.
 */
#include "framework/VoiceGraphSet.h"
#include "framework/VwidgetSynthVoice.h"
#include "support/TestModules.h"
#include "core/Profiler.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using vardel::VoiceGraphSet;
using vardel::test::TestVwidget;
using vardel::test::linearSpecs;
using Graph = juce::AudioProcessorGraph;

namespace
{
    // The number of graphs, and so the factor in the edit counts further down: one step in each
    // graph counts 9, a stereo connection 18.
    constexpr int numVoices = 9;

    std::unique_ptr<TestVwidget> makeModule (const juce::String& id)
    {
        return std::make_unique<TestVwidget> ("Test", id, linearSpecs ({ "A" }));
    }

    // The set takes ownership. The returned pointer is for looking the module up and stays valid
    // until the module is removed or the set is destroyed.
    TestVwidget* add (VoiceGraphSet& set, const juce::String& id)
    {
        auto module = makeModule (id);
        auto* raw = module.get();
        set.addVwidget (std::move (module));
        return raw;
    }

    std::vector<Graph::Connection> connectionsOf (const VoiceGraphSet& set, int graph)
    {
        return set.getGraph (graph)->getConnections();
    }

    /** Switches the profiler on with fresh counters, and off again afterwards. */
    struct ScopedProfiling
    {
        ScopedProfiling()  { Profiler::setEnabled (true); Profiler::getInstance().startMeasurement(); }
        // A destructor also runs when a failed ASSERT leaves the test early, so the profiler is
        // not left on for the tests that follow.
        ~ScopedProfiling() { Profiler::setEnabled (false); }
        juce::uint64 ops() const { return Profiler::getInstance().getCounter ("graph.ops"); }
    };
}

TEST (VoiceGraphSet, ANewSetHasOnlyTheFourIONodesPreparedAtTheInitialRate)
{
    VoiceGraphSet set (numVoices);
    ASSERT_EQ (set.getNumGraphs(), numVoices);

    for (int g = 0; g < numVoices; ++g)
    {
        auto* graph = set.getGraph (g);
        ASSERT_NE (graph, nullptr);
        EXPECT_EQ (graph->getNumNodes(), 4);
        EXPECT_TRUE (graph->getConnections().empty());
        EXPECT_EQ (graph->getTotalNumInputChannels(), 2);
        EXPECT_EQ (graph->getTotalNumOutputChannels(), 10);
        EXPECT_EQ (graph->getSampleRate(), 44100.0);
        EXPECT_EQ (graph->getBlockSize(), 1024);

        // Seen from inside a graph the directions swap: the output node takes in the 10 channels
        // the graph sends out, and the input node gives out the 2 the graph receives.
        EXPECT_EQ (set.getAudioOutputNode (g)->getProcessor()->getTotalNumInputChannels(), 10);
        EXPECT_EQ (set.getAudioInputNode (g)->getProcessor()->getTotalNumOutputChannels(), 2);
    }

    EXPECT_TRUE (set.getModules().isEmpty());
    EXPECT_EQ (set.getGraph (numVoices), nullptr);
}

TEST (VoiceGraphSet, EveryModuleHasOneNodeIdInAllGraphsAndOneProcessorPerGraph)
{
    VoiceGraphSet set (numVoices);
    constexpr int numModules = 6;
    std::vector<TestVwidget*> modules;
    std::vector<vardel::VwidgetProcessor*> initialProcessors;

    for (int m = 0; m < numModules; ++m)
    {
        auto module = makeModule ("Test" + juce::String (m));
        // Read before the module is moved into the set, because adding makes further processors
        // and the last one is then another. The first graph is expected to reuse this one.
        initialProcessors.push_back (module->getLastProcessor());
        modules.push_back (module.get());
        set.addVwidget (std::move (module));
    }

    std::set<juce::uint32> distinctIds;

    for (int m = 0; m < numModules; ++m)
    {
        auto* module = modules[(size_t) m];
        const auto id = set.getNodeId (module);
        distinctIds.insert (id);

        ASSERT_EQ (module->processors.size(), numVoices);
        EXPECT_EQ (module->processors[0], initialProcessors[(size_t) m]) << "the first graph takes the processor initialise made";

        for (int g = 0; g < numVoices; ++g)
        {
            auto* node = set.getGraph (g)->getNodeForId (Graph::NodeID (id));
            ASSERT_NE (node, nullptr) << "module " << m << " graph " << g;
            EXPECT_EQ (node->getProcessor(), module->processors[g]);
            EXPECT_EQ (node->getProcessor()->getTotalNumInputChannels(), 2);
            EXPECT_EQ (node->getProcessor()->getTotalNumOutputChannels(), 2);
        }
    }

    // A set drops duplicates, so an equal size means no two modules share a node id.
    EXPECT_EQ ((int) distinctIds.size(), numModules);

    for (int g = 0; g < numVoices; ++g)
        EXPECT_EQ (set.getGraph (g)->getNumNodes(), 4 + numModules);

    EXPECT_EQ (set.getModules().size(), numModules);
    EXPECT_EQ (set.getModules()[0], modules[0]);
}

TEST (VoiceGraphSet, ConnectMakesChannelPairsInEveryGraphOnceAndDisconnectRemovesThem)
{
    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");
    auto* b = add (set, "B0");
    const auto idA = set.getNodeId (a), idB = set.getNodeId (b);

    set.connect (a, b, 2);
    // The repeated call must add nothing: each graph still has two connections, channel 0 to 0 and
    // 1 to 1.
    set.connect (a, b, 2);

    for (int g = 0; g < numVoices; ++g)
    {
        const auto connections = connectionsOf (set, g);
        ASSERT_EQ (connections.size(), 2u) << "graph " << g;

        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (set.getGraph (g)->isConnected ({ { Graph::NodeID (idA), c }, { Graph::NodeID (idB), c } }));
    }

    set.disconnectNodes (idA, idB);

    for (int g = 0; g < numVoices; ++g)
        EXPECT_TRUE (connectionsOf (set, g).empty());
}

TEST (VoiceGraphSet, ConnectToGraphOutputUsesTheOutputChannelsFromTheFirstOne)
{
    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");
    const auto id = set.getNodeId (a);

    set.connectToGraphOutput (id, 4, 2);

    for (int g = 0; g < numVoices; ++g)
    {
        const auto output = set.getAudioOutputNode (g)->nodeID;
        const auto connections = connectionsOf (set, g);
        ASSERT_EQ (connections.size(), 2u);
        EXPECT_TRUE (set.getGraph (g)->isConnected ({ { Graph::NodeID (id), 0 }, { output, 4 } }));
        EXPECT_TRUE (set.getGraph (g)->isConnected ({ { Graph::NodeID (id), 1 }, { output, 5 } }));
    }
}

TEST (VoiceGraphSet, RemovingAModuleDeletesItAndItsNodesAndASecondRemovalThrows)
{
    VoiceGraphSet set (numVoices);
    auto* keep = add (set, "Keep0");
    auto* gone = add (set, "Gone0");
    bool deleted = false;
    gone->onDestroyed = [&] { deleted = true; };
    // The id has to be read while the module still exists, since the set could not look it up
    // after the removal.
    const auto goneId = set.getNodeId (gone);
    set.connect (keep, gone, 2);

    set.removeVwidget (gone);

    EXPECT_TRUE (deleted);
    // From here on gone points at a destroyed module. The test passes it on as a value to look up
    // and never follows it.
    EXPECT_FALSE (set.contains (gone));
    EXPECT_EQ (set.getModules().size(), 1);

    for (int g = 0; g < numVoices; ++g)
    {
        EXPECT_EQ (set.getGraph (g)->getNodeForId (Graph::NodeID (goneId)), nullptr);
        // Four IO nodes and the one module that was kept.
        EXPECT_EQ (set.getGraph (g)->getNumNodes(), 5);
        EXPECT_TRUE (connectionsOf (set, g).empty()) << "the removed node's connections go with it";
    }

    EXPECT_THROW (set.removeVwidget (gone), std::out_of_range);
    EXPECT_THROW (set.removeVwidget (nullptr), std::out_of_range);
    EXPECT_NE (set.getGraph (0)->getNodeForId (Graph::NodeID (set.getNodeId (keep))), nullptr);
}

TEST (VoiceGraphSet, ConnectingToAModuleOfAnotherSetThrowsAndChangesNothing)
{
    VoiceGraphSet audio (numVoices), modulators (numVoices);
    auto* a = add (audio, "A0");
    auto* m = add (modulators, "Lfo0");

    // The foreign module is tried as destination and then as source, so both ends have to be
    // looked up before a graph is touched.
    EXPECT_THROW (audio.connect (a, m, 2), std::out_of_range);
    EXPECT_THROW (audio.connect (m, a, 2), std::out_of_range);

    for (int g = 0; g < numVoices; ++g)
    {
        EXPECT_TRUE (connectionsOf (audio, g).empty());
        EXPECT_TRUE (connectionsOf (modulators, g).empty());
    }
}

TEST (VoiceGraphSet, RefusedConnectionsArePassedOverSilently)
{
    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");
    const auto id = set.getNodeId (a);

    set.connectNodes (id, id, 2);         // a node to itself
    set.connectNodes (id, 9999, 2);       // a node that does not exist
    set.connectToGraphOutput (id, 9, 2);  // channel 10 does not exist: only 9 is made

    for (int g = 0; g < numVoices; ++g)
    {
        const auto connections = connectionsOf (set, g);
        // The pair 0 to 9 is made although the pair 1 to 10 is refused, so a request that is
        // partly possible is carried out in part.
        ASSERT_EQ (connections.size(), 1u);
        EXPECT_EQ (connections[0].destination.channelIndex, 9);
    }
}

TEST (VoiceGraphSet, PrepareToPlayPreparesEveryGraphAndEveryProcessorForTheVoicesPieces)
{
    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");

    set.prepareToPlay (48000.0);

    EXPECT_EQ (set.getSampleRate(), 48000.0);
    // The graphs start with blocks of 1024 samples. Preparing replaces that with the length of the
    // pieces a voice renders, which does not depend on the host's block size, as only a sample
    // rate is passed in.
    EXPECT_EQ (set.getBlockSize(), vardel::VwidgetSynthVoice::renderQuantum);

    for (int g = 0; g < numVoices; ++g)
    {
        EXPECT_EQ (set.getGraph (g)->getSampleRate(), 48000.0);
        EXPECT_EQ (set.getGraph (g)->getBlockSize(), vardel::VwidgetSynthVoice::renderQuantum);
        EXPECT_EQ (a->processorAt (g).preparedSampleRate, 48000.0) << "graph " << g;
    }
}

TEST (VoiceGraphSet, TheProfilerCountsEveryGraphEdit)
{
    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");
    auto* b = add (set, "B0");
    // Declared after the first two modules, so adding them is not in the counts.
    ScopedProfiling profiling;

    add (set, "C0");
    EXPECT_EQ (profiling.ops(), 9u);

    set.connect (a, b, 2);
    // Two channels in nine graphs.
    EXPECT_EQ (profiling.ops(), 9u + 18u);

    set.connectToGraphOutput (set.getNodeId (a), 0, 2);
    EXPECT_EQ (profiling.ops(), 9u + 18u + 18u);

    set.disconnectNodes (set.getNodeId (a), set.getNodeId (b));
    // The disconnect counts 10 for each graph, more than the 2 connections a and b have there, so
    // this figure is not the number of connections removed.
    EXPECT_EQ (profiling.ops(), 9u + 18u + 18u + 90u);

    set.removeVwidget (b);
    // One for each graph. The connections from a to b were already gone.
    EXPECT_EQ (profiling.ops(), 9u + 18u + 18u + 90u + 9u);
}

TEST (VoiceGraphSet, NothingIsCountedWhileTheProfilerIsOff)
{
    // Starting a measurement clears counts left by earlier tests, which the check for 0 would
    // otherwise pick up.
    Profiler::setEnabled (true);
    Profiler::getInstance().startMeasurement();
    Profiler::setEnabled (false);

    VoiceGraphSet set (numVoices);
    auto* a = add (set, "A0");
    auto* b = add (set, "B0");
    set.connect (a, b, 2);

    EXPECT_EQ (Profiler::getInstance().getCounter ("graph.ops"), 0u);
}
