#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace vardel::test
{
    /** Initialises the manager with the system's device types and, when a JACK server runs,
        opens its "system" device for output only; false when there is none. Header-only: the
        test programs use it too. */
    inline bool openJackSystemDevice (juce::AudioDeviceManager& manager)
    {
        manager.initialise (0, 2, nullptr, false);

        for (auto* type : manager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() != "JACK")
                continue;

            type->scanForDevices();
            if (! type->getDeviceNames (false).contains ("system"))
                return false;

            manager.setCurrentAudioDeviceType ("JACK", true);
            auto setup = manager.getAudioDeviceSetup();
            setup.outputDeviceName = "system";
            setup.inputDeviceName = {};
            setup.useDefaultOutputChannels = true;
            setup.useDefaultInputChannels = false;
            setup.inputChannels.clear();
            return manager.setAudioDeviceSetup (setup, true).isEmpty();
        }

        return false;
    }
}
