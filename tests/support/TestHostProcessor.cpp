#include "support/TestHostProcessor.h"

namespace vardel::test
{
TestHostProcessor::TestHostProcessor()
    : BareProcessor (BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true))
{
}

TestHostProcessor::~TestHostProcessor() = default;

//==============================================================================
HostEventLog::HostEventLog (juce::AudioProcessor& p)
    : processor (p)
{
    processor.addListener (this);
}

HostEventLog::~HostEventLog()
{
    processor.removeListener (this);
}

juce::String HostEventLog::idOf (int index) const
{
    // An index outside the list gives null, and the cast of null gives null, so such an index,
    // like a parameter without an ID, is logged as its plain number.
    if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return parameter->getParameterID();

    return juce::String (index);
}

void HostEventLog::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The value has four decimals: 0.5 on the parameter "#042" is logged as "value #042 0.5000".
    events.push_back ("value " + idOf (index) + " " + juce::String (value, 4));
}

void HostEventLog::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.push_back ("begin " + idOf (index));
}

void HostEventLog::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.push_back ("end " + idOf (index));
}
}
