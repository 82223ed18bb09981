#include "standalone/VardelStudioWindow.h"

#include "core/ThemeTable.h"
#include "app/VardelStudioAudioProcessor.h"

VardelStudioWindow::VardelStudioWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                                        const juce::String& preferredDefaultDeviceName,
                                        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup,
                                        const juce::Array<PluginInOuts>& constrainToConfiguration)
    : juce::StandaloneFilterWindow (title, backgroundColour, settings, false, preferredDefaultDeviceName,
                                    preferredSetup, constrainToConfiguration, false),
      baseTitle (title)
{
    // JUCE's window sized itself around the editor with its own title bar: the editor keeps
    // its size inside the native one.
    const auto contentBounds = getContentComponent() != nullptr ? getContentComponent()->getBounds() : juce::Rectangle<int>();
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
    setUsingNativeTitleBar (true);

    if (! contentBounds.isEmpty())
        setContentComponentSize (contentBounds.getWidth(), contentBounds.getHeight());

    if (auto* processor = dynamic_cast<VardelStudioAudioProcessor*> (getAudioProcessor()))
    {
        themeValue.referTo (processor->themeValue);
        themeValue.addListener (this);

        outputs = std::make_unique<StandaloneAudioOutputs> (getDeviceManager(), processor->testTone.outputChannels,
                                                            [this] { pluginHolder->saveAudioDeviceState(); });
        outputs->requestTestTone = [processor] (double rate) { processor->testTone.requestTone (rate); };
    }
}

VardelStudioWindow::~VardelStudioWindow()
{
    themeValue.removeListener (this);
    clearContentComponent();
    outputs.reset();
}

void VardelStudioWindow::resized()
{
    // JUCE's options button has no place beside a native title bar: it keeps empty bounds.
    juce::DocumentWindow::resized();
}

void VardelStudioWindow::applyWindowTheme()
{
    // Without the product's processor there is no theme: the window keeps its colours.
    if (outputs == nullptr)
        return;

    const auto& theme = getTheme (themeValue.toString());

    setBackgroundColour (theme.colours.background);
    setName (theme.colours.seasonal ? baseTitle + seasonalTitleSuffix : baseTitle);
}

void VardelStudioWindow::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (themeValue))
        applyWindowTheme();
}
