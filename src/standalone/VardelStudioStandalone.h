#pragma once

#include "standalone/SignInLinks.h"
#include "standalone/VardelStudioWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginEditor;
class VardelStudioAudioProcessor;

namespace vardel::platform
{
    class SingleInstance;
    class TerminationRequests;
}

/** The standalone program's application object: one running instance (later launches hand
    their command line over), the properties file, the main window with its stored placement,
    the sign-in links of the command line and an orderly quit. */
class VardelStudioStandalone : public juce::JUCEApplication,
                               private sign_in_links::Handler
{
public:
    VardelStudioStandalone();
    ~VardelStudioStandalone() override;

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    /** JUCE's own instance lock is one file for the whole machine and its hand-over does
        nothing on Linux: initialise asks the platform's single-instance guard instead. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The new main window at its stored placement (owned by the caller). */
    virtual VardelStudioWindow* createWindow();

    void saveWindowState();
    void handleMagicLink (const juce::String& commandLine);
    void handleOAuthRedirect (const juce::String& commandLine);

    /** The product editor the main window shows, or nullptr. */
    PluginEditor* getPluginEditor() const;
    /** Editor at 1144 x 662 and the window fitted into its display's user area. */
    void resetWindowToDefaultSize();

    VardelStudioWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    static constexpr int linkDelayMs = 500;

private:
    void handleMagicLinkToken (const juce::String& token) override;
    void handleOAuthCode (const juce::String& code, const juce::String& state) override;
    VardelStudioAudioProcessor* getProductProcessor() const;

    juce::ApplicationProperties properties;
    std::unique_ptr<VardelStudioWindow> mainWindow;
    const juce::String applicationName { "Vardel Studio" };
    bool startFullScreen = false;

    std::unique_ptr<vardel::platform::SingleInstance> singleInstance;
    std::unique_ptr<vardel::platform::TerminationRequests> terminationRequests;

    JUCE_DECLARE_NON_COPYABLE (VardelStudioStandalone)
};
