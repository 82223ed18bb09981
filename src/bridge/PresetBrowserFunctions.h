#pragma once

#include "bridge/PageViewOptions.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <map>

namespace vardel
{
/** The names of the preset-browser page's 63 native functions, in registration order
    ("pageReady" last). */
const juce::StringArray& getPresetBrowserFunctionNames();

/** The preset-browser page's native functions: one slot per name, in the order of
    getPresetBrowserFunctionNames, which the features bind with their handlers. A slot not
    bound answers INTERNAL_ERROR "<name> isn't available yet", so no page call hangs. Holds
    the natives that belong to no feature ("openLibrarySettings", "getAPIBaseURL",
    "toggleViewShortcut", "setSoundsAvailable", "setSoundsTabBounds") and their state.
    "pageReady" is the editor pages' own. Lives as long as the views built from its natives.
    Message thread. */
class PresetBrowserFunctions
{
public:
    using Handler = NativeFunctionRegistry::Handler;

    PresetBrowserFunctions();

    /** Puts the handler in the slot of that name; false for a name outside the list. */
    bool bind (const juce::String& name, Handler handler);
    bool isBound (const juce::String& name) const;

    /** Adds every native but "pageReady", in order; a slot bound later is called all the same. */
    PageViewOptions addTo (PageViewOptions options) const;

    /** Runs the slot of that name as a page call would. */
    void call (const juce::String& name, const juce::Array<juce::var>& arguments, NativeCompletion completion) const;

    /** The third argument as whole semitones, -24..24; 0 with fewer than three. */
    static int readPitchSemitones (const juce::Array<juce::var>& arguments);

    /** Where the sounds-tab target lies in a preset browser of these bounds: empty (hidden)
        when there is no area, a fraction is not positive or the browser is not shown. */
    static juce::Rectangle<int> placeSoundsTabTarget (const std::array<float, 4>& fractions,
                                                      juce::Rectangle<int> browserBounds, bool browserShown);

    //==============================================================================
    bool soundsAvailable = false;
    bool soundsAvailabilityKnown = false;
    /** The walkthrough shows its sounds step unless the page said the sounds are unavailable. */
    bool walkthroughIncludesSounds() const noexcept { return soundsAvailable || ! soundsAvailabilityKnown; }
    /** x, y, width, height of the sounds tab as fractions of the preset browser; all 0: none. */
    std::array<float, 4> soundsTabFractions {};

    // Bound by the editor; unset ones do nothing.
    /** Opens the settings window at its library page. */
    std::function<void()> openLibrarySettings;
    /** Whether an overlay, pop-up or modal window blocks the editor's shortcuts. */
    std::function<bool()> isEditorBlocked;
    /** The view-toggle shortcut; true when it acted. */
    std::function<bool()> toggleView;
    /** After the sounds-tab fractions changed, for the layout. */
    std::function<void()> soundsTabFractionsChanged;

private:
    void bindOwnNatives();

    std::map<juce::String, Handler> handlers;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserFunctions)
};
}
