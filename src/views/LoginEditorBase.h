#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WebManager;

/** The sign-in window the editor talks to: a child of the editor (never on the desktop by
    itself), named "WebViewLoginEditor". The editor sets its bounds and shows it. */
class LoginEditorBase : public juce::TopLevelWindow
{
public:
    explicit LoginEditorBase (WebManager& webManagerToUse)
        : juce::TopLevelWindow ("WebViewLoginEditor", false), webManager (webManagerToUse)
    {
    }

    /** Called at the end of handleSuccessfulLogin. */
    std::function<void()> onLoginSuccess;
    /** Called by dismiss once the window is hidden. */
    std::function<void()> onClose;

    virtual void handleSuccessfulLogin() = 0;
    virtual void signInStarted() = 0;
    /** Leaves the modal state, hides the window and calls onClose. */
    virtual void dismiss()
    {
        if (isCurrentlyModal (false))
            exitModalState (0);

        setVisible (false);

        if (onClose != nullptr)
            onClose();
    }
    virtual void showMessage (const juce::String& message) = 0;

protected:
    WebManager& webManager;
};

/** The product's sign-in window; null until the sign-in windows exist. */
std::unique_ptr<LoginEditorBase> createLoginWindow (WebManager& webManager);
