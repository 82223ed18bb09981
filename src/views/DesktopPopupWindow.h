#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** The base of the program's desktop pop-ups: a top-level window that scales with the
        editor and, while modal, takes the focus back when the user clicks elsewhere. Without a
        compositor the desktop cannot show transparent windows, so it is then added opaque. */
    class DesktopPopupWindow : public juce::TopLevelWindow
    {
    public:
        explicit DesktopPopupWindow (const juce::String& name);
        ~DesktopPopupWindow() override;

        /** The desktop's global scale times scaleFactor. */
        float getDesktopScaleFactor() const override;
        /** Brings the window to the front with the keyboard focus (no alert sound). */
        void inputAttemptWhenModal() override;

        /** Put the window on the desktop, opaque where transparent windows cannot show. */
        void addToDesktop();
        void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;

        /** The editor's approximate scale, set before the pop-up is shown. */
        float scaleFactor = 1.0f;

    private:
        void becomeOpaqueWithoutTransparentWindows();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopPopupWindow)
    };
}
