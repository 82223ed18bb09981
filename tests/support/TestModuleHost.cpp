#include "support/TestModuleHost.h"

#include "app/VardelStudioAudioProcessor.h"

namespace vardel::test
{
TestModuleHost::TestModuleHost()
    : VwidgetAudioProcessor (makeBuses())
{
}

TestModuleHost::TestModuleHost (const VwidgetFactory::Registry& registry)
    : VwidgetAudioProcessor (makeBuses(), registry)
{
}

juce::AudioProcessor::BusesProperties TestModuleHost::makeBuses()
{
    return VardelStudioAudioProcessor::makeBusesProperties (false);
}
}
