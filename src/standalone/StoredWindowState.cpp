/*
 * Translates the main window's saved placement between its text form and the values needed at
 * start-up. Parsing only splits off the full-screen mark; the bounds stay text until a method
 * needs them as a rectangle. Restoring applies that text first and then compares the result with
 * it to undo a lost frame size.
 */
#include "standalone/StoredWindowState.h"

#include "app/EditorDesignSize.h"
#include "core/SettingsStore.h"

StoredWindowState StoredWindowState::parse (const juce::String& text)
{
    StoredWindowState state;

    if (text.startsWith ("fs"))
    {
        state.fullScreen = true;
        // "fs 10 20 800 600" leaves "10 20 800 600"; "fs" without a space leaves the bounds empty.
        state.bounds = text.containsChar (' ') ? text.fromFirstOccurrenceOf (" ", false, false) : juce::String();
    }
    else
    {
        state.bounds = text;
    }

    return state;
}

std::optional<juce::Point<int>> StoredWindowState::editorSizeToSeed() const
{
    if (fullScreen)
        return std::nullopt;

    const auto rectangle = juce::Rectangle<int>::fromString (bounds);

    if (rectangle.getWidth() >= 1 && rectangle.getHeight() >= 1)
        return juce::Point<int> (rectangle.getWidth(), rectangle.getHeight());

    return juce::Point<int> (vardel::editor_design::width, vardel::editor_design::height);
}

std::optional<juce::Rectangle<int>> StoredWindowState::boundsToMend (juce::Rectangle<int> restored,
                                                                     juce::BorderSize<int> frame) const
{
    const auto stored = juce::Rectangle<int>::fromString (bounds);

    if (stored.isEmpty() || frame.getLeftAndRight() + frame.getTopAndBottom() == 0)
        return std::nullopt;

    // Stored at 1144 x 700 with a frame 2 wide and 31 high in total, the shrunk size is 1142 x 669
    // at the same position.
    const auto shrunk = stored.withSize (stored.getWidth() - frame.getLeftAndRight(),
                                         stored.getHeight() - frame.getTopAndBottom());

    // Only an exact match in position and size is mended, so a window placed differently for
    // another reason is left alone.
    return restored == shrunk ? std::optional (stored) : std::nullopt;
}

void restoreWindowBounds (juce::ResizableWindow& window, const StoredWindowState& state)
{
    window.restoreWindowStateFromString (state.bounds);

    // Read after the restore, because the frame may become known only while it runs.
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            if (const auto mended = state.boundsToMend (window.getBounds(), *frame))
                window.setBounds (*mended);
}

StoredWindowState readStoredWindowState()
{
    return StoredWindowState::parse (SettingsStore::getInstance().getValue (settings_keys::standalone_window_state).toString());
}

juce::Rectangle<int> fitFrameIntoArea (juce::Rectangle<int> frame, juce::Rectangle<int> area)
{
    // The jmax keeps the upper limit from falling below the lower one. In an area 1920 wide from
    // 0, a frame 1144 wide at x = 1500 moves to 776; one 2000 wide goes to 0 and is cut to 1920.
    const auto x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - frame.getWidth()), frame.getX());
    const auto y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - frame.getHeight()), frame.getY());

    return { x, y, juce::jmin (frame.getWidth(), area.getWidth()), juce::jmin (frame.getHeight(), area.getHeight()) };
}
