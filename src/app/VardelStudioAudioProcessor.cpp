#include "app/VardelStudioAudioProcessor.h"

#include "editor/PluginEditor.h"

VardelStudioAudioProcessor::VardelStudioAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true))
{
}

VardelStudioAudioProcessor::~VardelStudioAudioProcessor() = default;

void VardelStudioAudioProcessor::prepareToPlay (double, int)
{
}

bool VardelStudioAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VardelStudioAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* VardelStudioAudioProcessor::createEditor()
{
    return new PluginEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VardelStudioAudioProcessor();
}
