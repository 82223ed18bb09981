/*
 * Tests the audio page on fake devices, from a choice in a combo box to the samples that come out.
 * The fixture connects a device manager, an outputs object and a tone generator, which share one
 * atomic word holding the left and right positions. The page changes that word through the outputs
 * object, and the callback reads it in each block and writes markers or the test tone there. A
 * test first opens a device, then makes the page, then chooses items and lets pending messages run
 * before it checks anything.
 */
#include "app/StandaloneAudioOutputs.h"
#include "app/TestToneGenerator.h"
#include "core/SettingsStore.h"
#include "settings/AudioSettings.h"
#include "settings/SettingsTestSupport.h"
#include "support/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

namespace
{
using namespace vardel::test;

/** What the processor does with the pair word: its left (+1) and right (-1) at the positions
    among the open outputs, and the test tone on them. */
class PairCallback : public juce::AudioIODeviceCallback
{
public:
    explicit PairCallback (TestToneGenerator& generator) : tone (generator) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // The buffer refers to the device's own channel memory and copies nothing, so whatever is
        // written to it is the device's output.
        juce::AudioBuffer<float> buffer (outputs, numOutputs, numSamples);
        // Outputs outside the pair must read exactly zero, which the film layout test checks for
        // each channel.
        buffer.clear();
        // Loaded once, so that left and right come from the same pair even if another is stored
        // meanwhile.
        const auto word = tone.outputChannels.load();
        const auto left = TestToneGenerator::leftOf (word), right = TestToneGenerator::rightOf (word);

        // A position at or past numOutputs has no channel to write to. With two open outputs and
        // right at 2, neither marker is written.
        if (writeMarkers && left < numOutputs && right < numOutputs)
        {
            juce::FloatVectorOperations::fill (outputs[left], 1.0f, numSamples);
            juce::FloatVectorOperations::fill (outputs[right], -1.0f, numSamples);
        }

        tone.process (buffer, left, right, numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Turned off to measure the test tone, because constant markers would count as sound in every
    // sample.
    bool writeMarkers = true;

private:
    TestToneGenerator& tone;
};

class AudioPageTest : public ::testing::Test
{
protected:
    explicit AudioPageTest (bool devicesHaveControlPanels = false)
    {
        FakeAudioDeviceType::Options options;
        options.rates = { 44100.0, 48000.0, 96000.0 };
        options.bufferSizes = { 256, 512 };
        // 96000 is also in the list of rates, so the page offers it and the failure comes only
        // when the device is opened with it.
        options.refusedRate = 96000.0;
        options.controlPanel = devicesHaveControlPanels;

        auto first = std::make_unique<FakeAudioDeviceType> ("Fake Outputs",
            std::vector<FakeAudioDeviceType::Device> { { "Two", 2 }, { "Six", 6 }, { "Eight", 8 } }, options);
        // Taken before the move below, which hands ownership to the manager; the pointer is good
        // for as long as the manager lives.
        fakeType = first.get();
        manager.addAudioDeviceType (std::move (first));
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> ("Other Outputs",
            std::vector<FakeAudioDeviceType::Device> { { "Elsewhere", 2 } }));
        manager.setCurrentAudioDeviceType ("Fake Outputs", true);
        manager.addAudioCallback (&callback);

        // Connects the Play button to the generator: the page asks the outputs object for a tone,
        // and the callback then renders it.
        outputs.requestTestTone = [this] (double rate) { tone.requestTone (rate); };
    }

    ~AudioPageTest() override
    {
        // The page goes first, so that it does not react to the device closing. The callback is
        // removed while it and the generator still exist, since both are destroyed before the
        // manager.
        page.reset();
        manager.removeAudioCallback (&callback);
        manager.closeAudioDevice();
    }

    // Starts from the manager's present setup and replaces the device, rate, buffer size and
    // channel choice. An empty string from the manager means success. A failed assertion leaves
    // only this helper, so the calling test goes on.
    void openDevice (const juce::String& name, double rate = 48000.0)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.sampleRate = rate;
        setup.bufferSize = 512;
        setup.useDefaultOutputChannels = true;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        settle();
    }

