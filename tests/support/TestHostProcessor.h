/*
 * Provides the smallest processor that can carry a ParameterManager, and a listener that logs what
 * a host would be told about its parameters. A test creates the processor, attaches a log to it,
 * changes parameters through the manager and reads the log's events. The log registers itself for
 * its whole lifetime, so it must be destroyed before the processor.
 */
#pragma once

#include "framework/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vardel::test
{
    /** A silent processor that owns a parameter manager and its 1000 slots, standing in for
        the module host. */
    class TestHostProcessor : public juce::AudioProcessor
    {
    public:
        TestHostProcessor();
        ~TestHostProcessor() override;

        const juce::String getName() const override { return "Test Host"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        /* Clearing matters because the buffer may arrive with old samples in it. */
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        /* As a member it is built after the AudioProcessor base and destroyed before it, so the
           base it refers to exists throughout its life. */
        ParameterManager parameterManager { *this, "#" };
    };

    /** What a plug-in host hears of a processor's parameters, as "begin #042", "value #042 0.5",
        "end #042". */
    class HostEventLog : private juce::AudioProcessorListener
    {
    public:
        explicit HostEventLog (juce::AudioProcessor& processor);
        ~HostEventLog() override;

        /* Appended without a lock on whichever thread sends the notification, so read it while no
           parameter is changing. A test may clear it between steps. */
        std::vector<juce::String> events;

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
        /* Changes of latency, program or other processor details are left out of the log. */
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

        juce::String idOf (int index) const;

        /* Not owned; the destructor still uses it to remove the listener. */
        juce::AudioProcessor& processor;
    };
}
