/*
 * Holds the fixed tables of alerts and buttons and turns an entry into JUCE message-box options.
 * Those options carry texts and an icon type but no size, so createAlertOptions leaves the size
 * and a custom icon as properties on the associated component. The lookups at the end work back
 * from a title or caption to the window size, button width and component ID. Both tables are built
 * once, inside alerts(), and stay constant.
 */
#include "constants/AlertCatalogue.h"

namespace vardel::constants
{
namespace
{
    const char* const connectionMessage =
        "We are sorry, but there was a problem\nconnecting to the Vardel Servers!\n\n"
        "As a result, Vardel Studio will be 'locked'\nto ensure the integrity of your data.\n\n"
        "Click \"OK\" to proceed to the Login Screen.\nIf you are using a DAW, please save your\n"
        "session. If you are using a Standalone\nversion, you can save your state from the\nOptions menu.";

    std::map<int, AlertButtonInfo> makeButtons()
    {
        // These keys are what AlertInfo::buttons lists; removing one that is still listed makes
        // createAlertOptions throw.
        return {
            { 0, { "Cancel", 90, {} } },
            { 2, { "Locate Existing Assets", 180, {} } },
            { 4, { "Move Assets", 113, {} } },
            { 6, { "OK", 61, {} } },
            { 7, { "Retry", 90, {} } },
            { 11, { "Install", 88, "InstallButton" } },
        };
    }

    std::map<int, AlertInfo> makeAlerts()
    {
        // Alerts 5 and 7 share a title, so a search by title stops at 5: their sizes must stay
        // equal for 7 to get its own.
        return {
            { 4, { "Manage Library Assets", {}, 471, 262, { 4, 2, 0 }, 0, nullptr, 0 } },
            { 5, { "Unable to Connect to Vardel Servers", connectionMessage, 441, 334, { 7, 6 }, 2, nullptr, 0 } },
            { 7, { "Unable to Connect to Vardel Servers", connectionMessage, 441, 334, { 6 }, 2, nullptr, 0 } },
        };
    }

    // Matches the exact caption. The pointer refers into the static catalogue, so the caller
    // doesn't own it.
    const AlertButtonInfo* findButton (const juce::String& caption)
    {
        for (const auto& [number, button] : alerts().alertButtonCatalogue)
            if (button.label == caption)
                return &button;

        return nullptr;
    }
}

const AlertCatalogue& alerts()
{
    // Neither builder may call alerts(), since that would re-enter this initialisation.
    static const AlertCatalogue catalogue { makeButtons(), makeAlerts() };
    return catalogue;
}

int getAlertButtonResultCode (int position, int numberOfButtons) noexcept
{
    // With three buttons, positions 0, 1 and 2 give 1, 2 and 0; a lone button gives 0.
    return position == numberOfButtons - 1 ? 0 : position + 1;
}

juce::MessageBoxOptions createAlertOptions (int alertNumber, juce::Component* associatedComponent)
{
    return createAlertOptions (alerts().alertCatalogue.at (alertNumber), associatedComponent);
}

juce::MessageBoxOptions createAlertOptions (const AlertInfo& alert, juce::Component* associatedComponent)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (static_cast<juce::MessageBoxIconType> (alert.iconType))
                       .withTitle (alert.title)
                       .withMessage (alert.message)
                       .withAssociatedComponent (associatedComponent);

    for (auto number : alert.buttons)
        options = options.withButton (alerts().alertButtonCatalogue.at (number).label);

    if (associatedComponent != nullptr)
    {
        const auto& catalogue = alerts();
        auto& properties = associatedComponent->getProperties();
        properties.set (catalogue.alertWidthProperty, alert.width);
        properties.set (catalogue.alertHeightProperty, alert.height);

        // The component may still hold an earlier alert's icon, so an alert without one has to
        // remove it. The icon size counts bytes, not characters.
        if (alert.customIconData != nullptr && alert.customIconSize > 0)
            properties.set (catalogue.customIconDataProperty,
                            juce::String::fromUTF8 (static_cast<const char*> (alert.customIconData), alert.customIconSize));
        else
            properties.remove (catalogue.customIconDataProperty);
    }

    return options;
}

juce::Rectangle<int> getAlertWindowSize (const juce::String& title, const juce::Component* associatedComponent)
{
    const auto& catalogue = alerts();

    // The catalogue wins over the stored size, so a changed copy is shown at its own size only
    // under a title that is not listed here.
    for (const auto& [number, alert] : catalogue.alertCatalogue)
        if (alert.title == title)
            return { alert.width, alert.height };

    if (associatedComponent != nullptr)
    {
        const auto& properties = associatedComponent->getProperties();
        const int width = properties.getWithDefault (catalogue.alertWidthProperty, 0);
        const int height = properties.getWithDefault (catalogue.alertHeightProperty, 0);

        // Missing properties read as 0, so a component without a stored size falls through to the
        // defaults.
        if (width + height > 0)
            return { width, height };
    }

    return { catalogue.defaultAlertWidth, catalogue.defaultAlertHeight };
}

int getAlertButtonWidth (const juce::String& caption)
{
    const auto* button = findButton (caption);
    return button != nullptr ? button->width : alerts().defaultButtonWidth;
}

juce::String getAlertButtonComponentId (const juce::String& caption)
{
    const auto* button = findButton (caption);
    return button != nullptr ? button->componentId : juce::String();
}
}
