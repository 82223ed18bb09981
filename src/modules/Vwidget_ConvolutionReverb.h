#pragma once

#include "core/DataFolders.h"
#include "framework/Vwidget.h"

#include <map>
#include <memory>

namespace vardel
{
    /** How the loads of a reverb module's responses went, shared by the module and its voices
        (loads may finish while the module goes). Any thread. */
    class ImpulseResponseLoadStatus
    {
    public:
        /** Reported once per path and reason in the process, and kept as the last error. */
        void reportFailure (const juce::String& path, const juce::String& reason);
        void reportSuccess();
        /** The last failure as text ("" when the last load did not fail). */
        juce::String getLastError() const;

    private:
        mutable juce::CriticalSection lock;
        juce::String lastError;
    };

    /** Convolution reverb: equal-power mix, wet level, predelay, bypass, and the impulse-response
        file in the custom parameter "ImpulsePath". */
    class Vwidget_ConvolutionReverb : public Vwidget
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** On the message thread, whichever thread changed the parameter. */
            virtual void bypassChanged (float value) = 0;
        };

        explicit Vwidget_ConvolutionReverb (const juce::String& id);
        ~Vwidget_ConvolutionReverb() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** The outcome of the voices' loads, kept for the panel. */
        const std::shared_ptr<ImpulseResponseLoadStatus>& getLoadStatus() const noexcept { return loadStatus; }
        juce::String getLastLoadError() const { return loadStatus->getLastError(); }

        /** Added and removed on the message thread only. */
        juce::ListenerList<Listener> listeners;

    private:
        const std::shared_ptr<ImpulseResponseLoadStatus> loadStatus = std::make_shared<ImpulseResponseLoadStatus>();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_ConvolutionReverb)
    };

    /** One entry of the impulse-response menu: a file (its id and path) or a sub-menu. */
    struct ImpulseResponseMenuEntry
    {
        juce::String text;
        int itemId = 0;
        juce::String path;
        std::vector<ImpulseResponseMenuEntry> subMenu;
    };

    /** The menu of a folder: one sub-menu per sub-folder ("Name  >"), each holding its ".wav" and
        ".aif" files (by name without extension) and then its own sub-folders; files directly in
        the folder are not listed. Ids count from 1 in menu order. */
    std::vector<ImpulseResponseMenuEntry> buildImpulseResponseMenu (const juce::File& folder);
}
