#pragma once

#include <juce_core/juce_core.h>

// Texts the module system and the surfaces on it share. Extensions, folder names and keys end up
// in files and are spelled exactly so.
namespace vardel
{
    // Presets and bundles.
    inline const juce::String presetFileExtension { ".vsp" };
    inline const juce::String presetExtension { "vsp" };
    inline const juce::String initPresetName { "Vuva-Zavov-Iravove" };
    inline const juce::String bundleFileExtension { ".vspb" };
    inline const juce::String bundlePresetFolder { "Presets" };
    inline const juce::String bundleAudioFolder { "Audio Assets" };
    inline const juce::String minimumPresetVersion { "0.0.17" };
    inline const juce::String morphaneStateVersion { "1" };

    // Audio files.
    inline const juce::String audioFileExtensions { "wav;aif;aiff;flac;ogg;mp3;opus" };
    inline const juce::String audioFileWildcards { "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3;*.opus" };

    /** True when the path, in lower case, ends with "." and one of the audio extensions. */
    bool isAudioFile (const juce::String& path);
    /** The audio files anywhere below a folder (their extensions compared without regard to case), by path. */
    juce::Array<juce::File> findAudioFilesIn (const juce::File& folder);

    // Data-folder children and the keys of sample_relinks.json.
    inline const juce::String ttpResourcesFolder { "ttpResources" };
    inline const juce::String mixRecordingsFolder { "Mix" };
    inline const juce::String stemRecordingsFolder { "Stem" };
    inline const juce::String relinkListKey { "mappings" };
    inline const juce::String relinkSourceKey { "from" };
    inline const juce::String relinkTargetKey { "to" };

    // State loading.
    /** Source label of a state applied from the plug-in host's block. */
    inline const juce::String hostStateSource { "Host" };
    /** The output modules. */
    extern const juce::StringArray fixedModuleTypes;
    /** The master effects: filter, reverb and intensity macro. A preset's own filter or reverb
        is an ordinary module. */
    extern const juce::StringArray fixedModuleIds;
    /** Fixed modules survive the removal of all modules and are never built from a state. */
    bool isFixedModule (const juce::String& type, const juce::String& id);

    // Templates and the perform area.
    inline const juce::String templateFileExtension { "vtl" };
    inline const juce::String performAreaComponentId { "performArea" };
    inline const juce::String performTemplateDropdownId { "performTemplateDropdown" };
    inline const juce::String templateSelectedMessagePrefix { "analyticsEventTemplateSelected:" };

    // Modulation assignment controls.
    inline const juce::String modulationBackLevelButtonId { "ModulationBackLevelButton" };
    inline const juce::String paramDeleteButtonId { "ParamDeleteButton" };
    inline const juce::String paramDepthSliderId { "ParamDepthSlider" };

    // Action messages of the engine panels.
    inline const juce::String analyticsEventClearedEngine { "analyticsEventClearedEngine" };
    inline const juce::String analyticsEventAddedSamplesEngine { "analyticsEventAddedSamplesEngine" };
    inline const juce::String analyticsEventChangedMidiTriggerEngine { "analyticsEventChangedMidiTriggerEngine" };
    inline const juce::String analyticsEventRemovedEngine { "analyticsEventRemovedEngine" };
}
