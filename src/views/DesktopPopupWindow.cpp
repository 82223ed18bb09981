/*
 * Gives pop-ups their scale, focus and opacity behaviour; both ways onto the desktop settle the
 * opacity first, then hand over to the JUCE base class.
 */
#include "views/DesktopPopupWindow.h"

namespace vardel
{
// Passing false keeps the base constructor from putting the window on the desktop, so scaleFactor
// can be set before it is added.
DesktopPopupWindow::DesktopPopupWindow (const juce::String& name)
    : juce::TopLevelWindow (name, false)
{
}

DesktopPopupWindow::~DesktopPopupWindow() = default;

float DesktopPopupWindow::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * scaleFactor;
}

void DesktopPopupWindow::inputAttemptWhenModal()
{
    toFront (true);
}

void DesktopPopupWindow::becomeOpaqueWithoutTransparentWindows()
{
    // Without a compositor a see-through window shows black where it is transparent.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        setOpaque (true);
}

void DesktopPopupWindow::addToDesktop()
{
    becomeOpaqueWithoutTransparentWindows();
    juce::TopLevelWindow::addToDesktop();
}

void DesktopPopupWindow::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    becomeOpaqueWithoutTransparentWindows();
    juce::TopLevelWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
}
}
