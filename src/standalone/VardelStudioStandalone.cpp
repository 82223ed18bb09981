/*
 * Runs the standalone program from launch to quit. Start-up first claims the single instance, and
 * only a process that did not hand its command line over goes on to create and show the window.
 * Sign-in links, from this launch or a later one, go through sign_in_links::dispatch and come back
 * through the handler methods to the processor's webManager. Quitting saves the state first and
 * repeats its request until nothing is modal. Most methods accept a missing main window, since
 * calls can arrive before it exists or after it is gone.
 */
#include "standalone/VardelStudioStandalone.h"

#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/LoginTrace.h"
#include "core/SettingsStore.h"
#include "app/VardelStudioAudioProcessor.h"
#include "standalone/ModalQuit.h"
#include "standalone/StoredWindowState.h"
#include "editor/PluginEditor.h"
#include "platform/DataFolders.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationRequests.h"

#include <cstdio>

using vardel_studio::LoginTrace;
using vardel_studio::TraceSpan;

VardelStudioStandalone::VardelStudioStandalone()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    // The user data folder rather than ~/.Vardel Studio, so that VARDEL_STUDIO_ROOT covers it.
    options.folderName = getUserDataFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    properties.setStorageParameters (options);
}

VardelStudioStandalone::~VardelStudioStandalone() = default;

namespace
{
    VardelStudioWindow* findMainWindow()
    {
        auto* app = dynamic_cast<VardelStudioStandalone*> (juce::JUCEApplicationBase::getInstance());
        return app != nullptr ? app->getMainWindow() : nullptr;
    }

    /** The editor's menu reaches the program's window through these. */
    void bindProgramWindow()
    {
        // Each function looks the window up when called instead of capturing it, so none holds a
        // pointer to a destroyed window; without one they answer false or null, or do nothing.
        auto& window = vardel::ProgramWindow::shared();
        window.exists = [] { return findMainWindow() != nullptr; };
        window.isAlwaysOnTop = [] { auto* w = findMainWindow(); return w != nullptr && w->isAlwaysOnTop(); };
        window.setAlwaysOnTop = [] (bool onTop)
        {
            if (auto* w = findMainWindow())
                w->setAlwaysOnTop (onTop);
        };
        window.isFullScreen = [] { auto* w = findMainWindow(); return w != nullptr && w->isFullScreen(); };
        window.resetToDefaultSize = []
        {
            if (auto* app = dynamic_cast<VardelStudioStandalone*> (juce::JUCEApplicationBase::getInstance()))
                app->resetWindowToDefaultSize();
        };
        window.getOutputs = []() -> StandaloneAudioOutputs* { auto* w = findMainWindow(); return w != nullptr ? w->getOutputs() : nullptr; };
    }
}

void VardelStudioStandalone::initialise (const juce::String& commandLine)
{
    singleInstance = std::make_unique<vardel::platform::SingleInstance> (vardel::platform::temporaryFolder(), "instance");

    const auto role = singleInstance->claim (commandLine, [] (const juce::String& laterCommandLine)
    {
        if (auto* app = dynamic_cast<VardelStudioStandalone*> (juce::JUCEApplicationBase::getInstance()))
            app->anotherInstanceStarted (laterCommandLine);
    });

    if (role == vardel::platform::SingleInstance::Role::forwarded)
    {
        // The running instance has the command line now, so this process ends without a window.
        // The shutdown that follows copes with the members left null.
        singleInstance.reset();
        setApplicationReturnValue (0);
        quit();
        return;
    }

    // Not fatal: start-up carries on as it does for a first instance.
    if (role == vardel::platform::SingleInstance::Role::unavailable)
        std::fputs ("Vardel Studio: the running instance could not be reached; starting another one.\n", stderr);

    terminationRequests = std::make_unique<vardel::platform::TerminationRequests> ([]
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    LoginTrace::begin ("launch");
    bindProgramWindow();

    {
        TraceSpan span ("standalone.createWindow");
        // Destroys an earlier window before the next is built; the reset below alone would have
        // both alive during createWindow.
        mainWindow.reset();
        mainWindow.reset (createWindow());
    }

    mainWindow->setVisible (true);
    LoginTrace::milestone ("window.shown");

    // createWindow only notes the full-screen wish; it is applied here, once the window is visible
    // with its normal bounds restored.
    if (startFullScreen)
        mainWindow->setFullScreen (true);

    if (commandLine.isNotEmpty())
    {
        // The link waits 500 ms after start-up, and the application is looked up again because it
        // may have ended by then. The command line is copied into the callback, as the reference
        // would not last that long.
        juce::Timer::callAfterDelay (linkDelayMs, [commandLine]
        {
            if (auto* app = dynamic_cast<VardelStudioStandalone*> (juce::JUCEApplicationBase::getInstance()))
                sign_in_links::dispatch (commandLine, *app);
        });
    }
}

VardelStudioWindow* VardelStudioStandalone::createWindow()
{
    // Done before the window is constructed, because its construction also creates the editor.
    // Stored bounds "100 100 1200 700" seed 1200 x 700; a full-screen state leaves the last size
    // untouched.
    if (const auto size = readStoredWindowState().editorSizeToSeed())
        storeLastEditorSize (size->x, size->y);

    auto window = std::make_unique<VardelStudioWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        properties.getUserSettings());

    window->setResizable (true, false);

    // Without stored bounds the window keeps the placement it was constructed with, and
    // startFullScreen stays as it was.
    if (const auto state = readStoredWindowState(); state.bounds.isNotEmpty())
    {
        startFullScreen = state.fullScreen;
        restoreWindowBounds (*window, state);
    }

    if ((bool) SettingsStore::getInstance().getValue (settings_keys::standalone_always_on_top))
        window->setAlwaysOnTop (true);

    window->applyWindowTheme();
    // Ownership passes to the caller; initialise puts the window into mainWindow.
    return window.release();
}

