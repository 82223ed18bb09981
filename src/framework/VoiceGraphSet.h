#pragma once

#include "framework/VoiceGraphPlan.h"
#include "framework/Vwidget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>

namespace vardel
{
    /** One processing graph per voice, all with the same nodes under the same node ids and
        the same connections: graph i runs the voice-i processor of every module.

        The set owns the modules added to it. It has no lock of its own: its callers keep
        its changes on the message thread (or with audio processing suspended). */
    class VoiceGraphSet : private juce::AsyncUpdater
    {
    public:
        using NodeID = juce::AudioProcessorGraph::NodeID;

        explicit VoiceGraphSet (int numGraphs);
        ~VoiceGraphSet() override;

        /** Takes ownership of the module and gives it a node in every graph. */
        void addVwidget (std::unique_ptr<Vwidget> module);

        /** Removes the module's node from every graph and deletes the module.
            Throws std::out_of_range for a module the set does not hold. */
        void removeVwidget (Vwidget* module);

        /** Source channel c to destination channel c, for c below numChannels, in every graph.
            Throws std::out_of_range when either module is not in the set. */
        void connect (Vwidget* source, Vwidget* destination, int numChannels);
        void connectNodes (juce::uint32 sourceNode, juce::uint32 destinationNode, int numChannels);
        /** Source channel c to output channel firstOutputChannel + c, in every graph. */
        void connectToGraphOutput (juce::uint32 sourceNode, int firstOutputChannel, int numChannels);
        /** Removes source channel c to destination channel c for every c of the outputs. */
        void disconnectNodes (juce::uint32 sourceNode, juce::uint32 destinationNode);

        /** Prepares every graph, and so every processor in it, for the pieces the voices render
            (VwidgetSynthVoice::renderQuantum samples), whatever the host's block size. */
        void prepareToPlay (double sampleRate);

        /** Runs every graph once with all its processors suspended, in the shape the voices
            render, so that each graph's current render sequence has sized its buffers before
            a voice first plays (the graph resizes them on its first block otherwise). Only with
            no audio processing running; the processors' state is untouched. */
        void prepareRenderBuffers();

        /** False from a preparation at a new rate off the message thread (whose graphs rebuild
            later, on the message thread) until prepareRenderBuffers runs there: the voices
            leave the graphs alone meanwhile, as the graphs would give silence until rebuilt. */
        bool areBuffersReady() const noexcept { return buffersReady.load (std::memory_order_acquire); }

        /** Renders the voice's graph into the quantum-sized buffer, as the graph's processBlock
            does: through its flat plan while the set has plans. They are made on the message
            thread soon after prepareRenderBuffers has found every graph prepared (outside the
            caller's suspension of processing), and dropped at each change of the graphs. */
        void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
        /** True while the voices render through the flat plans. */
        bool hasPlans() const noexcept { return plansLive.load(); }

        //==============================================================================
        int getNumGraphs() const noexcept { return numGraphs; }
        juce::AudioProcessorGraph* getGraph (int voiceIndex) const noexcept { return graphs[voiceIndex]; }
        const juce::OwnedArray<Vwidget>& getModules() const noexcept { return modules; }
        const std::map<Vwidget*, juce::uint32>& getNodeIds() const noexcept { return nodeIds; }
        /** Throws std::out_of_range for a module the set does not hold. */
        juce::uint32 getNodeId (Vwidget* module) const;
        bool contains (Vwidget* module) const { return nodeIds.count (module) != 0; }

        juce::AudioProcessorGraph::Node* getAudioInputNode (int voiceIndex) const noexcept { return audioInputNodes[voiceIndex].get(); }
        juce::AudioProcessorGraph::Node* getAudioOutputNode (int voiceIndex) const noexcept { return audioOutputNodes[voiceIndex].get(); }
        juce::AudioProcessorGraph::Node* getMidiInputNode (int voiceIndex) const noexcept { return midiInputNodes[voiceIndex].get(); }
        juce::AudioProcessorGraph::Node* getMidiOutputNode (int voiceIndex) const noexcept { return midiOutputNodes[voiceIndex].get(); }

        double getSampleRate() const noexcept { return sampleRate; }
        int getBlockSize() const noexcept { return blockSize; }

        static constexpr int numInputChannels = 2;
        static constexpr int numOutputChannels = 10;

    private:
        std::unique_ptr<VwidgetProcessor> takeProcessor (Vwidget& module, bool firstGraph);
        /** Stops the voices using the plans and waits for a render that still does. */
        void dropPlans() noexcept;
        void makePlans();
        void handleAsyncUpdate() override;
        void connectInEveryGraph (juce::uint32 sourceNode, int numChannels,
                                  const std::function<juce::AudioProcessorGraph::NodeAndChannel (int graph, int channel)>& destination);

        const int numGraphs;
        juce::OwnedArray<Vwidget> modules;
        std::map<Vwidget*, juce::uint32> nodeIds;
        juce::OwnedArray<juce::AudioProcessorGraph> graphs;
        double sampleRate = 0.0;
        int blockSize = 0;
        std::atomic<bool> buffersReady { true };
        std::vector<std::unique_ptr<VoiceGraphPlan>> plans;
        std::atomic<bool> plansLive { false };
        std::atomic<int> rendersInPlans { 0 };
        // Changes of the graphs, and the last count at which all of them were found prepared.
        std::atomic<juce::uint64> changes { 0 };
        juce::uint64 preparedAtChange = ~juce::uint64 (0);
        juce::ReferenceCountedArray<juce::AudioProcessorGraph::Node> audioInputNodes, audioOutputNodes,
                                                                    midiInputNodes, midiOutputNodes;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceGraphSet)
    };
}
