#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vardel
{
    /** Finds out whether a newer release is published: the version-number document (three
        dot-separated numbers, optionally after a "v") against the running version, and the
        release notes of the description document. Runs on its own thread for the update window
        (run, then onCheckFinished on that thread) or on the caller's (checkForUpdate). A version
        the user chose to skip is kept in "DontCheckForUpdates.txt" of the given folder; the files
        "UpdaterCustomVersion.txt" and "UpdaterCustomText.txt" there replace the two documents. */
    class VersionChecker : public juce::Thread,
                           public juce::Thread::Listener
    {
    public:
        struct Version
        {
            int major = 0;
            int minor = 0;
            int patch = 0;
            /** The text had exactly three parts. */
            bool valid = false;

            /** Every lower-case "v" removed, three "."-separated parts read as atoi reads them. */
            static Version parse (const juce::String& text);
            /** "v1.2.3", or "" when not valid. */
            juce::String toString() const;
        };

        VersionChecker (const juce::String& runningVersionText, const juce::URL& versionUrl,
                        const juce::URL& descriptionUrl, const juce::String& folder);
        ~VersionChecker() override;

        /** The checker every part of the program uses: the running version, the product data
            folder and the deployment's version document (and, withDescription, its release notes). */
        static std::unique_ptr<VersionChecker> createForProduct (bool withDescription);

        /** The whole content of the URL (a local file read from disk), or "" when nothing
            answers or the server answers with an error status. */
        static juce::String readUrlText (const juce::URL& url);

        bool fetchRemoteVersion();
        bool isNewerThanRunning (const Version& version) const;
        bool isDismissedVersion (const Version& version) const;

        /** The automatic check: an update is announced only for a newer version that was not
            dismissed and has release notes. */
        void run() override;
        /** 0 no newer version, 1 a newer version (release notes fetched), 2 no readable version. */
        int checkForUpdate();
        /** Remembers latestVersion as the one not to announce. */
        void dismissVersion();

        /** Cancels the request in flight, then calls onCheckFinished on the asking thread. */
        void exitSignalSent() override;

        std::function<void (bool)> onCheckFinished;
        std::atomic<bool> updateAvailable { false };

        const juce::URL& getVersionUrl() const noexcept { return versionUrl; }
        const juce::URL& getDescriptionUrl() const noexcept { return descriptionUrl; }

        Version runningVersion;
        /** Written by the checking thread; read after onCheckFinished or checkForUpdate. */
        Version latestVersion;
        juce::String descriptionText;
        const juce::File dontCheckFile;

        static constexpr int connectionTimeoutMs = 10000;
        static constexpr int maxRedirects = 5;

        static constexpr const char* dontCheckFileName = "DontCheckForUpdates.txt";
        static constexpr const char* customVersionFileName = "UpdaterCustomVersion.txt";
        static constexpr const char* customTextFileName = "UpdaterCustomText.txt";

    private:
        void applyLocalOverrides();
        /** readUrlText on the checking thread, through a request that a stop cancels. */
        juce::String readUrlTextCancellably (const juce::URL& url);

        const juce::String folder;
        juce::URL versionUrl;
        juce::URL descriptionUrl;

        juce::CriticalSection requestLock;
        /** The checking thread's request in flight, guarded by requestLock. */
        juce::WebInputStream* activeRequest = nullptr;

        JUCE_DECLARE_NON_COPYABLE (VersionChecker)
    };
}