    // The device manager announces changes asynchronously, so the page hears of them only once
    // messages have been pumped.
    void settle() { pumpMessagesFor (60); }

    // The MIDI hooks can be set only after construction, so the explicit refresh makes the rows
    // show the fixture's lists. The hooks read those lists on every call, which lets a test change
    // them while the page exists. Set the outputs object up before calling this when the page
    // should start from a stored state.
    AudioSettings& makePage()
    {
        page = std::make_unique<AudioSettings> (outputs, theme);
        page->listMidiInputs = [this] { return midiInputs; };
        page->listMidiOutputs = [this] { return midiOutputs; };
        page->refreshMidi();
        // The height depends on the width, so it is asked for with the same 704 that is set.
        page->setBounds (0, 0, 704, page->getHeightForWidth (704));
        return *page;
    }

    // The synchronous notification runs the page's handler before setSelectedId returns; settle()
    // then delivers the messages which that handler caused. Choosing the item already selected
    // sends no notification.
    void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
        settle();
    }

    // Selects the first item with this text by its id, since ids need not match positions. A
    // missing text marks the test as failed, but the caller carries on after it.
    void chooseText (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return choose (box, box.getItemId (i));

        FAIL() << "no item " << text;
    }

    // Runs the open fake device for numSamples and returns one vector per output. With no fake
    // device open the result is empty, so callers assert its size before they index it.
    std::vector<std::vector<float>> render (int numSamples)
    {
        auto* device = dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice());
        return device != nullptr ? device->render (numSamples) : std::vector<std::vector<float>>();
    }

    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
    // Declaration order matters from here on: the callback refers to the tone generator, the
    // outputs object is built on the manager and the generator's word, and the page on the outputs
    // object. Members are destroyed in reverse, so each goes before what it uses.
    juce::AudioDeviceManager manager;
    FakeAudioDeviceType* fakeType = nullptr;
    TestToneGenerator tone;
    PairCallback callback { tone };
    StandaloneAudioOutputs outputs { manager, tone.outputChannels, {} };
    juce::Value theme { juce::var ("classic") };
    juce::Array<juce::MidiDeviceInfo> midiInputs, midiOutputs;
    std::unique_ptr<AudioSettings> page;
};

TEST_F (AudioPageTest, DeviceSectionFollowsTheDevice)
{
    openDevice ("Six");
    auto& audio = makePage();

    EXPECT_EQ (rowTitles (audio.getDeviceSection()), juce::StringArray ({ "Driver", "Output device", "Sample rate", "Buffer size" }));
    EXPECT_EQ (itemTexts (audio.getDriverBox()), juce::StringArray ({ "Fake Outputs", "Other Outputs" }));
    EXPECT_EQ (audio.getDriverBox().getSelectedId(), 1);
    EXPECT_EQ (itemTexts (audio.getDeviceBox()), juce::StringArray ({ "None", "Two", "Six", "Eight" }));
    EXPECT_EQ (audio.getDeviceBox().getText(), "Six");
    EXPECT_EQ (itemTexts (audio.getSampleRateBox()), juce::StringArray ({ "44100 Hz", "48000 Hz", "96000 Hz" }));
    // Rate and buffer items use the value itself as their id, whereas drivers and devices are
    // numbered from 1, with None as device 1.
    EXPECT_EQ (audio.getSampleRateBox().getSelectedId(), 48000);
    EXPECT_EQ (itemTexts (audio.getBufferSizeBox()), juce::StringArray ({ "256 samples (5.3 ms)", "512 samples (10.7 ms)" }));
    EXPECT_EQ (audio.getBufferSizeBox().getSelectedId(), 512);

    // Another rate from the list.
    choose (audio.getSampleRateBox(), 44100);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    // The times depend on the rate, so a new rate must rebuild this list: 512 samples last 10.7 ms
    // at 48000 Hz and 11.6 ms at 44100 Hz.
    EXPECT_EQ (audio.getBufferSizeBox().getItemText (1), "512 samples (11.6 ms)");

    // "None" closes the output: no rate or buffer rows.
    choose (audio.getDeviceBox(), 1);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rowTitles (audio.getDeviceSection()), juce::StringArray ({ "Driver", "Output device" }));
    EXPECT_FALSE (audio.getOutputSection().isVisible());
    // The page has to set its own height again after losing rows.
    EXPECT_EQ (audio.getHeight(), audio.getHeightForWidth (704));
}

