#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The main window's placement as stored under "standalone_window_state": "fs " and the
    bounds when full screen, else the bounds alone ("x y w h" in logical pixels). */
struct StoredWindowState
{
    bool fullScreen = false;
    juce::String bounds;

    static StoredWindowState parse (const juce::String& text);

    /** The size to seed the last editor size with: the stored one when it is not full screen
        and both sides are at least 1, else 1144 x 662; nothing when full screen. */
    std::optional<juce::Point<int>> editorSizeToSeed() const;
};

/** Reads "standalone_window_state" from the settings store. */
StoredWindowState readStoredWindowState();

/** A window frame fitted into a display's user area: no larger than the area, its left and top
    edges clamped so that the frame (at its size before limiting) lies inside where it can. */
juce::Rectangle<int> fitFrameIntoArea (juce::Rectangle<int> frame, juce::Rectangle<int> area);
