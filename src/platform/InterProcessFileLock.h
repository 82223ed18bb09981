#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace vardel::platform
{
    /** An exclusive lock shared by every process and thread that names the same lock file.

        The lock file lives beside the data it guards (never in a shared system folder), is
        created with mode 0600 and is never followed through a symbolic link. One object may be
        entered again by the thread that holds it; other threads of the process wait as other
        processes do. */
    class InterProcessFileLock
    {
    public:
        explicit InterProcessFileLock (juce::File lockFile);
        ~InterProcessFileLock();

        /** Waits up to timeoutMs (0: only try, negative: no limit); true once held. */
        bool enter (int timeoutMs);
        void exit();

        const juce::File& getLockFile() const noexcept { return file; }

        class Scoped
        {
        public:
            Scoped (InterProcessFileLock& lockToTake, int timeoutMs)
                : lock (lockToTake), held (lockToTake.enter (timeoutMs)) {}
            ~Scoped() { if (held) lock.exit(); }

            bool isLocked() const noexcept { return held; }

        private:
            InterProcessFileLock& lock;
            const bool held;
            JUCE_DECLARE_NON_COPYABLE (Scoped)
        };

    private:
        bool takeFileLock (juce::uint32 deadline, bool unlimited);

        const juce::File file;
        std::recursive_mutex threadLock;
        int depth = 0;
        int descriptor = -1;

        JUCE_DECLARE_NON_COPYABLE (InterProcessFileLock)
    };
}
