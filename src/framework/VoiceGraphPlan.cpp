#include "framework/VoiceGraphPlan.h"

#include <algorithm>
#include <map>
#include <set>

namespace vardel
{
namespace
{
    using Graph = juce::AudioProcessorGraph;
    using IOProcessor = Graph::AudioGraphIOProcessor;
    using NodeID = Graph::NodeID;
    using NodeAndChannel = Graph::NodeAndChannel;
    using SourceMap = std::map<NodeID, std::set<NodeID>>;

    const IOProcessor* ioProcessorOf (const Graph::Node& node)
    {
        return dynamic_cast<const IOProcessor*> (node.getProcessor());
    }

    // The graph's own ordering: each node goes before the first placed node that has it
    // among its parents (its sources, and theirs), else last.
    void collectParents (NodeID child, std::set<NodeID>& parents, const SourceMap& known, const SourceMap& sources)
    {
        const auto direct = sources.find (child);

        if (direct == sources.end())
            return;

        for (const auto parent : direct->second)
        {
            if (parent == child || ! parents.insert (parent).second)
                continue;

            if (const auto found = known.find (parent); found != known.end())
            {
                parents.insert (found->second.begin(), found->second.end());
                continue;
            }

            collectParents (parent, parents, known, sources);
        }
    }

    std::vector<Graph::Node*> orderedNodes (const Graph& graph, const SourceMap& sources, bool& hasLoop)
    {
        std::vector<Graph::Node*> result;
        SourceMap parentsOf;

        for (auto* node : graph.getNodes())
        {
            auto position = result.begin();

            for (; position != result.end(); ++position)
            {
                const auto& parents = parentsOf[(*position)->nodeID];

                if (parents.count (node->nodeID) != 0)
                    break;
            }

            result.insert (position, node);
            collectParents (node->nodeID, parentsOf[node->nodeID], parentsOf, sources);
            hasLoop = hasLoop || parentsOf[node->nodeID].count (node->nodeID) != 0;
        }

        return result;
    }
}

VoiceGraphPlan::~VoiceGraphPlan() = default;

std::unique_ptr<VoiceGraphPlan> VoiceGraphPlan::build (const Graph& graph, int samples)
{
    if (samples <= 0)
        return nullptr;

    const auto connections = graph.getConnections();
    SourceMap sourceNodes;
    std::map<NodeAndChannel, std::vector<NodeAndChannel>> sourcesOf;

    for (const auto& connection : connections)
    {
        if (connection.source.isMIDI() || connection.destination.isMIDI())
            return nullptr;

        sourceNodes[connection.destination.nodeID].insert (connection.source.nodeID);
        sourcesOf[connection.destination].push_back (connection.source);
    }

    // In the order of the graph's own source sets.
    for (auto& entry : sourcesOf)
        std::sort (entry.second.begin(), entry.second.end());

    bool hasLoop = false;
    const auto order = orderedNodes (graph, sourceNodes, hasLoop);

    if (hasLoop)
        return nullptr;

    std::unique_ptr<VoiceGraphPlan> plan (new VoiceGraphPlan());
    plan->numSamples = samples;
    plan->numInputChannels = juce::jlimit (0, bufferChannels, graph.getTotalNumInputChannels());

    // Pool channels: the graph's input first, then each node's in turn.
    int channels = plan->numInputChannels;
    std::map<NodeID, size_t> stepOf;
    Graph::Node::Ptr ignoredNode;

    for (auto* node : order)
    {
        auto* processor = node->getProcessor();

        if (processor == nullptr || processor->getLatencySamples() != 0)
            return nullptr;

        if (const auto* io = ioProcessorOf (*node))
        {
            // The MIDI nodes carry nothing without a MIDI connection.
            auto& slot = io->getType() == IOProcessor::audioInputNode    ? plan->inputNode
                       : io->getType() == IOProcessor::audioOutputNode   ? plan->outputNode
                                                                         : ignoredNode;
            if (&slot != &ignoredNode && slot != nullptr)
                return nullptr;

            slot = node;
            continue;
        }

        const auto ins = processor->getTotalNumInputChannels(), outs = processor->getTotalNumOutputChannels();
        const auto numChannels = ins == 0 && outs == 0 ? 0 : juce::jmax (1, ins, outs);

        if (numChannels > bufferChannels)
            return nullptr;

        Step step;
        step.node = node;
        step.processor = processor;
        step.numChannels = numChannels;
        step.firstChannel = channels;
        step.inputSources.resize ((size_t) juce::jmin (ins, numChannels));
        channels += numChannels;

        stepOf[node->nodeID] = plan->steps.size();
        plan->steps.push_back (std::move (step));
    }

    // A source is a channel of the graph's input or of a node placed earlier.
    const auto poolChannelOf = [&plan, &stepOf] (const NodeAndChannel& source, size_t beforeStep) -> int
    {
        if (plan->inputNode != nullptr && source.nodeID == plan->inputNode->nodeID)
            return source.channelIndex < plan->numInputChannels ? source.channelIndex : -1;

        const auto found = stepOf.find (source.nodeID);

        if (found == stepOf.end() || found->second >= beforeStep)
            return -1;

        const auto& sourceStep = plan->steps[found->second];
        const auto outs = sourceStep.processor->getTotalNumOutputChannels();
        return source.channelIndex < juce::jmin (outs, sourceStep.numChannels) ? sourceStep.firstChannel + source.channelIndex : -1;
    };

    const auto sourcesFor = [&] (const NodeAndChannel& destination, size_t beforeStep)
    {
        std::vector<int> pooled;

        if (const auto found = sourcesOf.find (destination); found != sourcesOf.end())
            for (const auto& source : found->second)
                if (const auto channel = poolChannelOf (source, beforeStep); channel >= 0)
                    pooled.push_back (channel);

        return pooled;
    };

    for (size_t s = 0; s < plan->steps.size(); ++s)
    {
        auto& step = plan->steps[s];

        for (size_t c = 0; c < step.inputSources.size(); ++c)
            step.inputSources[c] = sourcesFor ({ step.node->nodeID, (int) c }, s);
    }

    if (plan->outputNode != nullptr)
    {
        const auto outputs = juce::jmin (bufferChannels, plan->outputNode->getProcessor()->getTotalNumInputChannels());

        for (int c = 0; c < outputs; ++c)
            plan->outputSources.push_back (sourcesFor ({ plan->outputNode->nodeID, c }, plan->steps.size()));
    }

    plan->pool.setSize (juce::jmax (1, channels), samples);
    plan->pool.clear();

    for (int c = 0; c < plan->pool.getNumChannels(); ++c)
        plan->channelPointers.push_back (plan->pool.getWritePointer (c));

    plan->midi.ensureSize (2048);
    plan->makeRunSteps();
    return plan;
}

void VoiceGraphPlan::makeRunSteps()
{
    const auto addWiring = [this] (const std::vector<std::vector<int>>& sourcesPerChannel)
    {
        for (const auto& sources : sourcesPerChannel)
        {
            wiring.push_back ((int) sources.size());
            wiring.insert (wiring.end(), sources.begin(), sources.end());
        }
    };

    for (const auto& step : steps)
    {
        runSteps.push_back ({ step.processor, step.node.get(), step.firstChannel, step.numChannels,
                              (int) step.inputSources.size(), (int) wiring.size() });
        addWiring (step.inputSources);
    }

    outputWiring = (int) wiring.size();
    numOutputs = (int) outputSources.size();
    addWiring (outputSources);
}

void VoiceGraphPlan::process (juce::AudioBuffer<float>& buffer) noexcept
{
    jassert (buffer.getNumSamples() == numSamples);
    const auto n = juce::jmin (numSamples, buffer.getNumSamples());
    auto** pointers = channelPointers.data();

    for (int c = 0; c < numInputChannels; ++c)
    {
        if (c < buffer.getNumChannels())
            juce::FloatVectorOperations::copy (pointers[c], buffer.getReadPointer (c), n);
        else
            juce::FloatVectorOperations::clear (pointers[c], n);
    }

    const auto* wired = wiring.data();

    for (const auto& step : runSteps)
    {
        auto** channels = pointers + step.firstChannel;
        const auto* sources = wired + step.wiring;
        int c = 0;

        for (; c < step.numInputs; ++c)
        {
            const auto count = *sources++;

            if (count == 0)
            {
                juce::FloatVectorOperations::clear (channels[c], n);
                continue;
            }

            juce::FloatVectorOperations::copy (channels[c], pointers[sources[0]], n);

            for (int s = 1; s < count; ++s)
                juce::FloatVectorOperations::add (channels[c], pointers[sources[s]], n);

            sources += count;
        }

        for (; c < step.numChannels; ++c)
            juce::FloatVectorOperations::clear (channels[c], n);

        juce::AudioBuffer<float> view (channels, step.numChannels, n);
        midi.clear();

        if (step.processor->isSuspended())
            view.clear();
        else if (step.node->isBypassed() && step.processor->getBypassParameter() == nullptr)
            step.processor->processBlockBypassed (view, midi);
        else
            step.processor->processBlock (view, midi);
    }

    // The graph's output node adds what reaches it to a silent buffer.
    const auto* outputSourcesLeft = wired + outputWiring;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* out = buffer.getWritePointer (c);
        juce::FloatVectorOperations::clear (out, n);

        if (c < numOutputs)
        {
            const auto count = *outputSourcesLeft++;

            for (int s = 0; s < count; ++s)
                juce::FloatVectorOperations::add (out, pointers[outputSourcesLeft[s]], n);

            outputSourcesLeft += count;
        }
    }
}

std::vector<juce::AudioProcessor*> VoiceGraphPlan::getProcessingOrder() const
{
    std::vector<juce::AudioProcessor*> order;

    for (const auto& step : steps)
        order.push_back (step.processor);

    return order;
}
}
