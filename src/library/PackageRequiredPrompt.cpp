/*
 * Builds and shows the popup that asks the user to install the package a preset needs. The message
 * comes from the package manager's name and size for the slug, and the window is made by the look
 * and feel of the editor's alert component, or the default one. The popup runs modally without
 * blocking: the call returns at once, and the choice arrives later in a callback that hands the
 * slug to showInLibrary if Install was pressed.
 */
#include "library/PackageRequiredPrompt.h"

#include "constants/AlertCatalogue.h"
#include "constants/ContentLibraryKeys.h"
#include "content/PackageManager.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

namespace
{
    constexpr int cancelButton = 0, installButton = 11;

    // A green ring with a downward arrow over a short base line, 60 x 60.
    constexpr const char* packageIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60" fill="none" stroke="#22C55E" stroke-width="3">)"
        R"(<circle cx="30" cy="30" r="28.5"/><path d="M30 16v22M21 30l9 9 9-9M20 45h20" stroke-linecap="round" stroke-linejoin="round"/></svg>)";

    // Looks at the editor's direct children only; null when there is no editor or no match, which
    // the popup copes with.
    juce::Component* findAlertComponent (juce::Component* editor)
    {
        if (editor == nullptr)
            return nullptr;
        const auto& id = vardel::constants::alerts().alertAssociatedComponentId;
        for (auto* child : editor->getChildren())
            if (child->getComponentID() == id)
                return child;
        return nullptr;
    }
}

juce::String getPackageRequiredMessage (const juce::String& slug, const PackageManager& packageManager)
{
    auto name = packageManager.getPackageName (slug);
    // A package the manager has no name for still gets a readable sentence, at worst with the bare
    // slug.
    if (name.isEmpty())
        name = slug == vardel::constants::contentLibraryKeys().factoryContentSlug ? juce::String ("Factory Content") : slug;

    const auto size = packageManager.getPackageSize (slug);
    // Without a known size the brackets are left out too: "Install the Strings package to access
    // this preset."
    const auto sizePart = size.isNotEmpty() ? " (" + size + ")" : juce::String();
    return "Install the " + name + " package" + sizePart + " to access this preset.";
}

juce::AlertWindow* showPackageRequiredPopup (const juce::String& slug, juce::Component* editor, const PackageManager& packageManager,
                                             std::function<void (const juce::String&)> showInLibrary)
{
    vardel::constants::AlertInfo alert;
    alert.title = "Package Required";
    alert.message = getPackageRequiredMessage (slug, packageManager);
    alert.width = 480;
    alert.height = 170;
    alert.buttons = { cancelButton, installButton };
    alert.iconType = 0;
    alert.customIconData = packageIconSvg;
    alert.customIconSize = (int) std::strlen (packageIconSvg);

    auto* associated = findAlertComponent (editor);
    const auto options = vardel::constants::createAlertOptions (alert, associated);

    auto& lookAndFeel = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* window = lookAndFeel.createAlertWindow (options.getTitle(), options.getMessage(), options.getButtonText (0),
                                                  options.getButtonText (1), {}, options.getIconType(), 2, associated);

    // JUCE gives the last button the result 0 and the Escape key, as a dismissal: Install gets
    // a result of its own and no key, and Escape belongs to Cancel.
    for (auto* button : getAlertTextButtons (*window))
    {
        // Must come before Escape is added below, or that key would be cleared as well.
        button->clearShortcuts();
        // Install is recognised by its label, the second button text, so the two labels must
        // differ.
        if (button->getButtonText() == options.getButtonText (1))
            button->setCommandToTrigger (nullptr, packageRequiredInstallResult, false);
        else
            button->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    // The callback outlives this call, so it owns copies of the slug and the function and keeps no
    // reference to the package manager. The final true makes JUCE delete the window when it is
    // dismissed: callers may use the returned pointer only while the popup is open and must not
    // delete it.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([slug, showInLibrary = std::move (showInLibrary)] (int result)
                                                                        {
                                                                            if (packageRequiredResultInstalls (result) && showInLibrary != nullptr)
                                                                                showInLibrary (slug);
                                                                        }),
                             true);
    return window;
}
