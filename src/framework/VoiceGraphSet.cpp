#include "framework/VoiceGraphSet.h"

#include "framework/VwidgetSynthVoice.h"

#include "core/Profiler.h"

#include <stdexcept>
#include <thread>
#include <vector>

namespace vardel
{
namespace
{
    using Graph = juce::AudioProcessorGraph;
    using IOProcessor = Graph::AudioGraphIOProcessor;

    constexpr double initialSampleRate = 44100.0;
    constexpr int initialBlockSize = 1024;
    constexpr const char* opsCounter = "graph.ops";

    [[noreturn]] void throwMissingModule()
    {
        throw std::out_of_range ("invalid map<K, T> key");
    }

    void countOps (juce::uint64 amount)
    {
        if (Profiler::isEnabled())
            Profiler::getInstance().addToCounter (opsCounter, amount);
    }

    void configure (Graph& graph, double sampleRate, int blockSize)
    {
        graph.setPlayConfigDetails (VoiceGraphSet::numInputChannels, VoiceGraphSet::numOutputChannels, sampleRate, blockSize);

        // The graph tells its input and output nodes their channel counts only when it rebuilds,
        // which it leaves to the message thread when configured elsewhere (a plug-in host's
        // thread): until then connections to the output channels would be refused.
        for (auto* node : graph.getNodes())
            if (auto* io = dynamic_cast<IOProcessor*> (node->getProcessor()))
                io->setParentGraph (&graph);

        graph.prepareToPlay (sampleRate, blockSize);
    }
}

VoiceGraphSet::VoiceGraphSet (int graphCount)
    : numGraphs (juce::jmax (1, graphCount))
{
    for (int i = 0; i < numGraphs; ++i)
    {
        auto* graph = graphs.add (new Graph());

        audioInputNodes.add (graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode)));
        audioOutputNodes.add (graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode)));
        midiInputNodes.add (graph->addNode (std::make_unique<IOProcessor> (IOProcessor::midiInputNode)));
        midiOutputNodes.add (graph->addNode (std::make_unique<IOProcessor> (IOProcessor::midiOutputNode)));

        // Usable before the host's first real preparation.
        configure (*graph, initialSampleRate, initialBlockSize);
    }
}

VoiceGraphSet::~VoiceGraphSet()
{
    cancelPendingUpdate();
    dropPlans();
}

//==============================================================================
void VoiceGraphSet::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // Counted before the plans are looked at: dropPlans() then either sees this render or
    // this render sees the plans gone.
    rendersInPlans.fetch_add (1);

    if (plansLive.load() && voiceIndex >= 0 && voiceIndex < (int) plans.size() && plans[(size_t) voiceIndex] != nullptr)
    {
        plans[(size_t) voiceIndex]->process (buffer);
        rendersInPlans.fetch_sub (1);
        return;
    }

    rendersInPlans.fetch_sub (1);

    if (auto* graph = graphs[voiceIndex])
        graph->processBlock (buffer, midi);
}

void VoiceGraphSet::dropPlans() noexcept
{
    ++changes;

    if (! plansLive.exchange (false))
        return;

    while (rendersInPlans.load() != 0)
        std::this_thread::yield();
}

void VoiceGraphSet::handleAsyncUpdate()
{
    // Only for the graphs as they were found prepared.
    if (preparedAtChange == changes)
        makePlans();
}

void VoiceGraphSet::makePlans()
{
    // Live plans were made for the graphs as they are: no change has dropped them.
    if (plansLive.load())
        return;

    plans.clear();

    for (auto* graph : graphs)
    {
        auto plan = VoiceGraphPlan::build (*graph, VwidgetSynthVoice::renderQuantum);

        // A graph the plans cannot run is left to the graphs' own sequences, all of them.
        if (plan == nullptr)
        {
            plans.clear();
            return;
        }

        plans.push_back (std::move (plan));
    }

    plansLive.store (true);
}

//==============================================================================
std::unique_ptr<VwidgetProcessor> VoiceGraphSet::takeProcessor (Vwidget& module, bool firstGraph)
{
    std::unique_ptr<VwidgetProcessor> processor;

    if (firstGraph)
        processor = module.takePendingProcessor();

    if (processor == nullptr)
    {
        processor = module.createProcessor();
        module.processors.add (processor.get());
    }

    // The graph checks connections against the channel counts, before its first rebuild too.
    processor->setPlayConfigDetails (2, 2, sampleRate > 0.0 ? sampleRate : initialSampleRate,
                                     blockSize > 0 ? blockSize : initialBlockSize);
    return processor;
}

void VoiceGraphSet::addVwidget (std::unique_ptr<Vwidget> moduleToAdd)
{
    ProfilerScope scope ("graph.add");
    countOps ((juce::uint64) numGraphs);
    dropPlans();

    auto* module = moduleToAdd.release();
    jassert (module != nullptr);

    Graph::NodeID nodeId;

    for (int i = 0; i < numGraphs; ++i)
    {
        auto processor = takeProcessor (*module, i == 0);
        auto* raw = processor.get();
        auto node = graphs[i]->addNode (std::move (processor), i == 0 ? Graph::NodeID() : nodeId);

        if (node == nullptr)
        {
            // The graph has deleted the processor; the module must not keep its address.
            jassertfalse;
            module->processors.removeFirstMatchingValue (raw);
            continue;
        }

        if (i == 0)
            nodeId = node->nodeID;
    }

    nodeIds[module] = nodeId.uid;
    modules.add (module);
}