TEST_F (AudioPageTest, RefusedRateShowsTheErrorAndKeepsThePreviousSetup)
{
    openDevice ("Six");
    auto& audio = makePage();

    choose (audio.getSampleRateBox(), 96000);

    // Exactly one message: the failed attempt is reported, and going back to the old rate adds no
    // second one.
    ASSERT_EQ (hooks.messages.size(), 1u);
    EXPECT_EQ (hooks.messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (hooks.messages[0].title, "Error when trying to open audio device!");
    EXPECT_EQ (hooks.messages[0].text, "The device cannot run at 96000 Hz.");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    // Both the device and the box are checked, because a box left at 96000 would disagree with the
    // device that is running.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (audio.getSampleRateBox().getSelectedId(), 48000);
}

TEST_F (AudioPageTest, LayoutsOfferedPerDevice)
{
    openDevice ("Two");
    auto& audio = makePage();

    const juce::StringArray stereo { "Stereo", "Custom" };
    const juce::StringArray surround51 { "Stereo", "5.1 SMPTE/ITU (L R C LFE Ls Rs)", "5.1 Film (L C R Ls Rs LFE)",
                                         "5.1 DTS (L R Ls Rs C LFE)", "Custom" };
    juce::StringArray all (surround51);
    // Custom sits at index 4 of the five 5.1 entries. Inserting at 4 and then at 5 moves it to
    // index 6, so it stays last.
    all.insert (4, "7.1 SMPTE/ITU (L R C LFE Ls Rs Lrs Rrs)");
    all.insert (5, "7.1 Film (L C R Lss Rss Lsr Rsr LFE)");

    struct Case { const char* device; juce::StringArray layouts; int channels; };
    for (const auto& c : { Case { "Two", stereo, 2 }, Case { "Six", surround51, 6 }, Case { "Eight", all, 8 } })
    {
        // "Two" is already open, so the first pass checks the page as it was built; the other two
        // check a page that follows a device change.
        chooseText (audio.getDeviceBox(), c.device);
        EXPECT_EQ (itemTexts (audio.getLayoutBox()), c.layouts) << c.device;
        // Custom is found by a fixed id, although its position moves from second to fifth to
        // seventh.
        EXPECT_EQ (audio.getLayoutBox().getItemId (audio.getLayoutBox().getNumItems() - 1), AudioSettings::customLayoutItem);
        EXPECT_EQ (audio.getLeftBox().getNumItems(), c.channels) << c.device;
        EXPECT_EQ (rowTitles (audio.getOutputSection()), juce::StringArray ({ "Speaker layout", "Left", "Right", "Test" })) << c.device;
    }
}

TEST_F (AudioPageTest, StoredLayoutTheDeviceCannotPlayShowsCustom)
{
    openDevice ("Two");
    // Set before the page is made, as a restored setting would be. The film layout puts right on
    // the third output and this device has two, so the page shows Custom with the first two
    // outputs.
    outputs.layout = "51film";
    auto& audio = makePage();

    EXPECT_EQ (audio.getLayoutBox().getSelectedId(), AudioSettings::customLayoutItem);
    EXPECT_EQ (audio.getLeftBox().getText(), "Out 1");
    EXPECT_EQ (audio.getRightBox().getText(), "Out 2");
}

TEST_F (AudioPageTest, FilmLayoutPlaysLeftAndRightOnOutputsZeroAndTwo)
{
    openDevice ("Six");
    auto& audio = makePage();
    EXPECT_EQ (audio.getLayoutBox().getText(), "Stereo");

    chooseText (audio.getLayoutBox(), "5.1 Film (L C R Ls Rs LFE)");

    EXPECT_EQ (outputs.layout, "51film");
    EXPECT_EQ (outputs.left, 0);
    EXPECT_EQ (outputs.right, 2);
    EXPECT_EQ (TestToneGenerator::leftOf (tone.outputChannels.load()), 0);
    EXPECT_EQ (TestToneGenerator::rightOf (tone.outputChannels.load()), 2);
    // All six outputs are opened, although only two of them carry the pair.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 6);
    EXPECT_EQ (audio.getLayoutBox().getText(), "5.1 Film (L C R Ls Rs LFE)");
    EXPECT_EQ (audio.getLeftBox().getText(), "Out 1");
    // Labels count from 1 and positions from 0, so position 2 is "Out 3".
    EXPECT_EQ (audio.getRightBox().getText(), "Out 3");

    // No tone has been requested, so the block holds only the callback's markers and can be
    // compared exactly.
    const auto block = render (64);
    ASSERT_EQ (block.size(), 6u);
    for (int channel = 0; channel < 6; ++channel)
    {
        // Position 0 holds the left marker, position 2 the right one, and the rest stay at the
        // cleared zero.
        const auto expected = channel == 0 ? 1.0f : channel == 2 ? -1.0f : 0.0f;
        for (auto sample : block[(size_t) channel])
            ASSERT_EQ (sample, expected) << "device output " << channel;
    }

    // A pair picked by hand makes the layout custom.
    chooseText (audio.getRightBox(), "Out 4");
    EXPECT_EQ (outputs.layout, "custom");
    EXPECT_EQ (outputs.right, 3);
    EXPECT_EQ (audio.getLayoutBox().getSelectedId(), AudioSettings::customLayoutItem);

    // Back to a named layout first, so that the change to Custom can only come from the left box.
    chooseText (audio.getLayoutBox(), "Stereo");
    chooseText (audio.getLeftBox(), "Out 5");
    EXPECT_EQ (outputs.left, 4);
    EXPECT_EQ (audio.getLayoutBox().getSelectedId(), AudioSettings::customLayoutItem);
}

TEST_F (AudioPageTest, PlayGivesHalfASecondOnLeftThenOnRight)
{
    openDevice ("Two", 48000.0);
    auto& audio = makePage();
    callback.writeMarkers = false;

    // triggerClick() posts the click to the message loop, so messages must run before anything is
    // rendered.
    audio.getPlayButton().triggerClick();
    settle();

    std::vector<float> left, right;
    // 100 blocks of 512 are 51200 samples, more than the 48000 that two half seconds take at this
    // rate.
    for (int block = 0; block < 100; ++block)
    {
        const auto outputsNow = render (512);
        ASSERT_EQ (outputsNow.size(), 2u);
        left.insert (left.end(), outputsNow[0].begin(), outputsNow[0].end());
        right.insert (right.end(), outputsNow[1].begin(), outputsNow[1].end());
    }

    const auto span = [] (const std::vector<float>& samples)
    {
        // -1 stands for a channel without any sound, which then fails the lower bounds below.
        int first = -1, last = -1;
        for (int i = 0; i < (int) samples.size(); ++i)
            if (samples[(size_t) i] != 0.0f)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        return std::pair { first, last };
    };

    // The fades start and end at zero: the tone lies inside its 24000 samples.
    const auto [leftFirst, leftLast] = span (left);
    const auto [rightFirst, rightLast] = span (right);
    // Left fills samples 0 to 23999 and right 24000 to 47999. Up to three samples at either end
    // may be zero from the fade, so the first sound may come as late as index 2 and the last as
    // early as 23997. The strict bounds also show that the two sides do not overlap.
    EXPECT_GE (leftFirst, 0);
    EXPECT_LE (leftFirst, 2);
    EXPECT_GE (leftLast, 23997);
    EXPECT_LT (leftLast, 24000);
    EXPECT_GE (rightFirst, 24000);
    EXPECT_LE (rightFirst, 24002);
    EXPECT_GE (rightLast, 47997);
    EXPECT_LT (rightLast, 48000);
}

TEST_F (AudioPageTest, BufferSizeText)
{
    EXPECT_EQ (AudioSettings::formatBufferSize (512, 48000.0), "512 samples (10.7 ms)");
    EXPECT_EQ (AudioSettings::formatBufferSize (512, 44100.0), "512 samples (11.6 ms)");
    // A rate of zero must give 0.0 ms and not the result of a division by zero.
    EXPECT_EQ (AudioSettings::formatBufferSize (64, 0.0), "64 samples (0.0 ms)");
}

TEST_F (AudioPageTest, MidiRowsFollowTheDeviceLists)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    openDevice ("Two");
    auto& audio = makePage();
    // An empty input list still takes one row for its notice, so the section has two rows here.
    EXPECT_EQ (rowTitles (audio.getMidiSection()), juce::StringArray ({ "No MIDI inputs found", "MIDI output" }));
    EXPECT_EQ (itemTexts (audio.getMidiOutputBox()), juce::StringArray ({ "None" }));

    DesktopMouse shown (audio);
    audio.refresh();
    pumpMessagesFor (50);

    // The lists change without a call to refresh, so only the page's own poll can notice. One
    // input replaces the notice and the row count stays at two, which is why the wait below also
    // looks at the title. The extra 500 ms allow for a late timer.
    midiInputs.add (juce::MidiDeviceInfo ("Keys", "keys-1"));
    midiOutputs.add (juce::MidiDeviceInfo ("Synth", "synth-1"));

    // Within one poll.
    EXPECT_TRUE (pumpMessagesUntil ([&audio] { return audio.getMidiSection().getRows().size() == 2
                                                   && audio.getMidiSection().getRows()[0]->getTitle() == "Keys"; },
                                    AudioSettings::midiPollIntervalMs + 500));
    EXPECT_EQ (itemTexts (audio.getMidiOutputBox()), juce::StringArray ({ "None", "Synth" }));
    // A device that appears is offered but not used: the output stays at None and the input's
    // switch is off.
    EXPECT_EQ (audio.getMidiOutputBox().getSelectedId(), 1);
    ASSERT_EQ (audio.getMidiInputSwitches().size(), 1u);
    EXPECT_FALSE (audio.getMidiInputSwitches()[0]->getToggleState());
    EXPECT_EQ (audio.getHeight(), audio.getHeightForWidth (audio.getWidth()));

    midiInputs.clear();
    EXPECT_TRUE (pumpMessagesUntil ([&audio] { return audio.getMidiSection().getRows()[0]->getTitle() == "No MIDI inputs found"; },
                                    AudioSettings::midiPollIntervalMs + 500));
}

