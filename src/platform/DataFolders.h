#pragma once

#include <juce_core/juce_core.h>

namespace vardel::platform
{
    /** Environment variable that moves every data folder of the product under one root,
        so that tests and tools run hermetically. */
    inline constexpr const char* studioRootVariable = "VARDEL_STUDIO_ROOT";

    /** The root given by VARDEL_STUDIO_ROOT, or a default File when it is unset or not absolute. */
    juce::File studioRoot();

    /** Machine-level data of the product: settings.json, factory content, presets, caches.
        $XDG_DATA_HOME/Vardel/Vardel Studio, or <root>/data/Vardel/Vardel Studio. */
    juce::File productDataFolder();

    /** Per-user data: the account file, recordings, drag-and-drop files.
        $XDG_CONFIG_HOME/Vardel/Vardel Studio, or <root>/config/Vardel/Vardel Studio. */
    juce::File userDataFolder();

    /** Per-user temporary folder, created on first use with mode 0700 and checked to be
        a real folder owned by this user. <root>/tmp/Vardel/Vardel Studio under a root. */
    juce::File temporaryFolder();

    /** The folder "Vardel" that holds the product data folder (the machine-wide company folder). */
    juce::File companyDataFolder();

    /** The folder "Vardel" that holds the user data folder. */
    juce::File companyUserFolder();
}