void VoiceGraphSet::removeVwidget (Vwidget* module)
{
    const auto nodeId = getNodeId (module);
    dropPlans();

    {
        ProfilerScope scope ("graph.remove");
        countOps ((juce::uint64) graphs.size());

        for (auto* graph : graphs)
            graph->removeNode (Graph::NodeID (nodeId));
    }

    {
        ProfilerScope scope ("vwidget.destroy");
        modules.removeObject (module);
    }

    nodeIds.erase (module);
}

juce::uint32 VoiceGraphSet::getNodeId (Vwidget* module) const
{
    const auto found = nodeIds.find (module);

    if (found == nodeIds.end())
        throwMissingModule();

    return found->second;
}

//==============================================================================
void VoiceGraphSet::connect (Vwidget* source, Vwidget* destination, int numChannels)
{
    const auto destinationNode = getNodeId (destination);
    const auto sourceNode = getNodeId (source);
    connectNodes (sourceNode, destinationNode, numChannels);
}

void VoiceGraphSet::connectNodes (juce::uint32 sourceNode, juce::uint32 destinationNode, int numChannels)
{
    connectInEveryGraph (sourceNode, numChannels, [destinationNode] (int, int channel)
    {
        return Graph::NodeAndChannel { Graph::NodeID (destinationNode), channel };
    });
}

void VoiceGraphSet::connectToGraphOutput (juce::uint32 sourceNode, int firstOutputChannel, int numChannels)
{
    connectInEveryGraph (sourceNode, numChannels, [this, firstOutputChannel] (int graph, int channel)
    {
        return Graph::NodeAndChannel { audioOutputNodes[graph]->nodeID, firstOutputChannel + channel };
    });
}

void VoiceGraphSet::connectInEveryGraph (juce::uint32 sourceNode, int numChannels,
                                         const std::function<Graph::NodeAndChannel (int, int)>& destination)
{
    ProfilerScope scope ("graph.connect");
    countOps ((juce::uint64) juce::jmax (0, numChannels) * (juce::uint64) graphs.size());
    dropPlans();

    for (int g = 0; g < graphs.size(); ++g)
        for (int c = 0; c < numChannels; ++c)
        {
            // Refused and already present connections are passed over.
            const Graph::Connection connection { { Graph::NodeID (sourceNode), c }, destination (g, c) };

            if (! graphs[g]->isConnected (connection))
                graphs[g]->addConnection (connection);
        }
}

void VoiceGraphSet::disconnectNodes (juce::uint32 sourceNode, juce::uint32 destinationNode)
{
    ProfilerScope scope ("graph.disconnect");
    countOps ((juce::uint64) graphs.size() * (juce::uint64) numOutputChannels);
    dropPlans();

    for (auto* graph : graphs)
        for (int c = 0; c < numOutputChannels; ++c)
        {
            const Graph::Connection connection { { Graph::NodeID (sourceNode), c }, { Graph::NodeID (destinationNode), c } };

            if (graph->isConnected (connection))
                graph->removeConnection (connection);
        }
}

//==============================================================================
void VoiceGraphSet::prepareToPlay (double newSampleRate)
{
    // The graphs always run in quanta of one size, so at an unchanged rate nothing of theirs
    // changes: preparing them again would only make new render sequences with unsized buffers,
    // and off the message thread (a plug-in host's own) only later, after the sizing below.
    if (newSampleRate == sampleRate && blockSize == VwidgetSynthVoice::renderQuantum)
        return;

    dropPlans();
    sampleRate = newSampleRate;
    // The processors are prepared for the piece they get, so that their per-block rules
    // (ramps, fades) keep time at any host block size.
    blockSize = VwidgetSynthVoice::renderQuantum;

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    if (! onMessageThread)
        buffersReady.store (false);

    for (auto* graph : graphs)
        configure (*graph, sampleRate, blockSize);

    if (onMessageThread)
        prepareRenderBuffers();
}

void VoiceGraphSet::prepareRenderBuffers()
{
    juce::AudioBuffer<float> quantum (VwidgetSynthVoice::bufferChannels, VwidgetSynthVoice::renderQuantum);
    juce::MidiBuffer midi;
    std::vector<juce::AudioProcessor*> suspended;

    // A graph runs its sequence only once it has prepared its nodes for its current settings
    // (a rebuild it left to the message thread may still be pending): its sequence gives each
    // node the graph's play head, so a marked one shows that it ran.
    struct MarkerPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } marker;
    bool everySequenceRan = true;

    for (int g = 0; g < graphs.size(); ++g)
    {
        auto* graph = graphs[g];
        suspended.clear();

        for (auto* node : graph->getNodes())
            if (auto* processor = node->getProcessor(); processor != nullptr && ! processor->isSuspended())
            {
                processor->suspendProcessing (true);
                suspended.push_back (processor);
            }

        quantum.clear();
        midi.clear();
        graph->setPlayHead (&marker);
        graph->processBlock (quantum, midi);
        graph->setPlayHead (nullptr);
        everySequenceRan = everySequenceRan && audioInputNodes[g]->getProcessor()->getPlayHead() == &marker;

        for (auto* node : graph->getNodes())
            node->getProcessor()->setPlayHead (nullptr);

        for (auto* processor : suspended)
            processor->suspendProcessing (false);
    }

    // Elsewhere a graph may still rebuild later, on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Plans run the nodes directly: never before the graphs have prepared them.
        if (everySequenceRan)
        {
            preparedAtChange = changes;
            triggerAsyncUpdate();
        }

        buffersReady.store (true);
    }
}
}
