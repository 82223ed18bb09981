/*
 * Builds a module host on the studio plug-in's bus layout, with modules from the global registry
 * or from one the test passes in.
 */
#include "support/TestModuleHost.h"
#include "modules/ModuleRegistry.h"

#include "app/VardelStudioAudioProcessor.h"

namespace vardel::test
{
TestModuleHost::TestModuleHost (StartupLoad startupLoad)
    : VwidgetAudioProcessor (makeBuses(), ModuleRegistry::get(), startupLoad)
{
}

TestModuleHost::TestModuleHost (const VwidgetFactory::Registry& registry)
    : VwidgetAudioProcessor (makeBuses(), registry, StartupLoad::none)
{
}

// Static because the constructors call it before the base class exists.
juce::AudioProcessor::BusesProperties TestModuleHost::makeBuses()
{
    return VardelStudioAudioProcessor::makeBusesProperties (false);
}
}
