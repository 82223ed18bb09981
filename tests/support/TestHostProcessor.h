#pragma once

#include "framework/ParameterManager.h"
#include "support/BareProcessor.h"

#include <vector>

namespace vardel::test
{
    /** A silent processor that owns a parameter manager and its 1000 slots, standing in for
        the module host. */
    class TestHostProcessor : public BareProcessor
    {
    public:
        TestHostProcessor();
        ~TestHostProcessor() override;

        const juce::String getName() const override { return "Test Host"; }
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
        bool acceptsMidi() const override { return true; }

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