TEST_F (AudioPageTest, DriverChoiceSwitchesTheDeviceType)
{
    openDevice ("Six");
    auto& audio = makePage();

    // Drivers are numbered in the order they were added to the manager, so 2 is "Other Outputs".
    choose (audio.getDriverBox(), 2);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Other Outputs");
    EXPECT_EQ (audio.getDriverBox().getSelectedId(), 2);
    EXPECT_TRUE (itemTexts (audio.getDeviceBox()).contains ("Elsewhere"));
}

/** Devices of other systems have a panel of their own (none here do). */
class AudioPageWithPanelTest : public AudioPageTest
{
protected:
    AudioPageWithPanelTest() : AudioPageTest (true) {}
};

// Needs the fixture whose fake devices report a control panel; the plain one shows neither of the
// last two rows.
TEST_F (AudioPageWithPanelTest, ControlPanelRowsRestartTheDevice)
{
    openDevice ("Six");
    auto& audio = makePage();
    EXPECT_EQ (rowTitles (audio.getDeviceSection()),
               juce::StringArray ({ "Driver", "Output device", "Sample rate", "Buffer size", "Control panel", "Reset device" }));

    auto* device = dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);

    // A panel that reports a change, and Reset: each opens the device again.
    for (auto* button : { audio.getControlPanelButton(), audio.getResetButton() })
    {
        // Counted afresh for each button, so each must open the device by itself. The check asks
        // for more opens rather than exactly one, since a restart may open the device several
        // times. Both pointers are read before the first restart, so the page must keep its
        // buttons through it.
        const auto opensBefore = fakeType->opens;
        button->triggerClick();
        settle();
        EXPECT_GT (fakeType->opens, opensBefore) << button->getButtonText();
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    }

    // The restarts must come back to the same device, not to the first in the list.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Six");
}
}
