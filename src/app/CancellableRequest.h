#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vardel
{
    /** One HTTP(S) GET of a small text document that another thread can end at once.

        JUCE's web stream waits in select() for curl's own timers (up to a second) and only
        then sees a cancel; this request waits in curl_multi_poll, which cancel() wakes. */
    class CancellableRequest
    {
    public:
        CancellableRequest();
        ~CancellableRequest();

        /** The body of the address, or "" when the request failed, was cancelled, answered
            with an error status or grew past maxBodyBytes. Only http and https are followed.
            Runs on the calling thread. */
        juce::String fetchText (const juce::URL& url, int connectionTimeoutMs, int maxRedirects);

        /** From any thread: ends a fetch in progress and every later one. */
        void cancel();

        static constexpr size_t maxBodyBytes = 1 << 20;

    private:
        void* multi = nullptr;
        std::atomic<bool> cancelled { false };

        JUCE_DECLARE_NON_COPYABLE (CancellableRequest)
    };
}
