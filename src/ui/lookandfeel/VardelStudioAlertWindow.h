#pragma once

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

/** Alert windows built from the alert catalogue (constants/AlertCatalogue.h gives their options,
    sizes, button widths, component IDs and result codes). */
struct VardelStudioAlertWindow
{
    /** Lays catalogue alerts out (icon column, catalogue button widths and IDs) and paints them. */
    class LAF : public VardelStudio_LookAndFeel
    {
    public:
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType iconType, int numButtons,
                                              juce::Component* associatedComponent) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    };
};

/** The window's "CustomIconData" when set, else the built-in icon of the type (warning,
    information), else empty. */
juce::String getAlertIconSvg (const juce::AlertWindow& window, int iconType);

/** The window's text buttons, in child order. */
juce::Array<juce::TextButton*> getAlertTextButtons (const juce::AlertWindow& window);

/** Whether a button with this caption leaves everything as it was ("Cancel", "Close", ...). */
bool isAlertCancelCaption (const juce::String& caption);

/** JUCE gives Escape to the last of two or three buttons, whatever it does. When another button
    is the cancel choice, Escape moves to it; the other keys stay. */
void giveEscapeToCancelButton (juce::AlertWindow& window);

/** The factory-assets location box of the settings: 1, 2 for its first two buttons, 0 for the
    third or a dismissed box. Modal: runs a message loop until closed. */
int showManageLibraryAssetsAlert (const juce::String& folderPath);
