/*
 * Checks how a stereo pair is routed to an audio device: which outputs are opened, which routing
 * is stored under the device's name, and which pair is published in an atomic word. The published
 * numbers are positions among the open outputs, not the device's own channel numbers, and the two
 * differ once a wide device is opened in part. A fake device type stands behind a real
 * AudioDeviceManager, whose changes arrive as messages, so the tests let these run out with
 * settle() before they look at the result.
 */
#include "core/SettingsStore.h"
#include "app/TestToneGenerator.h"
#include "app/StandaloneAudioOutputs.h"
#include "support/FakeAudioDeviceType.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using vardel::test::pumpMessagesUntil;

constexpr const char* fakeTypeName = "Fake Outputs";

class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class StandaloneAudioOutputsTest : public ::testing::Test
{
protected:
    StandaloneAudioOutputsTest()
    {
        // Three sizes for three cases: no more than a pair, few enough to open completely, and
        // more than the 31 outputs opened at once.
        auto type = std::make_unique<vardel::test::FakeAudioDeviceType> (
            fakeTypeName, std::vector<vardel::test::FakeAudioDeviceType::Device> { { "Two", 2 }, { "Eight", 8 }, { "Sixty-Four", 64 } });
        // The plain pointer is kept before ownership moves to the manager, so tests can still read
        // the open count. It is valid as long as the manager lives.
        fakeType = type.get();
        manager.addAudioDeviceType (std::move (type));
        manager.setCurrentAudioDeviceType (fakeTypeName, true);
    }

    /** Opens the device with the given outputs (none: the default pair). */
    void openDevice (const juce::String& name, std::initializer_list<int> outputs = {})
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.inputDeviceName = {};
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.outputChannels.clear();
        // The manager ignores the explicit channel set while the default flag is on, so the flag
        // is on only when no outputs are named.
        setup.useDefaultOutputChannels = outputs.size() == 0;
        for (auto channel : outputs)
            setup.outputChannels.setBit (channel);

        // An empty string is JUCE's sign of success; any other text is the error.
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        settle();
    }

    /** Lets the device manager's change messages (and the re-opens they bring) run out. */
    void settle()
    {
        // The condition is never true, so messages are handled for the full 60 ms.
        pumpMessagesUntil ([] { return false; }, 60);
    }

    juce::BigInteger openOutputs() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr ? device->getActiveOutputChannels() : juce::BigInteger();
    }

    juce::var storedRoutings() const
    {
        return SettingsStore::getInstance().getValue (settings_keys::standalone_output_routing);
    }

    std::pair<int, int> publishedPair() const
    {
        // The word is loaded once, so left and right belong to the same published routing.
        const auto word = pair.load();
        return { TestToneGenerator::leftOf (word), TestToneGenerator::rightOf (word) };
    }

    // Declared first and so destroyed last, after the device manager.
    vardel::test::ScopedStudioRoot root;
    juce::AudioDeviceManager manager;
    vardel::test::FakeAudioDeviceType* fakeType = nullptr;
    // Starts as a value that no test expects, right being 0xdead, so a check passes only if a pair
    // was really published.
    std::atomic<juce::uint32> pair { 0xdeadu };
    int deviceStateSaves = 0;
};

TEST (OutputChannelSet, OpensEverythingUpTo31OutputsAndAlwaysThePair)
{
    struct Case { int outputs, left, right, expectedCount; bool hasPair; };
    const Case cases[] = {
        { 0, 0, 1, 0, false },
        { 2, 0, 1, 2, true },
        { 8, 4, 5, 8, true },
        { 8, 9, 10, 8, false },   // a pair the device lacks adds nothing
        { 31, 30, 29, 31, true },
        { 64, 40, 63, 31, true },
    };

    for (const auto& c : cases)
    {
        const auto set = makeOutputChannelSet (c.outputs, c.left, c.right);
        EXPECT_EQ (set.countNumberOfSetBits(), c.expectedCount) << c.outputs << " outputs";
        // Both outputs of the pair must be open; with 8 outputs, the pair 9 and 10 is left out and
        // the set stays at 8.
        EXPECT_EQ (set[c.left] && set[c.right], c.hasPair) << c.outputs << " outputs";
        // No bit may lie beyond the device. An empty set has highest bit -1, so the case without
        // outputs passes too.
        EXPECT_LT (set.getHighestBit(), juce::jmax (1, c.outputs));
    }

    // Beside the pair, the lowest channels fill the set.
    const auto wide = makeOutputChannelSet (64, 40, 63);
    // Of 31 places the pair takes two, which leaves 29 for channels 0 to 28; channel 29 stays
    // closed.
    EXPECT_TRUE (wide[0] && wide[28]);
    EXPECT_FALSE (wide[29]);
}

