/*
 * Plays the part of an audio driver without hardware: a device type hands out output-only devices
 * from a list, and a device keeps its open and playing state in plain members. No thread or timer
 * drives the audio; a block is processed only inside render, on the caller's thread. Each created
 * device holds a reference to its type's open counter, so the type must outlive its devices.
 * Rates, buffer sizes and the refused rate are the same for all devices of a type, while name and
 * output count differ per device.
 */
#include "support/FakeAudioDeviceType.h"

namespace vardel::test
{
    FakeAudioDevice::FakeAudioDevice (const juce::String& name, const juce::String& typeName, int outputsToOffer,
                                      juce::Array<double> ratesToOffer, juce::Array<int> sizesToOffer, double refused, bool panel,
                                      int& opensCounter)
        : juce::AudioIODevice (name, typeName), outputs (outputsToOffer), rates (std::move (ratesToOffer)),
          bufferSizes (std::move (sizesToOffer)), refusedRate (refused), controlPanel (panel), opens (opensCounter)
    {
    }

    FakeAudioDevice::~FakeAudioDevice()
    {
        close();
    }

    juce::StringArray FakeAudioDevice::getOutputChannelNames()
    {
        juce::StringArray names;
        for (int i = 0; i < outputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }

    juce::String FakeAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double rate, int bufferSize)
    {
        // Counted before the checks, so refused attempts count as well.
        ++opens;
        // An empty set has highest bit -1 and passes. With 2 outputs, bits 0 and 1 pass and bit 2
        // is refused.
        if (outputChannels.getHighestBit() >= outputs)
            return "no such output";

        const auto wantedRate = rate > 0.0 ? rate : rates.getFirst();
        if (refusedRate > 0.0 && juce::approximatelyEqual (wantedRate, refusedRate))
            return "The device cannot run at " + juce::String (juce::roundToInt (wantedRate)) + " Hz.";

        // An unlisted rate or size falls back to the first listed one: with the default options,
        // 44100 Hz and 512 samples open as 48000 Hz and 256.
        currentRate = rates.contains (wantedRate) ? wantedRate : rates.getFirst();
        currentBufferSize = bufferSizes.contains (bufferSize) ? bufferSize : bufferSizes.getFirst();
        active = outputChannels;
        isOpenNow = true;
        return {};
    }

    void FakeAudioDevice::close()
    {
        stop();
        isOpenNow = false;
        active.clear();
    }

    void FakeAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
    {
        callback = newCallback;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
    }

    void FakeAudioDevice::stop()
    {
        // Detached before it is told, so a second stop, such as the one close makes, notifies
        // nobody.
        if (auto* previous = std::exchange (callback, nullptr))
            previous->audioDeviceStopped();
    }

    std::vector<std::vector<float>> FakeAudioDevice::render (int numSamples)
    {
        std::vector<std::vector<float>> deviceOutputs ((size_t) outputs, std::vector<float> ((size_t) numSamples, 0.0f));
        // Holds the open channels only, packed: with outputs 0 and 2 open, the callback gets two
        // pointers and the second writes to deviceOutputs[2].
        std::vector<float*> open;

        for (int channel = 0; channel < outputs; ++channel)
            if (active[channel])
                open.push_back (deviceOutputs[(size_t) channel].data());

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, open.data(), (int) open.size(), numSamples, {});

        return deviceOutputs;
    }

    //==============================================================================
    FakeAudioDeviceType::FakeAudioDeviceType (const juce::String& typeName, std::vector<Device> devicesToOffer, Options optionsToUse)
        : juce::AudioIODeviceType (typeName), devices (std::move (devicesToOffer)), options (std::move (optionsToUse))
    {
    }

    juce::StringArray FakeAudioDeviceType::getDeviceNames (bool wantInputNames) const
    {
        juce::StringArray names;
        if (! wantInputNames)
            for (const auto& device : devices)
                names.add (device.name);
        return names;
    }

    int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
    {
        return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
    }

    juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputName, const juce::String&)
    {
        // The caller owns the returned device. When two entries share a name, the first is used.
        for (const auto& device : devices)
            if (device.name == outputName)
                return new FakeAudioDevice (device.name, getTypeName(), device.outputs, options.rates, options.bufferSizes,
                                            options.refusedRate, options.controlPanel, opens);
        return nullptr;
    }
}
