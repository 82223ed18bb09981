#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** JUCE 7 on X11 takes the frame off a restored window's size when the window manager
        makes the frame known during the restore: the window comes back at its place but
        smaller by exactly its frame. The stored bounds when that happened, else nothing. */
    std::optional<juce::Rectangle<int>> boundsToMend (juce::Rectangle<int> restored, juce::BorderSize<int> frame) const;
};

/** Restores the window to the stored bounds (not its full screen), mending JUCE's loss of the
    frame from its size. */
void restoreWindowBounds (juce::ResizableWindow& window, const StoredWindowState& state);

/** Reads "standalone_window_state" from the settings store. */
StoredWindowState readStoredWindowState();

/** A window frame fitted into a display's user area: no larger than the area, its left and top
    edges clamped so that the frame (at its size before limiting) lies inside where it can. */
juce::Rectangle<int> fitFrameIntoArea (juce::Rectangle<int> frame, juce::Rectangle<int> area);
