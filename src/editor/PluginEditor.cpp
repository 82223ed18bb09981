#include "editor/PluginEditor.h"

#include "app/VardelStudioAudioProcessor.h"

PluginEditor::PluginEditor (VardelStudioAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (defaultWidth, defaultHeight);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d21));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (18.0f);
    g.drawText ("Vardel Studio " JucePlugin_VersionString, getLocalBounds(), juce::Justification::centred);
}
