#pragma once

#include "recorder/hostsend/HostSender.h"
#include "recorder/hostsend/PtslClient.h"
#include "recorder/hostsend/SendWorker.h"

namespace vardel
{
    /** Places an audio file on the selected track of the open Pro Tools session, at the edit
        cursor, through the scripting service; a copy with the track's channel count is made
        when the file's differs. */
    class SendToProTools final : public HostSender
    {
    public:
        struct Options
        {
            int port = PtslClient::defaultPort;
            int connectTimeoutMs = PtslClient::defaultConnectTimeoutMs;
            /** Every command but the import. */
            int commandTimeoutMs = 5000;
            int importTimeoutMs = 60000;
        };

        SendToProTools();
        explicit SendToProTools (const Options& options);
        /** Cancels the client, then waits for a running send. */
        ~SendToProTools() override;

        void send (const juce::File& file, Callback callback) override;

        /** The whole send; on the worker thread. */
        Result run (const juce::File& file);

        /** "vs_send_to_pro_tools" in the per-user temporary folder. */
        static juce::File getWorkingFolder();

        /** Send folders older than this are removed at the start of a send. */
        static constexpr juce::int64 staleFolderAgeMs = 3600 * 1000;

    private:
        struct Track
        {
            juce::String id;
            int channels = 0;
        };

        Result mapFailure (const PtslClient::Result& result, const juce::String& step) const;
        static void report (const PtslClient::Result& result, const juce::String& step);
        static Track chooseTrack (const juce::var& answer);
        void removeStaleSendFolders() const;
        bool convert (const juce::File& source, const juce::File& target, int channels) const;

        const Options options;
        PtslClient client;
        SendWorker worker { "Send to Pro Tools" };

        JUCE_DECLARE_NON_COPYABLE (SendToProTools)
    };
}
