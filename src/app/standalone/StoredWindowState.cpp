/*
 * Splits the stored window text into a full-screen flag and a bounds string, then derives the
 * editor's starting size from the two.
 */
#include "app/standalone/StoredWindowState.h"

#include "app/SettingsStore.h"

StoredWindowState StoredWindowState::parse (const juce::String& text)
{
    StoredWindowState state;

    if (text.startsWith ("fs"))
    {
        state.fullScreen = true;
        // "fs 10 20 800 600" keeps "10 20 800 600", while a bare "fs" leaves the bounds empty.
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

    // Bounds that give no width or height of at least 1 fall back to this size.
    return juce::Point<int> (1144, 662);
}

StoredWindowState readStoredWindowState()
{
    return StoredWindowState::parse (SettingsStore::getInstance().getValue (settings_keys::standalone_window_state).toString());
}
