/*
 * Creates the processor for JUCE's wrappers and gives it factories for its editor and its
 * preset-browser provider, so the processor reaches both only through stored callbacks.
 */
#include "editor/PluginEntry.h"

#include "app/VardelStudioAudioProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/browser/PresetBrowserProvider.h"

namespace vardel
{
void bindEditorParts (VardelStudioAudioProcessor& processor)
{
    EditorMenu::bind (EditorHooks::shared());
    processor.makeEditor = [] (VardelStudioAudioProcessor& owner) -> juce::AudioProcessorEditor* { return new PluginEditor (owner, owner.webManager); };
    processor.webManager.makePresetBrowserProvider = [&processor] (WebManager& web)
    {
        return std::make_shared<PresetBrowserProvider> (processor, web);
    };
}
}

// The program's and the plug-in's entry point: JUCE's wrappers make the processor here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VardelStudioAudioProcessor();
    // Bound before the processor is returned, so a host cannot ask for an editor while makeEditor
    // is still empty.
    vardel::bindEditorParts (*processor);
    return processor;
}
