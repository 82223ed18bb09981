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

    /** Per-user temporary folder: $XDG_RUNTIME_DIR/Vardel/Vardel Studio when that folder is
        ours with mode 0700, else $TMPDIR (or /tmp)/vardel-studio-<uid>/Vardel/Vardel Studio,
        made with mode 0700 and used only while it is a real folder of this user with that mode;
        when it is not, "vardel-studio-<uid>-1", "-2", ... are tried in order, so every launch
        finds the same one. Default when none could be had. <root>/tmp/Vardel/Vardel Studio
        under a root. */
    juce::File temporaryFolder();

    /** The folder "Vardel" that holds the product data folder (the machine-wide company folder). */
    juce::File companyDataFolder();

    /** The folder "Vardel" that holds the user data folder. */
    juce::File companyUserFolder();
}
