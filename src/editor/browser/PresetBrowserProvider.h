#pragma once

#include "web/PresetBrowserData.h"

#include <functional>
#include <memory>

class VardelStudioAudioProcessor;
class WebManager;
namespace vardel { class PresetManager; }

/** What the preset pages are answered from: the preset catalogue, the user preset folder and
    the current preset, as finished bridge replies, and the loading of a preset the page picked.
    Made by the web client on first use. Message thread. */
class PresetBrowserProvider
{
public:
    struct LoadResult
    {
        juce::var reply;
        /** One path a line; empty when none is missing or nothing was loaded. */
        juce::String missingSamples;
    };

    struct Availability
    {
        enum State { available, notInstalled };
        State state = available;
        juce::String package;
    };

    /** What the provider works on; the product's are the processor's and its web client's. */
    struct Services
    {
        std::function<vardel::PresetManager&()> presetManager;
        std::function<std::shared_ptr<PresetBrowserData>()> data;
        /** The module host's current preset file. */
        std::function<void (const juce::String& path)> setCurrentPresetFile;
    };

    PresetBrowserProvider (VardelStudioAudioProcessor& processor, WebManager& web);
    explicit PresetBrowserProvider (Services services);

    juce::var getPresets();
    juce::var getPresetSynonyms();
    juce::var searchPresets (const juce::String& query);
    juce::var getUserPresets();
    juce::var getCurrentPreset();
    juce::var getCurrentPresetInfo();

    Availability getPresetAvailability (const juce::String& name);
    LoadResult loadFactoryPreset (const juce::String& name);
    LoadResult loadUserPreset (const juce::String& path);
    LoadResult loadPresetFile (const juce::File& file);

    juce::var makePresetObject (const PresetBrowserData::Preset& preset, bool installed) const;
    static juce::String resolveThumbnailUrl (const juce::String& address);

    /** The catalogue the provider reads now (null when the web client has none). */
    std::shared_ptr<PresetBrowserData> getData() const;

private:
    juce::var buildPresets (PresetBrowserData& data) const;

    Services services;

    // The last catalogue reply, kept until the catalogue shows something else.
    std::weak_ptr<PresetBrowserData> builtFrom;
    juce::uint64 builtAtChange = 0;
    juce::var builtReply;
};
