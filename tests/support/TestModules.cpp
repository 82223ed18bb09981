/*
 * Supplies modules, processors, a host and state trees that let the module framework run without
 * real modules. A TestVwidget makes its processors through its factory, and these count notes and
 * resets and step their parameter attachments sample by sample. FakeVwidgetHost and
 * makeTestRegistry create such modules from state nodes or by type, while the last functions build
 * the trees to restore from.
 */
#include "support/TestModules.h"

#include "constants/StateIds.h"
#include "panels/VwidgetGUI.h"

#include <stdexcept>

namespace vardel::test
{
TestProcessor::TestProcessor (Vwidget& ownerModule, std::vector<ParameterCallbackSpec> callbacks)
    : VwidgetProcessor (ownerModule)
{
    addParameterCallbacks (std::move (callbacks));
}

void TestProcessor::prepare (double sampleRate, int)
{
    preparedSampleRate = sampleRate;
}

void TestProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Parameters advance first, so a level or active flag changed by a callback already applies to
    // this whole block. The fill below replaces the samples of the first two channels rather than
    // adding to them.
    runBlock (buffer.getNumSamples());

    if (active && outputLevel != 0.0f)
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), outputLevel, buffer.getNumSamples());
}

void TestProcessor::runBlock (int numSamples)
{
    startParameterBlock (numSamples);

    // The loop counter is the member itself, which lets a callback read the sample it was called
    // on. After the block it equals numSamples.
    for (currentSample = 0; currentSample < numSamples; ++currentSample)
        advanceParameters();
}

void TestProcessor::noteOn (int note, float, int)
{
    lastNote = note;
    ++notesOn;
    active = true;
}

void TestProcessor::noteOff (float)
{
    ++notesOff;
    active = activeAfterNoteOff;
    // The counter is shared by all test processors, so of two voices the one with the lower number
    // was released first. Neither reset() nor a new processor starts it again.
    lastNoteOffSequence = noteOffSequence++;
}

void TestProcessor::reset()
{
    ++resets;
    // Only the sounding state is cleared; the counts and the last note stay for the test to read.
    active = false;
}

//==============================================================================
TestVwidget::TestVwidget (const juce::String& type, const juce::String& id, std::vector<ParameterSpec> parameterSpecs,
                          ProcessorFactory processorFactory, std::function<void (TestVwidget&)> ownSetUp)
    : Vwidget (type, id), specs (std::move (parameterSpecs)), factory (std::move (processorFactory))
{
    // Runs while the module is not yet initialised, so a test can still add to it.
    if (ownSetUp)
        ownSetUp (*this);

    // Called here and not from the base constructor, because only now do virtual calls reach this
    // class's overrides, with specs and factory already filled.
    initialise();
}

TestVwidget::~TestVwidget()
{
    if (onDestroyed)
        onDestroyed();
}

std::unique_ptr<VwidgetProcessor> TestVwidget::createProcessor()
{
    return factory ? factory (*this) : std::make_unique<TestProcessor> (*this);
}

std::unique_ptr<VwidgetGUI> TestVwidget::createPanel()
{
    return std::make_unique<VwidgetGUI> (*this);
}

void TestVwidget::placeInVoices (int numVoices)
{
    // Voice 0 gets the processor that was already pending, so the loop starts at 1: four voices
    // mean one taken and three created. placedProcessors owns them all, while processors receives
    // bare pointers to the new ones.
    placedProcessors.push_back (takePendingProcessor());

    for (int voice = 1; voice < numVoices; ++voice)
    {
        placedProcessors.push_back (createProcessor());
        processors.add (placedProcessors.back().get());
    }
}

TestProcessor& TestVwidget::processorAt (int voice) const
{
    // Throws std::bad_cast when the factory made a processor that is not a TestProcessor. The
    // voice must be one that has been placed.
    return dynamic_cast<TestProcessor&> (*processors[voice]);
}

//==============================================================================
Vwidget* FakeVwidgetHost::addVwidgetFromState (const juce::ValueTree& node)
{
    const auto type = node[ids::type].toString();

    if (refusedTypes.contains (type))
        return nullptr;

    modules.push_back (std::make_unique<TestVwidget> (type, node[ids::id].toString(), specsForNewModules));
    modules.back()->restoreState (node, *this);
    return modules.back().get();
}

Vwidget* FakeVwidgetHost::createNestedVwidget (const juce::String& type, const juce::String& parentId,
                                               const juce::String& childName, int)
{
    // The number is fixed at 0 and the maximum count is ignored: child "env" of "synth1" gets
    // "synth1", the separator and "env0" as its id.
    modules.push_back (std::make_unique<TestVwidget> (type, parentId + ids::nestedIdSeparator + childName + "0",
                                                      specsForNewModules));
    return modules.back().get();
}

std::vector<ParameterSpec> linearSpecs (std::initializer_list<const char*> ids)
{
    std::vector<ParameterSpec> specs;

    for (auto* parameterId : ids)
        specs.push_back ({ parameterId, parameterId, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f });

    return specs;
}

VwidgetFactory::Registry makeTestRegistry (const std::map<juce::String, std::vector<ParameterSpec>>& specsByType)
{
    VwidgetFactory::Registry registry;

    // The lambda holds its own copies, so the registry stays usable after the map is gone.
    for (const auto& [type, specs] : specsByType)
        registry[type] = [type = type, specs = specs] (const juce::String& id)
        {
            return std::unique_ptr<Vwidget> (std::make_unique<TestVwidget> (type, id, specs));
        };

    return registry;
}

juce::ValueTree makeSampleModuleNode (const juce::String& type, const juce::String& id, const juce::StringArray& samplePaths,
                                      bool withSamplesTree)
{
    juce::ValueTree customParameters (ids::CUSTOMPARAMS);
    // The paths "a.wav" and "b.wav" become one value of two lines, "a.wav" then "b.wav"; an empty
    // list gives an empty value.
    customParameters.appendChild (juce::ValueTree (ids::CUSTOMPARAM, { { ids::id, "SamplePaths" }, { ids::value, samplePaths.joinIntoString ("\n") } }),
                                  nullptr);

    if (withSamplesTree)
    {
        juce::ValueTree samples (ids::SAMPLES);

        for (const auto& path : samplePaths)
            samples.appendChild (juce::ValueTree (ids::SAMPLE, { { ids::path, path } }), nullptr);

        customParameters.appendChild (samples, nullptr);
    }

    juce::ValueTree module (ids::VWIDGET, { { ids::type, type }, { ids::id, id } });
    module.appendChild (customParameters, nullptr);
    return module;
}

juce::ValueTree makePluginState (std::initializer_list<juce::ValueTree> modules)
{
    juce::ValueTree vwidgets (ids::VWIDGETS);

    // The nodes are attached, not copied, so each should have no parent yet, and later edits
    // through the caller's handle show up in the state.
    for (const auto& module : modules)
        vwidgets.appendChild (module, nullptr);

    juce::ValueTree state (ids::PLUGIN);
    state.appendChild (vwidgets, nullptr);
    return state;
}
}
