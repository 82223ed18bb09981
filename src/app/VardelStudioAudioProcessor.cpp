#include "app/VardelStudioAudioProcessor.h"

#include "app/SettingsStore.h"
#include "app/ThemeSelection.h"
#include "editor/PluginEditor.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace
{
    bool isLoadedAsStandalone()
    {
        return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    }
}

VardelStudioAudioProcessor::VardelStudioAudioProcessor()
    : vardel::VwidgetAudioProcessor (makeBusesProperties (isLoadedAsStandalone())),
      lookAndFeel (getSharedLookAndFeel()),
      standalone (isLoadedAsStandalone())
{
    theme_selection::setDefaultLookAndFeel (lookAndFeel.get());

    auto& settings = SettingsStore::getInstance();
    themeValue = theme_selection::readStartupTheme (settings);
    checkSeasonalTheme();
    theme_selection::setAnalyticsTheme (getTheme (themeValue.toString()));
    applyTheme();
    themeValue.addListener (this);
}

VardelStudioAudioProcessor::~VardelStudioAudioProcessor()
{
    if (lookAndFeel.use_count() == 1)
        theme_selection::setDefaultLookAndFeel (nullptr);
}

void VardelStudioAudioProcessor::applyTheme()
{
    theme_selection::applyTheme (themeValue.toString(), lookAndFeel);
}

void VardelStudioAudioProcessor::checkSeasonalTheme()
{
    theme_selection::checkSeasonalTheme (themeValue, seasonalThemeUnlocked, SettingsStore::getInstance());
}

void VardelStudioAudioProcessor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (themeValue))
    {
        const auto key = themeValue.toString();
        theme_selection::storeChangedTheme (key, SettingsStore::getInstance());
        applyTheme();
        theme_selection::reportChangedTheme (getTheme (key));
    }
}

bool unlockSeasonalTheme (VardelStudioAudioProcessor& processor)
{
    return theme_selection::unlockSeasonalTheme (processor.themeValue, processor.seasonalThemeUnlocked, SettingsStore::getInstance());
}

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
