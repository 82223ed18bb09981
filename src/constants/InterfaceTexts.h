#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

#include <map>

namespace vardel::constants
{
    /** Help texts that their users compose at run time, outside the help-text map. */
    struct InterfaceTexts
    {
        /** A component whose properties hold a non-empty text under this shows that text
            instead of its help-text map entry. */
        const juce::Identifier customTooltip { "CustomTooltip" };

        const juce::String hostPlaceholder { "{host}" };
        const juce::String landsPlaceholder { "{lands}" };
        const juce::String timePlaceholder { "{time}" };
        const juce::String lengthPlaceholder { "{length}" };

        /** The render button's tooltip while a send-to-host handler is attached. */
        const juce::String renderAndSendTooltip { "Render the duration set by the range control. Ctrl-click to send the render when it's done, as Send would" };
        /** The send button of the send-to-host control. */
        const juce::String sendRecordingTemplate { "Send your performance or render to {host} {lands}. Shortcut: S" };
        /** The send target chooser, and the page's "host" help. */
        const juce::String sendTargetTemplate { "Choose the app that Send places audio in. Currently {host}" };
        /** The page's "send" help for one sound. */
        const juce::String sendSoundTemplate { "Send this sound, at the pitch set here, to {host} {lands}. Shortcut: S" };
        const juce::String waveformInfoTemplate { "{time} / {length}" };

        /** The ambience generator's and the image area's texts by page key. */
        const std::map<juce::String, juce::String> ambienceGeneratorTexts {
            { "card", "AI Ambience Generator: describe a scene and AI builds an ambience preset for it from real sounds in our library. Click to open or close" },
            { "prompt", "Describe the ambience you want, e.g. a quiet suburban street at dusk. The more you say about the place, time and weather, the closer the result. Press Enter to generate" },
            { "generate", "Generate an ambience preset from your description. It loads when it's ready, and you can keep working in the meantime" },
            { "cancel", "Stop generating. The current preset stays loaded" },
            { "settings", "Library settings: where your factory library and your own sounds are stored" },
            { "imageCard", "Create Preset from Image: AI works out the scene in a picture and builds an ambience preset for it from real sounds in our library. Click to open or close" },
            { "imageDrop", "Drop an image of your scene here, or click to choose one" },
            { "imageOpen", "Choose an image of your scene from your computer" },
            { "imageGenerate", "Generate an ambience preset from the image. It loads when it's ready, and you can keep working in the meantime" },
        };
        /** Keys that show the paused text while the generator waits for the embedding analysis. */
        const juce::StringArray ambienceKeysPausedForAnalysis { "card", "prompt", "generate", "imageCard", "imageDrop", "imageGenerate" };
        const juce::String ambiencePausedText { "AI Ambience Generation is temporarily paused for embedding analysis. Estimated time remaining: " };
        const juce::String ambienceEstimatePending { "Calculating..." };
    };

    const InterfaceTexts& interfaceTexts();

    /** A send template with every "{host}" and "{lands}" replaced. */
    juce::String composeSendText (const juce::String& templateText, const juce::String& hostName, const juce::String& landsText);

    /** "{time} / {length}" with both replaced. */
    juce::String composeWaveformInfo (const juce::String& timeText, const juce::String& lengthText);

    /** The text for an ambience generator key; while the generator is unavailable the paused
        keys give the paused text with the progress ("Calculating..." when there is none).
        Unknown keys give the empty text. */
    juce::String getAmbienceGeneratorHelpText (const juce::String& key, bool generatorAvailable, const juce::String& progressText);
}
