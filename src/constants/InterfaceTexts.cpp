/*
 * Serves one shared set of interface texts and fills in their placeholders at run time. The
 * composing functions fetch the set through interfaceTexts(), which builds it on the first call,
 * and return new strings, so the templates stay unchanged.
 */
#include "constants/InterfaceTexts.h"

namespace vardel::constants
{
const InterfaceTexts& interfaceTexts()
{
    static const InterfaceTexts texts;
    return texts;
}

juce::String composeSendText (const juce::String& templateText, const juce::String& hostName, const juce::String& landsText)
{
    const auto& texts = interfaceTexts();
    // The second replacement runs on the result of the first, so a "{lands}" inside hostName would
    // be replaced too. A template without a placeholder passes through unchanged.
    return templateText.replace (texts.hostPlaceholder, hostName).replace (texts.landsPlaceholder, landsText);
}

juce::String composeWaveformInfo (const juce::String& timeText, const juce::String& lengthText)
{
    const auto& texts = interfaceTexts();
    return texts.waveformInfoTemplate.replace (texts.timePlaceholder, timeText).replace (texts.lengthPlaceholder, lengthText);
}

juce::String getAmbienceGeneratorHelpText (const juce::String& key, bool generatorAvailable, const juce::String& progressText)
{
    const auto& texts = interfaceTexts();

    // The paused text takes precedence over the normal one. "cancel" and "settings" aren't in the
    // paused list, so they keep their own help while the generator is unavailable.
    if (! generatorAvailable && texts.ambienceKeysPausedForAnalysis.contains (key))
        return texts.ambiencePausedText + (progressText.isNotEmpty() ? progressText : texts.ambienceEstimatePending);

    // The map is const, so operator[] can't be used; find also lets an unknown key end in the
    // empty text.
    const auto found = texts.ambienceGeneratorTexts.find (key);
    return found != texts.ambienceGeneratorTexts.end() ? found->second : juce::String();
}
}
