#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vardel
{
    /** Hands an audio file to an editing application running on this computer. */
    class HostSender
    {
    public:
        struct Result
        {
            /** The audio was placed in the host. */
            bool success = false;
            /** The text for the user; empty on success. */
            juce::String message;
            /** The audio is prepared, but the user finishes the placement by hand (message says how). */
            bool needsManualStep = false;
        };

        using Callback = std::function<void (const Result&)>;

        virtual ~HostSender() = default;

        /** Starts sending and returns at once; the callback runs exactly once, on the message thread. */
        virtual void send (const juce::File& file, Callback callback) = 0;
    };

    /** One row of the send-host table. */
    struct SendHostInfo
    {
        juce::String id;
        juce::String displayName;
        /** Placed after the display name in the send texts. */
        juce::String landingDescription;
    };

    /** The hosts a recording can be sent to, Pro Tools first; built once, never changed. */
    const std::vector<SendHostInfo>& getSendHosts();

    /** The row whose id is exactly the given one, or null. */
    const SendHostInfo* findSendHost (const juce::String& id);

    /** The program's two senders. Destroying the record cancels and drains the Resolve sender
        first, then the Pro Tools sender. */
    struct HostSenders
    {
        std::unique_ptr<HostSender> proTools;
        std::unique_ptr<HostSender> resolve;

        HostSenders (std::unique_ptr<HostSender> proToolsSender, std::unique_ptr<HostSender> resolveSender);
        ~HostSenders();

        using Factory = std::function<std::unique_ptr<HostSenders>()>;

        /** Only the program installs a factory; the plug-ins have none and build no senders. */
        static void installFactory (Factory factory);
        /** New senders from the installed factory, or null where sending is not available. */
        static std::unique_ptr<HostSenders> create();

        JUCE_DECLARE_NON_COPYABLE (HostSenders)
    };

    /** The Pro Tools sender for "protools", the Resolve sender for "resolve", else null. */
    HostSender* findHostSender (const HostSenders& senders, const juce::String& id);
}
