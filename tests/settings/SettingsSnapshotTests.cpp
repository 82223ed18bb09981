/*
 * Renders the settings window for eight tabs in two themes and writes each picture out, sixteen in
 * total. A fake web service and fake audio devices feed the window, so its Audio page exists
 * without hardware. Each theme pass installs a look-and-feel, puts the shared window on a
 * backdrop, steps through the tabs and takes both away again. The checks cover the written file
 * and the page title; pixels are not compared.
 */
#include "app/StandaloneAudioOutputs.h"
#include "core/DataFolders.h"
#include "core/SettingsStore.h"
#include "settings/AboutSettings.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsViewComponent.h"
#include "settings/UpdateSettings.h"
#include "support/FakeAudioDeviceType.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "web/User.h"

#include <gtest/gtest.h>

namespace
{
using namespace vardel::test;

/** The editor behind the window: the theme's window colour. */
struct Backdrop final : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
};

TEST (SettingsSnapshots, EveryTabInClassicAndDarker)
{
    SettingsWebFixture fixture;
    RecordingSettingsHooks hooks;
    SettingsStore::getInstance().writeMissingStartupDefaults();
    serveText (fixture.service, "/Version+Files/VS_Version_Number.txt", "v3.2.2");

    juce::AudioDeviceManager manager;
    FakeAudioDeviceType::Options options;
    options.rates = { 44100.0, 48000.0 };
    options.bufferSizes = { 256, 512 };
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> ("ALSA", std::vector<FakeAudioDeviceType::Device> { { "Six", 6 } }, options));
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> ("JACK", std::vector<FakeAudioDeviceType::Device> { { "system", 6 } }, options));
    manager.setCurrentAudioDeviceType ("ALSA", true);
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Six";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 512;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    // An atomic cannot be copied, so the outputs refer to this one. It is declared before them so
    // that it outlives them.
    std::atomic<juce::uint32> pair { 1 };
    StandaloneAudioOutputs outputs (manager, pair, {});

    juce::Value theme (juce::var ("classic")), seasonal (juce::var (false)), iconSize (juce::var ("large"));
    SettingsViewComponent window (*fixture.web, theme, seasonal, iconSize, &outputs);
    window.getAboutPage().setBuildInformation ("Plugin version: 3.2.1+4f2a9c1\n\nHash: 4f2a9c1\nBranch: main\n"
                                               "Built on Nov 24 2026 at 14:52:27\n\nUser System OS: Linux\n\n"
                                               "Ambience Gen. Embeddings Cache Size: Generating...\nAmbience Gen. Embeddings Date: Generating...");
    fixture.web->getUser()->setUserData ([] { auto* o = new juce::DynamicObject(); o->setProperty ("email", "ann@x.org"); return juce::var (o); }());
    window.updateAccountPage();

    // File name parts in tab identifier order. Because the window gets outputs, identifier and tab
    // index agree, so one id can pick the part, the page and the tab name; without the Audio page
    // the later indexes would drop by one.
    const juce::StringArray names { "account", "library", "audio", "dragdrop", "appearance", "help", "update", "about" };

    for (const auto* key : { "classic", "darker" })
    {
        theme = key;
        VardelStudio_LookAndFeel lookAndFeel;
        lookAndFeel.setTheme (getTheme (key).colours);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        Backdrop backdrop;
        backdrop.setSize (1144, 662);
        backdrop.addAndMakeVisible (window);
        window.setBounds (backdrop.getLocalBounds());

        for (int id = 0; id < names.size(); ++id)
        {
            window.showTab (id);
            pumpMessagesFor (30);
            // The first pump lets the page start its work, this wait covers an update check of up
            // to five seconds, and the last pump lets the result settle before the picture. A
            // timeout here does not fail the test.
            pumpMessagesUntil ([&window] { return ! window.getUpdatePage().isChecking(); }, 5000);
            pumpMessagesFor (30);

            const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true);
            const auto file = writeSnapshot (image, "settings-" + names[id] + "-" + key);
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
            EXPECT_EQ (window.getPageTitle().getText(), window.getTabs().getTabNames()[id]);
        }

        // The window outlives this pass's backdrop and look-and-feel, so both are let go before
        // the closing brace destroys them.
        backdrop.removeChildComponent (&window);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
}
