/*
 * Checks the audio page on a real JACK device instead of a fake one. The test opens the system
 * device, builds the page over it, compares the lists with what the server offers, then picks a
 * speaker layout. That choice is followed through the outputs object to the device's active
 * channels and to the shared pair word.
 */
#include "app/StandaloneAudioOutputs.h"
#include "app/TestToneGenerator.h"
#include "settings/AudioSettings.h"
#include "settings/SettingsTestSupport.h"
#include "support/JackSystemDevice.h"

#include <gtest/gtest.h>

// Run by jack_audio_page.test.sh on a JACK dummy server it starts (6 playback ports, 48000 Hz,
// 512 frames); skipped when the server is not named in VARDEL_JACK_DUMMY_SERVER.

namespace
{
using namespace vardel::test;

TEST (AudioSettingsOnJack, DummyServerDeviceAndFilmLayout)
{
    if (juce::SystemStats::getEnvironmentVariable ("VARDEL_JACK_DUMMY_SERVER", {}).isEmpty())
        GTEST_SKIP() << "runs on the JACK dummy server of jack_audio_page.test.sh";

    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
    juce::AudioDeviceManager manager;
    ASSERT_TRUE (openJackSystemDevice (manager));
    pumpMessagesFor (100);

    // The outputs object writes the chosen left and right into this word, so it is declared first
    // and outlives it.
    std::atomic<juce::uint32> pair { 1 };
    StandaloneAudioOutputs outputs (manager, pair, {});
    pumpMessagesFor (100);

    AudioSettings page (outputs, juce::Value (juce::var ("classic")));
    page.setBounds (0, 0, 704, page.getHeightForWidth (704));

    EXPECT_EQ (itemTexts (page.getDriverBox()), juce::StringArray ({ "ALSA", "JACK" }));
    EXPECT_EQ (page.getDriverBox().getText(), "JACK");
    EXPECT_TRUE (itemTexts (page.getDeviceBox()).contains ("system"));
    EXPECT_EQ (page.getDeviceBox().getText(), "system");
    EXPECT_EQ (itemTexts (page.getSampleRateBox()), juce::StringArray ({ "48000 Hz" }));
    // The time is the buffer length over the rate: 512 / 48000 s is 10.67 ms, shown as 10.7.
    EXPECT_EQ (itemTexts (page.getBufferSizeBox()), juce::StringArray ({ "512 samples (10.7 ms)" }));

    // No control panel on Linux devices.
    EXPECT_EQ (rowTitles (page.getDeviceSection()), juce::StringArray ({ "Driver", "Output device", "Sample rate", "Buffer size" }));

    const juce::StringArray playback { "playback_1", "playback_2", "playback_3", "playback_4", "playback_5", "playback_6" };
    EXPECT_EQ (itemTexts (page.getLeftBox()), playback);

    for (int i = 0; i < page.getLayoutBox().getNumItems(); ++i)
        if (page.getLayoutBox().getItemText (i) == "5.1 Film (L C R Ls Rs LFE)")
            page.getLayoutBox().setSelectedId (page.getLayoutBox().getItemId (i), juce::sendNotificationSync);
    // The wait ends as soon as the right box changes. Its result is not checked here, because a
    // timeout shows up in the expectation on the right box below.
    pumpMessagesUntil ([&] { return page.getRightBox().getText() == "playback_3"; }, 3000);

    EXPECT_EQ (outputs.layout, "51film");
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto active = device->getActiveOutputChannels();
    // The film order is L C R, so right is the third output: index 2 in the channel bits and in
    // the pair word, but "playback_3" in the box, whose names count from 1.
    EXPECT_TRUE (active[0] && active[2]);
    EXPECT_EQ (page.getLeftBox().getText(), "playback_1");
    EXPECT_EQ (page.getRightBox().getText(), "playback_3");
    EXPECT_EQ (TestToneGenerator::leftOf (pair.load()), 0);
    EXPECT_EQ (TestToneGenerator::rightOf (pair.load()), 2);
    EXPECT_TRUE (hooks.messages.empty());
}
}
