#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PackageManager;

/** The result the prompt's "Install" button ends with: one that no dismissal gives (Escape
    and a quit end with 0, the sign-in window's takeover with 1234). */
inline constexpr int packageRequiredInstallResult = 2;

/** "Install the <name> package (<size>) to access this preset." */
juce::String getPackageRequiredMessage (const juce::String& slug, const PackageManager& packageManager);

/** Shows the "Package Required" prompt for the slug, attached to the editor's alert component
    (none without an editor); only "Install" calls showInLibrary with the slug. Returns the
    window, which deletes itself when it closes. */
juce::AlertWindow* showPackageRequiredPopup (const juce::String& slug, juce::Component* editor, const PackageManager& packageManager,
                                             std::function<void (const juce::String&)> showInLibrary);

/** What the prompt does with a modal result: true only for the Install button's. */
inline bool packageRequiredResultInstalls (int result) noexcept { return result == packageRequiredInstallResult; }
