#pragma once

#include "framework/VwidgetAudioProcessor.h"

#include <atomic>

namespace vardel::test
{
    /** The module host with the plug-ins' ten output channels, an offline-render switch and a
        log of its analytics events; its modules come from the factory or a given registry. */
    class TestModuleHost : public VwidgetAudioProcessor
    {
    public:
        using VwidgetAudioProcessor::StartupLoad;

        /** Without the start-up load of the init preset unless asked for. */
        explicit TestModuleHost (StartupLoad startupLoad = StartupLoad::none);
        explicit TestModuleHost (const VwidgetFactory::Registry& registry);

        bool isOfflineRendering() const override { return offlineRendering.load(); }
        void handleAnalyticsEvent (const juce::String& eventName) override { analyticsEvents.add (eventName); }

        static BusesProperties makeBuses();

        std::atomic<bool> offlineRendering { false };
        juce::StringArray analyticsEvents;
    };

    /** Records the module host's notifications as "added <id>" and "removed <id>". */
    class ModuleSetLog : public VwidgetAudioProcessor::VListener
    {
    public:
        void vwidgetAdded (Vwidget* module) override { events.add ("added " + module->getId()); }
        void vwidgetRemoved (Vwidget* module) override { events.add ("removed " + module->getId()); }

        juce::StringArray events;
    };
}
