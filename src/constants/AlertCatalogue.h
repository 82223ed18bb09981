#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace vardel::constants
{
    /** One alert button. */
    struct AlertButtonInfo
    {
        /** The caption; also the key by which alert windows find the width and component ID. */
        juce::String label;
        int width = 0;
        juce::String componentId;
    };

    /** One alert window. Callers copy it and may change the copy before they show it. */
    struct AlertInfo
    {
        juce::String title;
        /** Empty where the caller supplies the text. */
        juce::String message;
        int width = 0;
        int height = 0;
        /** Numbers of alertButtonCatalogue, in display order. */
        std::vector<int> buttons;
        /** juce::MessageBoxIconType: 0 none, 1 question, 2 warning, 3 information. */
        int iconType = 0;
        /** SVG text drawn instead of the standard icon, or null. */
        const void* customIconData = nullptr;
        int customIconSize = 0;
    };

    struct AlertCatalogue
    {
        const std::map<int, AlertButtonInfo> alertButtonCatalogue;
        const std::map<int, AlertInfo> alertCatalogue;

        /** Component ID of the editor child that alert windows are attached to. */
        const juce::String alertAssociatedComponentId { "AlertWindowAssociatedComponent" };

        // Properties of the associated component that carry an alert's size and icon to the look-and-feel.
        const juce::Identifier alertWidthProperty { "AlertWidth" };
        const juce::Identifier alertHeightProperty { "AlertHeight" };
        const juce::Identifier customIconDataProperty { "CustomIconData" };

        /** Alert window size used when neither the catalogue nor the component gives one. */
        const int defaultAlertWidth = 400;
        const int defaultAlertHeight = 300;
        /** Width of a button whose caption is in no catalogue entry. */
        const int defaultButtonWidth = 100;
    };

    const AlertCatalogue& alerts();

    /** The result code of the button at a position: 1, 2, ... in order, but 0 for the last. */
    int getAlertButtonResultCode (int position, int numberOfButtons) noexcept;

    /** Message-box options for a catalogue alert; throws std::out_of_range for an unknown alert
        or button number. The size, and the icon when there is one, go on the associated
        component as its "AlertWidth", "AlertHeight" and "CustomIconData" properties. */
    juce::MessageBoxOptions createAlertOptions (int alertNumber, juce::Component* associatedComponent);
    juce::MessageBoxOptions createAlertOptions (const AlertInfo& alert, juce::Component* associatedComponent);

    /** The size of an alert window with this title: the first catalogue alert with the title,
        else the size stored on the associated component when its sum is positive, else 400 x 300. */
    juce::Rectangle<int> getAlertWindowSize (const juce::String& title, const juce::Component* associatedComponent);

    /** The width of the first catalogue button with this caption, else 100. */
    int getAlertButtonWidth (const juce::String& caption);

    /** The component ID of the first catalogue button with this caption, else empty. */
    juce::String getAlertButtonComponentId (const juce::String& caption);
}
