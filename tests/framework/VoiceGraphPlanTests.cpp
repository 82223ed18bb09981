#include "framework/VoiceGraphPlan.h"
#include "framework/VoiceGraphSet.h"
#include "framework/VwidgetSynthVoice.h"
#include "support/BareProcessor.h"
#include "support/tools/RunUntil.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using vardel::VoiceGraphPlan;
using Graph = juce::AudioProcessorGraph;
using IOProcessor = Graph::AudioGraphIOProcessor;

namespace
{
    constexpr int quantum = 32;

    /** Mixes what it is given with a tone of its own, through a state that every block
        carries on, and notes when it ran: any change of order, sum or state shows in its
        output. */
    class StatefulProcessor : public vardel::test::BareProcessor
    {
    public:
        StatefulProcessor (int seedToUse, std::vector<int>& runLog, int ins = 2, int outs = 2)
            : seed (seedToUse), log (runLog)
        {
            setPlayConfigDetails (ins, outs, 48000.0, quantum);
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            log.push_back (seed);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    state = 0.97f * state + 0.011f * (float) (seed + c);
                    auto* sample = buffer.getWritePointer (c) + i;
                    *sample = std::tanh (0.7f * *sample + state * std::sin (0.05f * (float) (seed * 31 + i + c)));
                }
        }

        const juce::String getName() const override { return "Stateful " + juce::String (seed); }

    private:
        const int seed;
        std::vector<int>& log;
        float state = 0.0f;
    };

    /** The same graph twice: one rendered by the graph, one by its plan. */
    struct TwinGraphs
    {
        struct Wiring
        {
            int source, sourceChannel, destination, destinationChannel;  // -1: the graph's input or output
        };

        TwinGraphs (const std::vector<int>& seedsInAddingOrder, const std::vector<Wiring>& wiring)
        {
            for (auto* side : { &byGraph, &byPlan })
            {
                side->graph.setPlayConfigDetails (2, 4, 48000.0, quantum);
                side->input = side->graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode))->nodeID;
                side->output = side->graph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode))->nodeID;

                for (const auto seed : seedsInAddingOrder)
                    side->nodes[seed] = side->graph.addNode (std::make_unique<StatefulProcessor> (seed, side->log))->nodeID;

                for (const auto& w : wiring)
                    EXPECT_TRUE (side->graph.addConnection ({ { w.source < 0 ? side->input : side->nodes[w.source], w.sourceChannel },
                                                              { w.destination < 0 ? side->output : side->nodes[w.destination], w.destinationChannel } }));

                side->graph.prepareToPlay (48000.0, quantum);
            }

            plan = VoiceGraphPlan::build (byPlan.graph, quantum);
        }

        struct Side
        {
            Graph graph;
            Graph::NodeID input, output;
            std::map<int, Graph::NodeID> nodes;
            std::vector<int> log;
        };

        /** Renders blocks with the same input both ways; the largest difference of any sample. */
        float render (int blocks)
        {
            juce::AudioBuffer<float> a (4, quantum), b (4, quantum);
            juce::MidiBuffer midi;
            float largest = 0.0f;

            for (int block = 0; block < blocks; ++block)
            {
                for (auto* buffer : { &a, &b })
                    for (int c = 0; c < 4; ++c)
                        for (int i = 0; i < quantum; ++i)
                            buffer->setSample (c, i, 0.5f * std::sin (0.1f * (float) (block * quantum + i) + (float) c));

                byGraph.graph.processBlock (a, midi);
                plan->process (b);

                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < quantum; ++i)
                        largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
            }

            return largest;
        }

        Side byGraph, byPlan;
        std::unique_ptr<VoiceGraphPlan> plan;
    };
}

