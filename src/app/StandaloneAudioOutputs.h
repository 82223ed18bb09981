#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

/** A speaker layout the program can play its stereo pair into: which two device outputs of a
    layout with that many channels carry left and right. */
struct OutputLayout
{
    const char* key;
    const char* label;
    int channels;
    int left;
    int right;
};

/** The layouts offered by the audio settings, in the order offered; "stereo" first. */
const std::vector<OutputLayout>& getOutputLayouts();

/** The device outputs to open for a pair: left and right when the device has them, then
    0, 1, 2 ... until min (numOutputs, 31) channels are in the set. */
juce::BigInteger makeOutputChannelSet (int numOutputs, int left, int right);

/** Which two device outputs carry the program's stereo pair, per audio device: remembered in
    "standalone_output_routing", enforced on the device manager and published to the audio
    thread through the processor's output-pair word (positions among the open outputs).
    Message thread only. */
class StandaloneAudioOutputs : public juce::ChangeBroadcaster,
                               public juce::ChangeListener
{
public:
    using ChannelList = std::vector<std::pair<int, juce::String>>;

    StandaloneAudioOutputs (juce::AudioDeviceManager& deviceManager,
                            std::atomic<juce::uint32>& outputPair,
                            std::function<void()> saveDeviceState);
    ~StandaloneAudioOutputs() override;

    /** Every output of the current device, in device order; empty without a device. */
    ChannelList getDeviceOutputChannels() const;
    /** The outputs open now, in device order; empty without a device. */
    ChannelList getActiveOutputChannels() const;

    /** Whether a device is open with at least one output to play into. */
    bool hasOpenOutput() const;

    /** "custom" with the pair, then applyRouting. */
    bool setCustomRouting (int newLeft, int newRight);
    /** Stores, publishes and enforces the routing; true when the device is being re-opened. */
    bool applyRouting();
    /** Closes the device and opens its last set-up again. */
    void restartAudioDevice();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    const juce::String& getCurrentDeviceKey() const noexcept { return currentDeviceKey; }
    juce::AudioDeviceManager& getDeviceManager() const noexcept { return deviceManager; }

    /** Asks the processor for its test tone at the device's rate; bound by the program. */
    std::function<void (double deviceRate)> requestTestTone;

    /** Written by the audio settings page before applyRouting. */
    juce::String layout { "stereo" };
    int left = 0;
    int right = 1;

private:
    juce::String makeDeviceKey() const;
    void loadRoutingForDevice();
    void saveRouting();
    void publishOutputPair();
    bool ensureOutputChannels();
    void notifyListeners();

    juce::AudioDeviceManager& deviceManager;
    std::atomic<juce::uint32>& outputPair;
    std::function<void()> saveDeviceState;
    juce::String currentDeviceKey;
    juce::String lastAppliedSetupKey;

    JUCE_DECLARE_NON_COPYABLE (StandaloneAudioOutputs)
};
