#pragma once

class VardelStudioAudioProcessor;
class WebManager;

/** What the editor's preset-browser page functions work on: the product processor and its
    web client, which makes it on first use (WebManager::makePresetBrowserProvider). */
class PresetBrowserProvider
{
public:
    PresetBrowserProvider (VardelStudioAudioProcessor& processorToUse, WebManager& webToUse)
        : processor (processorToUse), web (webToUse) {}

    VardelStudioAudioProcessor& processor;
    WebManager& web;
};
