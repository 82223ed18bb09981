/*
 * Downloads a small text over HTTP by driving a single curl transfer through a multi handle, which
 * is what makes the wait interruptible. fetchText alternates between moving data and polling,
 * while cancel sets a flag and wakes the poll from another thread. The flag is never cleared, so a
 * cancelled object stays unusable. The owner must make sure no cancel or fetch is running when the
 * object is destroyed.
 */
#include "app/CancellableRequest.h"

#include <curl/curl.h>

#include <string>

namespace vardel
{
namespace
{
    struct Body
    {
        std::string text;
        bool tooLong = false;
    };

    size_t appendToBody (char* data, size_t size, size_t count, void* target)
    {
        auto& body = *static_cast<Body*> (target);
        const auto bytes = size * count;

        // Tested before appending, so text never exceeds the limit; a body of exactly maxBodyBytes
        // still passes. The limit also keeps the size within int for the final conversion.
        if (body.text.size() + bytes > CancellableRequest::maxBodyBytes)
        {
            body.tooLong = true;
            return 0;   // ends the transfer with an error
        }

        body.text.append (data, bytes);
        return bytes;
    }
}

CancellableRequest::CancellableRequest()
    : multi (curl_multi_init())
{
}

CancellableRequest::~CancellableRequest()
{
    if (multi != nullptr)
        curl_multi_cleanup (static_cast<CURLM*> (multi));
}

void CancellableRequest::cancel()
{
    // Set before the wake-up, so the woken loop finds it true. A wake-up that arrives between two
    // polls makes the next poll return at once.
    cancelled = true;

    if (multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

juce::String CancellableRequest::fetchText (const juce::URL& url, int connectionTimeoutMs, int maxRedirects)
{
    auto* handle = static_cast<CURLM*> (multi);
    if (handle == nullptr || cancelled)
        return {};

    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        return {};

    Body body;
    const auto address = url.toString (true).toStdString();
    // A transfer slower than 100 bytes a second for the time-out ends, as JUCE's streams do.
    const long timeoutSeconds = ((long) connectionTimeoutMs + 999) / 1000;

    curl_easy_setopt (easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) maxRedirects);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendToBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body);

    // Stays a failure unless curl reports the transfer as done, which covers a cancel, a failed
    // perform and a handle that couldn't be added.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle (handle, easy) == CURLM_OK)
    {
        int running = 1;
        while (running > 0 && ! cancelled)
        {
            if (curl_multi_perform (handle, &running) != CURLM_OK)
                break;

            if (running > 0)
                curl_multi_poll (handle, nullptr, 0, 1000, nullptr);
        }

        int queued = 0;
        // Must be read before the handle is removed, because removal discards its pending message.
        while (auto* message = curl_multi_info_read (handle, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;

        curl_multi_remove_handle (handle, easy);
    }

    // The status has to be fetched before the cleanup frees the handle. It stays 0 when no
    // response arrived.
    long status = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup (easy);

    if (cancelled || result != CURLE_OK || body.tooLong || status >= 400)
        return {};

    // As JUCE's streams read text: a byte-order mark chooses the encoding and is dropped.
    return juce::String::createStringFromData (body.text.data(), (int) body.text.size());
}
}
