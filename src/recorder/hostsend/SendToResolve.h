#pragma once

#include "platform/EditingHosts.h"
#include "recorder/hostsend/HostSender.h"
#include "recorder/hostsend/SendWorker.h"

#include <atomic>

namespace vardel
{
    /** Places an audio file on the timeline open in DaVinci Resolve, at the playhead: writes the
        placement script with the file's path and properties into Resolve's script folder and
        runs it with Resolve's script runner; the line the script prints says how it went. */
    class SendToResolve final : public HostSender
    {
    public:
        static constexpr int defaultRunnerTimeoutMs = 30000;
        static constexpr int waitSliceMs = 50;

        explicit SendToResolve (platform::ResolveLocations locations = platform::ResolveLocations::forThisSystem(),
                                int runnerTimeoutMs = defaultRunnerTimeoutMs);
        /** Cancels, then waits for a running send (its runner is stopped within one slice). */
        ~SendToResolve() override;

        void send (const juce::File& file, Callback callback) override;

        /** The whole send; on the worker thread. */
        Result run (const juce::File& file);

        /** True only when the process list says for sure that Resolve is not running. */
        bool isResolveNotRunning() const;

        juce::File getScriptFile() const;

    private:
        Result runScript (const juce::File& script);
        Result interpretOutput (const juce::String& output, int exitCode) const;
        static void report (const juce::String& step, const juce::String& detail);

        const platform::ResolveLocations locations;
        const int runnerTimeoutMs;
        std::atomic<bool> cancelled { false };
        SendWorker worker { "Send to DaVinci Resolve" };

        JUCE_DECLARE_NON_COPYABLE (SendToResolve)
    };
}