TEST (OutputLayouts, TableInOfferedOrder)
{
    const auto& layouts = getOutputLayouts();
    ASSERT_EQ (layouts.size(), 6u);

    const char* keys[] = { "stereo", "51smpte", "51film", "51dts", "71smpte", "71film" };
    const int channels[] = { 2, 6, 6, 6, 8, 8 };
    // The film layouts put the centre between left and right (L C R), so right is index 2 there
    // and 1 in the others.
    const int rights[] = { 1, 1, 2, 1, 1, 2 };

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        EXPECT_STREQ (layouts[i].key, keys[i]);
        EXPECT_EQ (layouts[i].channels, channels[i]);
        EXPECT_EQ (layouts[i].left, 0);
        EXPECT_EQ (layouts[i].right, rights[i]);
    }

    EXPECT_STREQ (layouts[2].label, "5.1 Film (L C R Ls Rs LFE)");
}

TEST_F (StandaloneAudioOutputsTest, FirstStartOnAStereoDeviceStoresNothing)
{
    openDevice ("Two");
    // The device is already open here, so the routing has to be taken from the running device.
    StandaloneAudioOutputs outputs (manager, pair, [this] { ++deviceStateSaves; });
    settle();

    EXPECT_EQ (outputs.layout, "stereo");
    EXPECT_EQ (outputs.left, 0);
    EXPECT_EQ (outputs.right, 1);
    EXPECT_EQ (outputs.getCurrentDeviceKey(), "Fake Outputs: Two");
    // Plain stereo on the first two outputs is the default and needs no stored entry.
    EXPECT_TRUE (storedRoutings().isVoid());
    EXPECT_EQ (publishedPair(), std::make_pair (0, 1));
    // A lower bound, because the number of change messages is not fixed.
    EXPECT_GE (deviceStateSaves, 1);
}

TEST_F (StandaloneAudioOutputsTest, TwoSelectedOutputsBecomeACustomRoutingAndTheDeviceOpensTheRest)
{
    openDevice ("Eight", { 2, 3 });
    StandaloneAudioOutputs outputs (manager, pair, {});
    settle();

    // Nothing is stored for this device yet, so the two outputs it was opened with are taken over
    // as the custom pair.
    EXPECT_EQ (outputs.layout, "custom");
    EXPECT_EQ (outputs.left, 2);
    EXPECT_EQ (outputs.right, 3);

    const auto stored = storedRoutings().getProperty ("Fake Outputs: Eight", {});
    EXPECT_EQ (stored.getProperty ("layout", {}).toString(), "custom");
    EXPECT_EQ ((int) stored.getProperty ("left", {}), 2);
    EXPECT_EQ ((int) stored.getProperty ("right", {}), 3);

    EXPECT_EQ (openOutputs().countNumberOfSetBits(), 8);
    // With all eight outputs open, position and channel number are the same.
    EXPECT_EQ (publishedPair(), std::make_pair (2, 3));
}

TEST_F (StandaloneAudioOutputsTest, StoredValueThatIsNoObjectIsReplacedAtTheNextSave)
{
    // An array and a plain string, neither of which can hold entries by device name.
    for (const auto& stored : { juce::var (juce::Array<juce::var> { 1, 2 }), juce::var ("stereo") })
    {
        SettingsStore::getInstance().setValue (settings_keys::standalone_output_routing, stored);
        openDevice ("Eight", { 2, 3 });
        StandaloneAudioOutputs outputs (manager, pair, {});
        settle();

        const auto saved = storedRoutings();
        ASSERT_NE (saved.getDynamicObject(), nullptr);
        EXPECT_EQ ((int) saved.getProperty ("Fake Outputs: Eight", {}).getProperty ("left", {}), 2);
        // Closed so that the next round opens the device afresh with outputs 2 and 3.
        manager.closeAudioDevice();
    }
}

TEST_F (StandaloneAudioOutputsTest, CustomPairOnOpenOutputsNeedsNoReopenAndTellsListenersOnce)
{
    openDevice ("Eight", { 0, 1, 2, 3, 4, 5, 6, 7 });
    StandaloneAudioOutputs outputs (manager, pair, {});
    settle();

    // Added after settle(), so changes from the start are not counted.
    ChangeCounter counter;
    outputs.addChangeListener (&counter);
    const auto opensBefore = fakeType->opens;

    // False means that the device did not have to be opened again: outputs 4 and 5 are open
    // already.
    EXPECT_FALSE (outputs.setCustomRouting (4, 5));
    settle();

    EXPECT_EQ (fakeType->opens, opensBefore);
    EXPECT_EQ (counter.count, 1);
    // Left is in the upper 16 bits and right in the lower 16.
    EXPECT_EQ (pair.load(), (4u << 16) | 5u);

    const auto stored = storedRoutings().getProperty ("Fake Outputs: Eight", {});
    // Comparing the text also fixes the order of the properties.
    EXPECT_EQ (juce::JSON::toString (stored, true), R"({"layout": "custom", "left": 4, "right": 5})");
    outputs.removeChangeListener (&counter);
}

