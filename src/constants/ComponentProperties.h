#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** Names by which components ask the look-and-feel for a variant, and by which widgets
        recognise each other; the alert size and icon properties are in alerts(). */
    struct ComponentProperties
    {
        // Alert windows.
        /** The alert's message (string), kept on the alert window. */
        const juce::Identifier alertMessage { "AWMessage" };
        /** JUCE justification flags (int) of the alert text, on the associated component. */
        const juce::Identifier alertJustification { "AlertJustification" };

        // Combo boxes and buttons.
        /** Combo box background keeps its colour's own alpha (bool). */
        const juce::Identifier disableHover { "DisableHover" };
        /** Which corners of a combo box are rounded (int 0..7). */
        const juce::Identifier roundedCornerId { "RoundedCornerID" };
        /** Where a combo box's arrow goes (int: 1 left, 2 none, other right). */
        const juce::Identifier comboBoxIconPosition { "ComboBoxIconPosition" };
        /** Combo box text height when positive (float). */
        const juce::Identifier comboBoxFontSize { "ComboBoxFontSize" };
        /** The combo box draws no arrow of its own (bool). */
        const juce::Identifier comboBoxUseCustomIcon { "ComboBoxUseCustomIcon" };
        /** A button keeps its colour when hovered, pressed or toggled (bool). */
        const juce::Identifier disableBackgroundHover { "DisableBackgroundHover" };

        // Widget names.
        /** Resource-lock user name of the grain display. */
        const juce::String grainDisplayLockUser { "GrainDisplay::update" };
        /** Marks a component as a source for the modulation drop targets (any value). */
        const juce::Identifier dropComponent { "DropComponent" };
        /** The value the draggable label stores under dropComponent. */
        const juce::String draggableLabel { "DraggableLabel" };
        /** The chosen sample row's select button (bool). */
        const juce::Identifier cued { "Cued" };
        /** Component ID of the sample browser's vertical scroll bar. */
        const juce::String samplerBrowserVertical { "SamplerBrowserVertical" };

        // Custom layout tree.
        const juce::Identifier layout { "LAYOUT" };
        const juce::Identifier slot { "SLOT" };
        const juce::Identifier slotIndex { "index" };
        /** "x y width height" in layout units. */
        const juce::Identifier slotBounds { "bounds" };
    };

    const ComponentProperties& componentProperties();
}
