#include "app/VardelStudioAudioProcessor.h"

#include "editor/PluginEditor.h"

namespace
{
    bool isLoadedAsStandalone()
    {
        return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    }
}

VardelStudioAudioProcessor::VardelStudioAudioProcessor()
    : vardel::VwidgetAudioProcessor (makeBusesProperties (isLoadedAsStandalone())),
      standalone (isLoadedAsStandalone())
{
}

VardelStudioAudioProcessor::~VardelStudioAudioProcessor() = default;

juce::AudioProcessor::BusesProperties VardelStudioAudioProcessor::makeBusesProperties (bool forStandalone)
{
    const auto stereo = juce::AudioChannelSet::stereo();

    if (forStandalone)
        return BusesProperties().withInput ("Input", stereo, false).withOutput ("MasterOutput", stereo, true);

    auto buses = BusesProperties().withInput ("Input", stereo, true).withOutput ("MasterOutput", stereo, true);

    for (const auto* tab : { "Tab1", "Tab2", "Tab3", "Tab4" })
        buses = buses.withOutput (tab, stereo, true);

    return buses;
}

bool VardelStudioAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.getMainOutputChannelSet().isDisabled())
        return false;

    if (standalone)
        return true;

    if (layouts.inputBuses.size() != 1 || layouts.getMainInputChannelSet().isDisabled())
        return false;

    auto disabledOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set.isDisabled() || set == juce::AudioChannelSet::stereo();
    };

    return std::all_of (layouts.inputBuses.begin(), layouts.inputBuses.end(), disabledOrStereo)
        && std::all_of (layouts.outputBuses.begin(), layouts.outputBuses.end(), disabledOrStereo);
}

juce::AudioProcessorEditor* VardelStudioAudioProcessor::createEditor()
{
    return new PluginEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VardelStudioAudioProcessor();
}
