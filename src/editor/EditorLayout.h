#pragma once

#include "views/ModeLayout.h"

#include <juce_graphics/juce_graphics.h>

namespace vardel
{
/** The editor's fixed geometry at scale 1 (x, y, width, height; pop-ups give a size only). */
struct EditorLayoutMetrics
{
    int topBarHeight = modelayout::topBarHeight;
    juce::Rectangle<int> currentPresetPageBounds { 0, 4, 275, 40 };
    int margin = 15;
    juce::Rectangle<int> performModeButtonBounds { 772, 6, 36, 36 };
    juce::Rectangle<int> editModeButtonBounds { 820, 6, 36, 36 };
    juce::Rectangle<int> contentLibraryButtonBounds { 868, 6, 36, 36 };
    juce::Rectangle<int> learnPageButtonBounds { 916, 6, 36, 36 };
    juce::Rectangle<int> m7rButtonBounds { 964, 6, 36, 36 };
    juce::Rectangle<int> masterPanelBounds { 1012, 18, 114, 12 };
    juce::Rectangle<int> smallPopupBounds { 0, 0, 464, 190 };
    juce::Rectangle<int> ambienceFailedPopupBounds { 0, 0, 548, 190 };
    juce::Rectangle<int> ambienceUpdatePopupBounds { 0, 0, 400, 234 };
    juce::Rectangle<int> ambienceNoticePopupBounds { 0, 0, 548, 175 };
    juce::Rectangle<int> burgerIconBounds { 28, 16, 18, 18 };
    juce::Rectangle<int> presetBrowserButtonBounds { 384, 6, 36, 36 };
    int burgerMenuMinimumWidth = 191, burgerMenuItemHeight = 36;
    juce::Rectangle<int> updateWindowBounds { 0, 0, 400, 418 };
    juce::Rectangle<int> logoBounds { 70, 18, 200, 14 };
    juce::Rectangle<int> presetNameBounds { 281, 11, 58, 28 };
    juce::Rectangle<int> presetMenuBounds { 268, 12, 100, 26 };
    juce::Point<int> learnPagePopupSize { 1280, 720 };
};

/** A scale and the unscaled size it turns the window into. */
struct EditorScale
{
    float s = 1.0f;
    int width = modelayout::designWidth, height = modelayout::designHeight;

    bool operator== (const EditorScale& other) const noexcept
    {
        return s == other.s && width == other.width && height == other.height;
    }
};

namespace editor_layout
{
    inline constexpr int designWidth = modelayout::designWidth, designHeight = modelayout::designHeight,
                         topBarHeight = modelayout::topBarHeight;
    inline constexpr int minimumBrowserWidth = 380, defaultBrowserWidth = 414;
    inline constexpr int minimumEditWidth = 370;
    /** Below this unscaled width the browser column has no room. */
    inline constexpr int browserRoomWidth = 1110;

    /** Nearest integer, ties to even. */
    int roundEven (double value) noexcept;

    /** min (height / 662, width / 679, 1); (1, 1144, 662) when not positive. */
    EditorScale computeEditorScale (int width, int height) noexcept;
    /** min (height / 662, width / 1144, 1), the 48-pixel top bar unscaled. */
    EditorScale computeEditorScaleWithTopBar (int width, int height) noexcept;

    /** The top bar's scale from the width alone and its unscaled width U. */
    struct TopBarScale
    {
        float t = 1.0f;
        int unscaledWidth = modelayout::designWidth;
    };
    TopBarScale computeTopBarScale (int width) noexcept;

    /** A left-anchored top-bar rectangle: x and width scaled by t. */
    juce::Rectangle<int> leftAnchored (juce::Rectangle<int> design, TopBarScale bar) noexcept;
    /** A right-anchored one: x moved by U - 1144, then x and width scaled by t. */
    juce::Rectangle<int> rightAnchored (juce::Rectangle<int> design, TopBarScale bar) noexcept;
    /** The current-preset page, centred between the preset menu and the perform button. */
    juce::Rectangle<int> currentPresetPage (const EditorLayoutMetrics& metrics, TopBarScale bar) noexcept;

    /** The browser column's width in design pixels. */
    int browserColumnWidth (int storedWidth, int unscaledWidth, bool soundsTabActive) noexcept;
    /** The edit column's width in design pixels. */
    int editColumnWidth (int storedWidth, int unscaledWidth) noexcept;

    /** A stored width read at start-up: at least the minimum. */
    int readStoredBrowserWidth (int stored) noexcept;
    int readStoredEditWidth (int stored) noexcept;

    /** The page and handle of the browser column for a window. */
    struct BrowserColumn
    {
        juce::Rectangle<int> page, handle;
    };
    BrowserColumn layoutBrowserColumn (int width, int height, int storedWidth, bool soundsTabActive,
                                       bool pageShown, bool columnHidden) noexcept;

    /** The edit column handle for a window. */
    juce::Rectangle<int> editColumnHandle (int width, int height, int storedWidth) noexcept;

    /** The window width that opening the column asks for; at most maximumWidth. */
    int widenedWidthForBrowser (int width, int height, int storedWidth, int maximumWidth) noexcept;

    /** The preset-browser handle's drag: the state captured at its start and each step. */
    struct BrowserDrag
    {
        bool hiddenAtStart = false;
        int widthAtStart = defaultBrowserWidth;
        int baseWidth = 0;
    };
    BrowserDrag startBrowserDrag (int width, int height, bool hidden, int storedWidth) noexcept;

    /** What one drag step does to the column. */
    struct BrowserDragStep
    {
        enum class Action { none, resize, collapse, expand };
        Action action = Action::none;
        /** The width after the step (for collapse: the width at the drag's start when the
            drag had changed it, else unchanged). */
        int width = 0;
    };
    BrowserDragStep browserDragStep (const BrowserDrag& drag, int width, int height, bool hidden,
                                     int currentWidth, int distance) noexcept;

    int startEditDrag (int width, int height, int editWidth) noexcept;
    int editDragStep (int baseWidth, int width, int height, int distance) noexcept;
}
}
