#pragma once

// Timing runs: with VARDEL_AUDIO_CORE set to a core's number, the calling thread runs on that
// core alone while the object lives, as an audio thread with a core of its own. Threads started
// before keep the cores the process was given (run it with taskset on the other cores).

#include <cstdlib>
#include <pthread.h>
#include <sched.h>

namespace vardel::test
{
    class ScopedAudioCore
    {
    public:
        ScopedAudioCore()
        {
            const auto* core = std::getenv ("VARDEL_AUDIO_CORE");

            if (core == nullptr || *core == 0 || pthread_getaffinity_np (pthread_self(), sizeof (previous), &previous) != 0)
                return;

            cpu_set_t one;
            CPU_ZERO (&one);
            CPU_SET (std::atoi (core), &one);
            pinned = pthread_setaffinity_np (pthread_self(), sizeof (one), &one) == 0;
        }

        ~ScopedAudioCore()
        {
            if (pinned)
                pthread_setaffinity_np (pthread_self(), sizeof (previous), &previous);
        }

        ScopedAudioCore (const ScopedAudioCore&) = delete;
        ScopedAudioCore& operator= (const ScopedAudioCore&) = delete;

    private:
        cpu_set_t previous {};
        bool pinned = false;
    };
}