TEST_F (StandaloneAudioOutputsTest, WideDeviceOpens31OutputsWithThePair)
{
    openDevice ("Sixty-Four");
    StandaloneAudioOutputs outputs (manager, pair, {});
    settle();

    EXPECT_EQ (openOutputs().countNumberOfSetBits(), 31);

    // Outputs 40 and 41 are not among the 31 lowest, so this time the device is opened again and
    // the call returns true.
    EXPECT_TRUE (outputs.setCustomRouting (40, 41));
    settle();

    const auto open = openOutputs();
    EXPECT_EQ (open.countNumberOfSetBits(), 31);
    EXPECT_TRUE (open[40] && open[41]);
    // 0..28 open before them: the pair sits at positions 29 and 30.
    EXPECT_EQ (publishedPair(), std::make_pair (29, 30));
    // The active list holds the open outputs, the device list everything the device offers.
    EXPECT_EQ (outputs.getActiveOutputChannels().size(), 31u);
    EXPECT_EQ (outputs.getDeviceOutputChannels().size(), 64u);
}

TEST_F (StandaloneAudioOutputsTest, EachDeviceGetsItsOwnRoutingBack)
{
    openDevice ("Eight");
    StandaloneAudioOutputs outputs (manager, pair, {});
    settle();
    outputs.setCustomRouting (6, 7);
    settle();

    openDevice ("Sixty-Four");
    // This device has no entry of its own, so it starts with stereo and does not inherit 6 and 7
    // from the other one.
    EXPECT_EQ (outputs.layout, "stereo");
    // A named layout is set through the fields and then applied; setCustomRouting() would store it
    // as "custom".
    outputs.layout = "51film";
    outputs.left = 0;
    outputs.right = 2;
    outputs.applyRouting();
    settle();
    EXPECT_EQ (publishedPair(), std::make_pair (0, 2));

    // JUCE keeps the last explicit channel count as the default: the switch back names its pair.
    openDevice ("Eight", { 0, 1 });
    // The device was opened with 0 and 1, but a stored routing wins over the outputs it was opened
    // with.
    EXPECT_EQ (outputs.layout, "custom");
    EXPECT_EQ (outputs.left, 6);
    EXPECT_EQ (outputs.right, 7);
    EXPECT_EQ (publishedPair(), std::make_pair (6, 7));

    openDevice ("Sixty-Four", { 0, 1 });
    EXPECT_EQ (outputs.layout, "51film");
    EXPECT_EQ (outputs.right, 2);
}

TEST_F (StandaloneAudioOutputsTest, MissingChannelsPublishTheFirstPairAndNoDeviceOpensNothing)
{
    openDevice ("Two");
    StandaloneAudioOutputs outputs (manager, pair, {});
    settle();

    // A stored pair beyond the device's outputs: positions 0 and 1.
    outputs.setCustomRouting (5, 6);
    settle();
    EXPECT_EQ (publishedPair(), std::make_pair (0, 1));

    manager.closeAudioDevice();
    auto setup = manager.getAudioDeviceSetup();
    // With an empty output name the manager has no device to open again.
    setup.outputDeviceName = {};
    manager.setAudioDeviceSetup (setup, true);
    settle();

    EXPECT_TRUE (outputs.getDeviceOutputChannels().empty());
    EXPECT_TRUE (outputs.getActiveOutputChannels().empty());
    // There is nothing to open, so the call returns false, and the published pair stays at the
    // first two positions.
    EXPECT_FALSE (outputs.applyRouting());
    EXPECT_EQ (publishedPair(), std::make_pair (0, 1));
}
}

namespace
{
TEST_F (StandaloneAudioOutputsTest, AnOpenDeviceWithOutputsIsTheOnlyStateThatHasOutput)
{
    StandaloneAudioOutputs outputs (manager, pair, {});

    // The steps build on one another: "opened again" brings back the device that the step before
    // it closed, so their order matters.
    struct Step { const char* name; std::function<void()> change; bool hasOutput; };
    const Step steps[] {
        { "a stereo device", [this] { openDevice ("Two"); }, true },
        { "the device closed", [this] { manager.closeAudioDevice(); settle(); }, false },
        { "opened again", [this] { manager.restartLastAudioDevice(); settle(); }, true },
        { "no device named", [this]
          {
              auto setup = manager.getAudioDeviceSetup();
              setup.outputDeviceName = {};
              manager.setAudioDeviceSetup (setup, true);
              settle();
          }, false },
        { "a wide device", [this] { openDevice ("Eight", { 4, 5 }); }, true },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (outputs.hasOpenOutput(), step.hasOutput) << step.name;
    }
}

TEST (StandaloneAudioOutputsWithoutDevices, AManagerWithNoDeviceTypeHasNoOutput)
{
    juce::AudioDeviceManager manager;   // no JACK, no ALSA: no type at all
    // Declared before the outputs object, which is given this word to publish into, so it outlives
    // that object.
    std::atomic<juce::uint32> pair { 0 };
    StandaloneAudioOutputs outputs (manager, pair, {});
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (outputs.hasOpenOutput());
}
}
