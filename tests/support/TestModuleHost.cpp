#include "support/TestModuleHost.h"

#include "app/VardelStudioAudioProcessor.h"

namespace vardel::test
{
TestModuleHost::TestModuleHost (StartupLoad startupLoad)
    : VwidgetAudioProcessor (makeBuses(), VwidgetFactory::getRegistry(), startupLoad)
{
}

TestModuleHost::TestModuleHost (const VwidgetFactory::Registry& registry)
    : VwidgetAudioProcessor (makeBuses(), registry, StartupLoad::none)
{
}

juce::AudioProcessor::BusesProperties TestModuleHost::makeBuses()
{
    return VardelStudioAudioProcessor::makeBusesProperties (false);
}
}
