/*
 * Tests the standalone program window against a real display: its title and background follow the
 * theme, and its output routing passes the test tone on to the processor. Each test builds the
 * window with its own settings file in a fresh root, then changes a value or makes a call and
 * looks at the window or the processor. Theme changes travel through the message loop, so the test
 * lets it run before each look.
 */
#include "app/ProcessorTestSupport.h"
#include "core/ThemeTable.h"
#include "standalone/VardelStudioWindow.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** The window's title as the X server has it. */
juce::String nativeTitle (juce::Component& window)
{
    juce::ChildProcess xdotool;
    // On X11 the window handle is the window's number, which xdotool expects in decimal. Asking
    // the server shows that the title got there and not just into the component's name.
    const juce::StringArray command { "xdotool", "getwindowname",
                                      juce::String ((juce::uint64) (juce::pointer_sized_uint) window.getWindowHandle()) };
    if (! xdotool.start (command, juce::ChildProcess::wantStdOut))
        return "(xdotool did not start)";

    const auto output = xdotool.readAllProcessOutput();
    xdotool.waitForProcessToFinish (5000);
    return output.trim();
}

juce::PropertiesFile::Options windowSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vardel Studio";
    return options;
}

/** The program's window in a fresh studio root, with its properties file there. */
struct ProgramWindow
{
    // The order matters: the settings file lies in the root, the wrapper type is set before the
    // window is built, and the window keeps a pointer to the settings. Being last, the window is
    // also destroyed first.
    const vardel::test::ScopedStudioRoot root;
    const vardel::test::ScopedWrapperType wrapper { juce::PluginHostType::jucePlugInClientCurrentWrapperType };
    juce::PropertiesFile settings { root.getRoot().getChildFile ("window.settings"), windowSettingsOptions() };
    VardelStudioWindow window { "Vardel Studio", juce::Colours::grey, &settings };
};

void settle (int ms = 200)
{
    vardel::test::pumpMessagesUntil ([] { return false; }, ms);
}
}

TEST (VardelStudioWindow, TitleAndBackgroundFollowTheTheme)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
        || ! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs a display and xdotool";

    ProgramWindow program;
    auto& window = program.window;
    auto* processor = dynamic_cast<VardelStudioAudioProcessor*> (window.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    ASSERT_NE (window.getOutputs(), nullptr) << "the product's processor gets the output routing";

    EXPECT_TRUE (window.isUsingNativeTitleBar());
    const auto buttons = juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton
                       | juce::ComponentPeer::windowHasCloseButton;
    // Masking first means other style flags may be set, but none of the three buttons may be
    // absent.
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & buttons, buttons);

    window.applyWindowTheme();
    window.setVisible (true);
    settle();
    EXPECT_EQ (window.getName(), "Vardel Studio");

    processor->themeValue = "halloween";
    // A juce::Value reports changes asynchronously, so the window can follow only once messages
    // have run.
    settle();
    EXPECT_EQ (window.getName(), "Vardel Studio - Wraithic Edition");
    EXPECT_EQ (nativeTitle (window), "Vardel Studio - Wraithic Edition");
    EXPECT_EQ (window.getBackgroundColour(), getTheme ("halloween").colours.background);
    vardel::test::writeSnapshot (window.createComponentSnapshot (window.getLocalBounds()), "standalone-window-halloween");

    // Run after the theme with its own title, these show that the plain title comes back and that
    // the background still changes from theme to theme.
    for (const auto* key : { "darker", "graphite" })
    {
        processor->themeValue = juce::String (key);
        settle();
        EXPECT_EQ (window.getName(), "Vardel Studio") << key;
        EXPECT_EQ (window.getBackgroundColour(), getTheme (key).colours.background) << key;
    }

    EXPECT_EQ (nativeTitle (window), "Vardel Studio");
}

TEST (VardelStudioWindow, OutputRouterAsksTheProcessorForItsTestTone)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    ProgramWindow program;
    auto& window = program.window;
    auto* processor = dynamic_cast<VardelStudioAudioProcessor*> (window.getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    ASSERT_NE (window.getOutputs(), nullptr);
    // Checked before the call below, which needs a target to be set.
    ASSERT_TRUE (window.getOutputs()->requestTestTone);

    // The Audio page's "Play" at 48000 Hz: half a second of 440 Hz.
    window.getOutputs()->requestTestTone (48000.0);
    // Half of 48000 samples is 24000. The increment is the phase step in radians per sample, about
    // 0.0576, or one cycle in roughly 109 samples.
    EXPECT_EQ (processor->testTone.requestedLength.load(), 24000);
    EXPECT_FLOAT_EQ (processor->testTone.requestedIncrement.load(), (float) (juce::MathConstants<double>::twoPi * 440.0 / 48000.0));
}
