/*
 * Makes a top-level window that joins the desktop as a temporary window and reports its own scale
 * factor to JUCE.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** The base of the program's desktop pop-ups. */
    class DesktopPopupWindow : public juce::TopLevelWindow
    {
    public:
        /* Passing false keeps the window off the desktop until addToDesktop is called. */
        explicit DesktopPopupWindow (const juce::String& name) : juce::TopLevelWindow (name, false) {}

        float getDesktopScaleFactor() const override { return scaleFactor; }

        using juce::TopLevelWindow::addToDesktop;
        void addToDesktop() { juce::TopLevelWindow::addToDesktop (juce::ComponentPeer::windowIsTemporary); }

        float scaleFactor = 1.0f;
    };
}