void VardelStudioStandalone::shutdown()
{
    // The order matters: the placement can be read only while the window exists, and the window
    // uses the settings object owned by properties, so the file is saved after the window is gone.
    saveWindowState();
    mainWindow.reset();
    properties.saveIfNeeded();

    terminationRequests.reset();
    singleInstance.reset();
}

void VardelStudioStandalone::anotherInstanceStarted (const juce::String& commandLine)
{
    // A link from a later launch is dispatched at once, without the start-up delay. Before the
    // window exists, its token or code is dropped by the handlers.
    if (mainWindow != nullptr)
    {
        mainWindow->toFront (true);
        mainWindow->grabKeyboardFocus();
    }

    sign_in_links::dispatch (commandLine, *this);
}

void VardelStudioStandalone::systemRequestedQuit()
{
    // Runs again on each repeated request, so the state saved last is from the attempt that really
    // quits.
    if (mainWindow != nullptr)
    {
        saveWindowState();
        mainWindow->pluginHolder->savePluginState();
    }

    quitOnceNothingIsModal ([] { juce::JUCEApplicationBase::quit(); },
                            []
                            {
                                // This runs 100 ms later, so the application is looked up afresh
                                // instead of being captured.
                                if (auto* app = juce::JUCEApplicationBase::getInstance())
                                    app->systemRequestedQuit();
                            });
}

void VardelStudioStandalone::saveWindowState()
{
    if (mainWindow != nullptr)
        SettingsStore::getInstance().setValue (settings_keys::standalone_window_state, mainWindow->getWindowStateAsString());
}

void VardelStudioStandalone::handleMagicLink (const juce::String& commandLine)
{
    // Unlike dispatch, this does not check for the magic-link address; a token parameter is
    // enough.
    if (const auto token = sign_in_links::extractMagicLinkToken (commandLine); token.isNotEmpty())
        handleMagicLinkToken (token);
}

void VardelStudioStandalone::handleOAuthRedirect (const juce::String& commandLine)
{
    if (const auto code = sign_in_links::extractOAuthCode (commandLine); code.isNotEmpty())
        handleOAuthCode (code, sign_in_links::extractOAuthState (commandLine));
}

void VardelStudioStandalone::handleMagicLinkToken (const juce::String& token)
{
    if (mainWindow == nullptr)
        return;

    LoginTrace::begin ("magic_link");
    TraceSpan span ("login.completeMagicLink");

    // Null when the window's processor is of another type; the token is then dropped.
    if (auto* processor = getProductProcessor())
        processor->webManager.completeMagicLinkSignIn (token);
}

void VardelStudioStandalone::handleOAuthCode (const juce::String& code, const juce::String& state)
{
    if (mainWindow == nullptr)
        return;

    LoginTrace::begin ("oauth");
    TraceSpan span ("login.completeOAuth");

    if (auto* processor = getProductProcessor())
        processor->webManager.completeOAuthSignIn (code, state);
}

VardelStudioAudioProcessor* VardelStudioStandalone::getProductProcessor() const
{
    return mainWindow != nullptr ? dynamic_cast<VardelStudioAudioProcessor*> (mainWindow->getAudioProcessor()) : nullptr;
}

PluginEditor* VardelStudioStandalone::getPluginEditor() const
{
    if (mainWindow == nullptr)
        return nullptr;

    // A processor without an open editor gives a null pointer, which the cast passes on as null.
    if (auto* processor = mainWindow->getAudioProcessor())
        return dynamic_cast<PluginEditor*> (processor->getActiveEditor());

    return nullptr;
}

void VardelStudioStandalone::resetWindowToDefaultSize()
{
    if (mainWindow == nullptr || mainWindow->isFullScreen())
        return;

    mainWindow->setMinimised (false);

    juce::Rectangle<int> userArea;
    // Taken before the editor is resized, so the window is fitted into the display it was on when
    // the reset was asked for.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainWindow->getScreenBounds()))
        userArea = display->userArea;

    // 1144 x 662, the column widths back to their defaults and the browser column shown.
    if (auto* editor = getPluginEditor())
        editor->resetWindowToDefaultSize();

    auto* peer = mainWindow->getPeer();
    if (peer == nullptr || userArea.getWidth() <= 0 || userArea.getHeight() <= 0)
        return;

    const auto frameSize = peer->getFrameSizeIfPresent();
    // An unknown frame counts as zero, and the content bounds alone are then fitted.
    const auto borders = frameSize ? *frameSize : juce::BorderSize<int>();
    // Fitting works on the outer frame, while setBounds takes the content. With a 30-high title
    // bar, content 1144 x 662 at y = 500 has a frame 692 high at y = 470; in an area 1040 high
    // from 0 the frame moves up to 348 and the content to 378.
    mainWindow->setBounds (borders.subtractedFrom (fitFrameIntoArea (borders.addedTo (mainWindow->getBounds()), userArea)));
}
