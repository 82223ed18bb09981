#pragma once

#include "framework/IVwidgetHost.h"
#include "framework/Vwidget.h"
#include "framework/VwidgetFactory.h"
#include "framework/VwidgetProcessor.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vardel::test
{
    /** A processor that only drives its attachments: one parameter step per block, one
        delivery step per sample. `currentSample` is the sample being produced, so callbacks
        can record where they were called. */
    class TestProcessor : public VwidgetProcessor
    {
    public:
        explicit TestProcessor (Vwidget& owner, std::vector<ParameterCallbackSpec> callbacks = {});

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
        void noteOn (int note, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        bool isActive() override { return active; }
        void reset() override;

        /** Runs one block of numSamples through the attachments. */
        void runBlock (int numSamples);

        int currentSample = 0;
        int lastNote = -1;
        int notesOn = 0, notesOff = 0, resets = 0;
        double preparedSampleRate = 0.0;

        /** Set by a note-on; a note-off leaves it as activeAfterNoteOff says, a reset clears it. */
        bool active = false;
        bool activeAfterNoteOff = false;
        /** Written into both outputs while active (0 leaves the buffer as it came). */
        float outputLevel = 0.0f;
        /** Position of the last note-off among all test processors' note-offs. */
        int lastNoteOffSequence = -1;
        inline static std::atomic<int> noteOffSequence { 0 };
    };

    /** A module with the parameters it is given; its processors come from a factory (a plain
        TestProcessor without one). placeInVoices stands in for the voice graph set. */
    class TestVwidget : public Vwidget
    {
    public:
        using ProcessorFactory = std::function<std::unique_ptr<VwidgetProcessor> (Vwidget&)>;

        TestVwidget (const juce::String& type, const juce::String& id, std::vector<ParameterSpec> specs,
                     ProcessorFactory factory = {}, std::function<void (TestVwidget&)> ownSetUp = {});
        ~TestVwidget() override;

        std::vector<ParameterSpec> getParameterSpecs() override { return specs; }
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        /** The panel base alone: a frame and the top bar. */
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Takes the pending processor and creates the others, one per voice graph. */
        void placeInVoices (int numVoices);
        TestProcessor& processorAt (int voice) const;

        /** Called by the destructor. */
        std::function<void()> onDestroyed;

    private:
        std::vector<ParameterSpec> specs;
        ProcessorFactory factory;
        std::vector<std::unique_ptr<VwidgetProcessor>> placedProcessors;
    };

    /** Builds and restores modules from VWIDGET nodes, like the module host; it owns them.
        Every node of a type in `refusedTypes` gives null. */
    class FakeVwidgetHost : public IVwidgetHost
    {
    public:
        Vwidget* addVwidgetFromState (const juce::ValueTree& vwidgetNode) override;
        Vwidget* createNestedVwidget (const juce::String& type, const juce::String& parentId,
                                      const juce::String& childName, int maxCount) override;
        /** Recorded as "source:index>destination:parameter". */
        void addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                            const juce::String& parameterId, float, int) override
        {
            modulations.addIfNotAlreadyThere (sourceId + ":" + juce::String (modulatorIndex) + ">" + destinationId + ":" + parameterId);
        }

        juce::StringArray modulations;
        std::vector<ParameterSpec> specsForNewModules;
        juce::StringArray refusedTypes;
        std::vector<std::unique_ptr<TestVwidget>> modules;
    };

    /** Specifications of linear parameters with the given ids, range 0..1, default 0. */
    std::vector<ParameterSpec> linearSpecs (std::initializer_list<const char*> ids);

    /** A factory registry in which each type makes a TestVwidget of that type with its specifications. */
    VwidgetFactory::Registry makeTestRegistry (const std::map<juce::String, std::vector<ParameterSpec>>& specsByType);

    /** A VWIDGET node with a "SamplePaths" custom parameter holding the paths as lines and, when
        asked, a SAMPLES list with one SAMPLE per path. */
    juce::ValueTree makeSampleModuleNode (const juce::String& type, const juce::String& id,
                                          const juce::StringArray& samplePaths, bool withSamplesTree);
    /** A PLUGIN node whose VWIDGETS holds the modules. */
    juce::ValueTree makePluginState (std::initializer_list<juce::ValueTree> modules);
}
