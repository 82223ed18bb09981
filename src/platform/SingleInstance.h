#pragma once

#include "platform/InterProcessFileLock.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vardel::platform
{
    /** Keeps a program to one running instance per user and data root, and hands the command
        line of every later launch to the running one.

        The first instance holds an inter-process lock in the per-user temporary folder and
        listens on a Unix-domain socket beside it; it accepts only connections of its own user
        and messages of bounded size, answers each and posts the command line to the message
        thread. A later launch finds the lock taken, sends its command line and waits for the
        answer. A socket left by an instance that died is taken over by the next one. */
    class SingleInstance
    {
    public:
        enum class Role
        {
            /** This process is the running instance; command lines of later launches arrive. */
            first,
            /** The running instance took this launch's command line: this process should end. */
            forwarded,
            /** Neither: no lock or socket could be made, or the running instance did not answer. */
            unavailable
        };

        /** Message thread: the command line of a later launch. */
        using Callback = std::function<void (const juce::String& commandLine)>;

        /** name: the file names in the folder ("<name>.lock", "<name>.socket"). */
        SingleInstance (juce::File folder, juce::String name);
        ~SingleInstance();

        /** Becomes the running instance, or forwards the command line to the one that runs,
            trying for up to timeoutMs while the running one starts or ends. */
        Role claim (const juce::String& commandLine, Callback onLaterLaunch, int timeoutMs = 5000);

        /** Whether this process is the running instance (and listens). */
        bool isFirst() const noexcept { return listener != nullptr; }

        juce::File getSocketFile() const { return socketFile; }

        /** The largest command line handed over, in UTF-8 bytes. */
        static constexpr juce::uint32 maxMessageBytes = 64 * 1024;

    private:
        class Listener;

        bool startListening (Callback onLaterLaunch);
        /** 1: answered, 0: nobody listens, -1: a listener that did not answer. */
        int forward (const juce::String& commandLine);

        const juce::File socketFile;
        InterProcessFileLock lock;
        bool lockHeld = false;
        std::unique_ptr<Listener> listener;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };
}