TEST (VoiceGraphPlan, RendersWhatTheGraphRendersInTheGraphsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> seeds;
        std::vector<TwinGraphs::Wiring> wiring;
        float tolerance;
    };

    const std::vector<Case> cases {
        { "a chain from the input to the output", { 1, 2 }, { { -1, 0, 1, 0 }, { -1, 1, 1, 1 }, { 1, 0, 2, 0 }, { 1, 1, 2, 1 }, { 2, 0, -1, 0 }, { 2, 1, -1, 1 } }, 0.0f },
        { "a chain added back to front", { 3, 2, 1 }, { { 1, 0, 2, 0 }, { 2, 0, 3, 0 }, { 3, 0, -1, 2 }, { 1, 1, 3, 1 } }, 0.0f },
        { "two sources into one input, one unconnected input", { 1, 2, 3 }, { { 1, 0, 3, 0 }, { 2, 0, 3, 0 }, { 3, 0, -1, 0 }, { 3, 1, -1, 1 } }, 0.0f },
        { "one source feeding two nodes and the output", { 1, 2, 3 }, { { -1, 0, 1, 0 }, { 1, 0, 2, 0 }, { 1, 0, 3, 1 }, { 1, 0, -1, 3 }, { 2, 0, -1, 0 }, { 3, 1, -1, 0 } }, 0.0f },
        { "nodes that reach nothing still run", { 4, 1, 5 }, { { 1, 0, -1, 0 } }, 0.0f },
        // Three sources may be added in another order: a rounding apart.
        { "three sources into one output channel", { 1, 2, 3 }, { { 1, 0, -1, 0 }, { 2, 0, -1, 0 }, { 3, 0, -1, 0 }, { 2, 1, 3, 1 } }, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwinGraphs twins (c.seeds, c.wiring);
        ASSERT_NE (twins.plan, nullptr);

        if (c.tolerance == 0.0f)
            EXPECT_EQ (twins.render (20), 0.0f);
        else
            EXPECT_LE (twins.render (20), c.tolerance);

        EXPECT_EQ (twins.byPlan.log, twins.byGraph.log);
        EXPECT_FALSE (twins.byPlan.log.empty());
    }
}

TEST (VoiceGraphPlan, ASuspendedProcessorGivesSilenceAsInTheGraph)
{
    TwinGraphs twins ({ 1, 2 }, { { -1, 0, 1, 0 }, { 1, 0, 2, 0 }, { 2, 0, -1, 0 }, { 1, 1, -1, 1 } });
    ASSERT_NE (twins.plan, nullptr);

    for (auto* side : { &twins.byGraph, &twins.byPlan })
        side->graph.getNodeForId (side->nodes[1])->getProcessor()->suspendProcessing (true);

    EXPECT_EQ (twins.render (5), 0.0f);
    EXPECT_EQ (twins.byPlan.log, std::vector<int> (5, 2));
}

TEST (VoiceGraphPlan, AGraphWithMidiOrLatencyIsLeftToTheGraph)
{
    std::vector<int> log;

    Graph withMidi;
    withMidi.setPlayConfigDetails (2, 2, 48000.0, quantum);
    struct Instrument : StatefulProcessor
    {
        using StatefulProcessor::StatefulProcessor;
        bool acceptsMidi() const override { return true; }
    };

    const auto midiIn = withMidi.addNode (std::make_unique<IOProcessor> (IOProcessor::midiInputNode))->nodeID;
    const auto synth = withMidi.addNode (std::make_unique<Instrument> (1, log, 0, 2))->nodeID;
    ASSERT_TRUE (withMidi.addConnection ({ { midiIn, Graph::midiChannelIndex }, { synth, Graph::midiChannelIndex } }));
    withMidi.prepareToPlay (48000.0, quantum);
    EXPECT_EQ (VoiceGraphPlan::build (withMidi, quantum), nullptr);

    Graph withLatency;
    withLatency.setPlayConfigDetails (2, 2, 48000.0, quantum);
    withLatency.addNode (std::make_unique<StatefulProcessor> (1, log))->getProcessor()->setLatencySamples (16);
    withLatency.prepareToPlay (48000.0, quantum);
    EXPECT_EQ (VoiceGraphPlan::build (withLatency, quantum), nullptr);

    Graph plain;
    plain.setPlayConfigDetails (2, 2, 48000.0, quantum);
    plain.addNode (std::make_unique<StatefulProcessor> (1, log));
    plain.prepareToPlay (48000.0, quantum);
    EXPECT_NE (VoiceGraphPlan::build (plain, quantum), nullptr);
}

//==============================================================================
namespace
{
    using vardel::VoiceGraphSet;
    using vardel::test::TestVwidget;

