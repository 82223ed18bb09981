#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vardel
{
    /** A voice graph's render order, made flat: each node has a buffer of its own, and a
        block is its processors in the graph's own order, each after its inputs have been
        summed into its buffer. It gives what the graph's own render sequence gives (the same
        order, the same sums; an input fed by three or more sources may add them in another
        order) without the sequence's cost per node: no callback lock, no play head, no copies
        through the graph's input and output nodes.

        Made on the message thread from a graph whose nodes are prepared; process() is for the
        audio thread and allocates nothing. The plan holds its nodes, so their processors live
        as long as it does. */
    class VoiceGraphPlan
    {
    public:
        /** Nothing when the graph has what a plan leaves to the graph's own sequence: a MIDI
            connection, a node with latency, a loop, a node of more than bufferChannels. */
        static std::unique_ptr<VoiceGraphPlan> build (const juce::AudioProcessorGraph& graph, int numSamples);

        ~VoiceGraphPlan();

        /** As graph.processBlock: the graph's input is read from the buffer's first channels,
            then the buffer is replaced by the graph's output (channels it does not feed are
            silent). The buffer must have numSamples samples. */
        void process (juce::AudioBuffer<float>& buffer) noexcept;

        int getNumSamples() const noexcept { return numSamples; }
        /** The processors in the order they run. */
        std::vector<juce::AudioProcessor*> getProcessingOrder() const;

        static constexpr int bufferChannels = 16;

    private:
        struct Step
        {
            juce::AudioProcessorGraph::Node::Ptr node;
            juce::AudioProcessor* processor = nullptr;
            int numChannels = 0;
            int firstChannel = 0;           // of the plan's channel pool
            // Per input channel: the pool channels summed into it (the graph's input counts
            // as channels too), in the graph's order of sources.
            std::vector<std::vector<int>> inputSources;
        };

        /** What process() reads of a step, kept together: the blocks touch little memory. */
        struct RunStep
        {
            juce::AudioProcessor* processor;
            juce::AudioProcessorGraph::Node* node;
            int firstChannel, numChannels, numInputs;
            int wiring;  // index into wiring: per input, a count and that many pool channels
        };

        VoiceGraphPlan() = default;
        void makeRunSteps();

        std::vector<Step> steps;
        std::vector<std::vector<int>> outputSources;
        std::vector<RunStep> runSteps;
        std::vector<int> wiring;
        int outputWiring = 0, numOutputs = 0;
        juce::AudioBuffer<float> pool;
        std::vector<float*> channelPointers;
        juce::MidiBuffer midi;
        int numSamples = 0, numInputChannels = 0;
        juce::AudioProcessorGraph::Node::Ptr inputNode, outputNode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceGraphPlan)
    };
}
