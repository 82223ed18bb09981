#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace vardel::test
{
    /** An output-only audio device that opens the channels it is asked for, at a rate it lists,
        and renders a block through its callback on request. */
    class FakeAudioDevice : public juce::AudioIODevice
    {
    public:
        FakeAudioDevice (const juce::String& name, const juce::String& typeName, int outputs,
                         juce::Array<double> rates, juce::Array<int> bufferSizes, double refusedRate, bool controlPanel, int& opens);
        ~FakeAudioDevice() override;

        juce::StringArray getOutputChannelNames() override;
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return rates; }
        juce::Array<int> getAvailableBufferSizes() override { return bufferSizes; }
        int getDefaultBufferSize() override { return bufferSizes.getFirst(); }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override;
        void close() override;
        bool isOpen() override { return isOpenNow; }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return currentBufferSize; }
        double getCurrentSampleRate() override { return currentRate; }
        int getCurrentBitDepth() override { return 24; }
        juce::BigInteger getActiveOutputChannels() const override { return active; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
        bool hasControlPanel() const override { return controlPanel; }
        /** The panel reports a change, as a panel that was used does. */
        bool showControlPanel() override { ++panelShows; return true; }

        int panelShows = 0;

        /** Runs the callback for one block of silence; every device output's samples (outputs
            that are not open stay silent). Message thread, as the tests drive it. */
        std::vector<std::vector<float>> render (int numSamples);

    private:
        const int outputs;
        const juce::Array<double> rates;
        const juce::Array<int> bufferSizes;
        const double refusedRate;
        const bool controlPanel;
        int& opens;
        juce::BigInteger active;
        bool isOpenNow = false;
        double currentRate = 0.0;
        int currentBufferSize = 0;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    /** A device type whose devices are named and sized by the test. Added to a fresh
        juce::AudioDeviceManager before it initialises, the manager's only types are fakes. */
    class FakeAudioDeviceType : public juce::AudioIODeviceType
    {
    public:
        struct Device
        {
            juce::String name;
            int outputs = 2;
        };

        struct Options
        {
            juce::Array<double> rates { 48000.0 };
            juce::Array<int> bufferSizes { 256 };
            /** A rate the devices list but refuse to open at (0: none). */
            double refusedRate = 0.0;
            /** Devices with a control panel of their own (none on Linux). */
            bool controlPanel = false;
        };

        FakeAudioDeviceType (const juce::String& typeName, std::vector<Device> devices, Options options);
        FakeAudioDeviceType (const juce::String& typeName, std::vector<Device> devices)
            : FakeAudioDeviceType (typeName, std::move (devices), Options()) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override;
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

        /** How often any of its devices was opened. */
        int opens = 0;

    private:
        const std::vector<Device> devices;
        const Options options;
    };
}