    /** The plans follow the readying of the buffers on the message thread. */
    bool plansFollow (VoiceGraphSet& set)
    {
        return vardel::test::runUntil ([&] { return set.hasPlans(); }, 5000);
    }

    TestVwidget* addModule (VoiceGraphSet& set, const juce::String& id)
    {
        auto module = std::make_unique<TestVwidget> ("Test", id, vardel::test::linearSpecs ({ "A" }));
        auto* raw = module.get();
        set.addVwidget (std::move (module));
        return raw;
    }
}

TEST (VoiceGraphPlanInASet, PlansAreMadeWhenTheBuffersAreReadiedAndDroppedAtEveryChange)
{
    VoiceGraphSet set (3);
    auto* a = addModule (set, "a");
    auto* b = addModule (set, "b");
    set.prepareToPlay (48000.0);
    set.prepareRenderBuffers();
    EXPECT_TRUE (plansFollow (set));

    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "connect", [&] { set.connect (a, b, 2); } },
        { "connect to the output", [&] { set.connectToGraphOutput (set.getNodeId (b), 0, 2); } },
        { "disconnect", [&] { set.disconnectNodes (set.getNodeId (a), set.getNodeId (b)); } },
        { "add", [&] { addModule (set, "c"); } },
        { "remove", [&] { set.removeVwidget (a); } },
    };

    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        change();
        EXPECT_FALSE (set.hasPlans());

        // Without plans the voices render through the graphs.
        juce::AudioBuffer<float> buffer (vardel::VwidgetSynthVoice::bufferChannels, vardel::VwidgetSynthVoice::renderQuantum);
        juce::MidiBuffer midi;
        buffer.clear();
        set.renderVoice (1, buffer, midi);

        set.prepareRenderBuffers();
        EXPECT_FALSE (set.hasPlans());
        EXPECT_TRUE (plansFollow (set));
    }

    // On the message thread a new rate readies the buffers, and so the plans, itself.
    set.prepareToPlay (44100.0);
    EXPECT_TRUE (plansFollow (set));

    // A change before the plans are made leaves them unmade until the buffers are readied again.
    set.connect (b, addModule (set, "d"), 2);
    set.prepareRenderBuffers();
    addModule (set, "e");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (set.hasPlans());
}

namespace
{
    /** Holds the block it is in while asked to, until it is let go. */
    class HoldingProcessor : public vardel::test::TestProcessor
    {
    public:
        using TestProcessor::TestProcessor;

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            if (hold.exchange (false))
            {
                inside = true;
                while (! letGo)
                    std::this_thread::yield();
            }

            TestProcessor::process (buffer, midi);
        }

        inline static std::atomic<bool> hold { false }, inside { false }, letGo { false };
    };
}

TEST (VoiceGraphPlanConcurrency, AChangeWaitsForARenderThatIsStillInAPlan)
{
    VoiceGraphSet set (2);
    set.addVwidget (std::make_unique<TestVwidget> ("Test", "held", vardel::test::linearSpecs ({ "A" }),
                                                   [] (vardel::Vwidget& owner) { return std::make_unique<HoldingProcessor> (owner); }));
    auto* other = addModule (set, "other");
    set.prepareToPlay (48000.0);
    set.prepareRenderBuffers();
    ASSERT_TRUE (plansFollow (set));

    HoldingProcessor::hold = true;
    std::atomic<bool> rendered { false }, changed { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (vardel::VwidgetSynthVoice::bufferChannels, vardel::VwidgetSynthVoice::renderQuantum);
        juce::MidiBuffer midi;
        buffer.clear();
        set.renderVoice (0, buffer, midi);
        rendered = true;
    });

    while (! HoldingProcessor::inside)
        std::this_thread::yield();

    std::thread change ([&]
    {
        set.connectToGraphOutput (set.getNodeId (other), 0, 2);
        changed = true;
    });

    // The change cannot finish while the render is in the plan.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (changed);
    HoldingProcessor::letGo = true;

    audio.join();
    change.join();
    EXPECT_TRUE (rendered);
    EXPECT_TRUE (changed);
    EXPECT_FALSE (set.hasPlans());
}
