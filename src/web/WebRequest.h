#pragma once

#include "constants/WebServiceAddresses.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <stdexcept>

/** The request layer of the product's web service: one synchronous HTTP(S) exchange per call,
    no state of its own. Nothing here logs (header blocks, bodies and addresses carry tokens). */
namespace vsweb
{
    /** The outcome of one request. */
    struct APIResponse
    {
        APIResponse() = default;
        APIResponse (const APIResponse&) = default;
        APIResponse& operator= (const APIResponse&) = default;
        APIResponse (APIResponse&& other) noexcept;
        APIResponse& operator= (APIResponse&& other) noexcept;

        juce::String body;
        juce::StringPairArray headers { true };
        int statusCode = 0;
        bool success = false;
    };

    struct DownloadResponse : APIResponse
    {
        juce::int64 bytesWritten = 0;
        bool complete = false;
        bool viaSignedLink = false;
    };

    /** A request that got no usable response; the message is the status code in decimal. */
    class BadWebRequestException : public std::runtime_error
    {
    public:
        explicit BadWebRequestException (const juce::String& message);
    };

    /** What one request sends: the address with its query, method, header block and body. */
    struct Request
    {
        juce::URL url;
        juce::String method;
        /** Each line followed by CR LF, in the order the endpoint sends them. */
        juce::String headers;
        /** Attached as the POST data when not empty. */
        juce::String body;
        /** Empty: no trace span. */
        juce::String spanName;
        bool keepHeaders = false;
        /** A second accepted status besides 200 (0: none). */
        int alsoSuccessful = 0;
        /** The most body bytes taken; a longer (or longer announced) body is a failed request.
            0: 64 MiB for sendForBytes, 8 MiB for send (the services' JSON answers). */
        size_t maxBodyBytes = 0;
    };

    /** A response whose body is kept as the bytes that came. */
    struct BytesResponse
    {
        APIResponse response;
        juce::MemoryBlock bytes;
    };

    /** Runs the request keeping the body's bytes; throws as send does. */
    BytesResponse sendForBytes (const Request& request);

    /** Runs the request: a filled response, or BadWebRequestException when no stream came back,
        the body was cut short or it was longer than the request's maxBodyBytes. */
    APIResponse send (const Request& request);

    /** The form body of the fields, in order: key=value pairs joined with "&"; every byte but
        letters, digits and , $ _ - . * ! ' ( ) escaped as %XX. */
    juce::String encodeFormData (const juce::StringPairArray& fields);

    /** GETs the address into the stream, or into jsonTarget when the answer is JSON. The
        progress callback gets (bytes written, total) before every read and once at the end;
        false stops the copy. A JSON or error answer longer than 8 MiB is a failed request. */
    DownloadResponse downloadToStream (const juce::URL& url, const juce::String& headerBlock,
                                       juce::FileOutputStream& output,
                                       std::function<bool (juce::int64, juce::int64)> progress,
                                       juce::String* jsonTarget);

    //==============================================================================
    /** The addresses every request uses: the process's catalogue unless one is installed. */
    const vardel::constants::WebServiceAddresses& serviceAddresses();

    /** Installs other addresses while it lives (tests point requests at a local fake). */
    class ScopedServiceAddresses
    {
    public:
        explicit ScopedServiceAddresses (const vardel::constants::DeploymentConfiguration& configuration);
        ~ScopedServiceAddresses();

    private:
        vardel::constants::WebServiceAddresses addresses;
        const vardel::constants::WebServiceAddresses* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedServiceAddresses)
    };

    /** Connection time-out of every request (10000 ms). */
    int connectionTimeoutMs();

    /** Lowers the time-out while it lives; for tests. */
    class ScopedConnectionTimeout
    {
    public:
        explicit ScopedConnectionTimeout (int timeoutMs);
        ~ScopedConnectionTimeout();

    private:
        int previous;
    };

    //==============================================================================
    /** Lets an owner stop the requests of a thread it runs: while a CancelToken is installed on
        a thread (ScopedCancelToken), that thread's streams register with it, and cancel() ends
        the one in progress and every later one at once. */
    class CancelToken
    {
    public:
        void cancel();
        bool isCancelled() const;
        /** Makes the token usable again for a later run. */
        void reset();

        /** False (and nothing attached) once cancelled. */
        bool attach (juce::WebInputStream& stream);
        void detach (juce::WebInputStream& stream);

        /** The token installed on the calling thread, or nullptr. */
        static CancelToken* current() noexcept;

    private:
        mutable std::mutex lock;
        bool cancelled = false;
        juce::WebInputStream* active = nullptr;
    };

    class ScopedCancelToken
    {
    public:
        explicit ScopedCancelToken (CancelToken& token);
        ~ScopedCancelToken();

    private:
        CancelToken* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedCancelToken)
    };

    //==============================================================================
    /** The header lines of the service, each ending in CR LF. */
    namespace headers
    {
        /** "VARDEL-CLIENT: vs-standalone" in the program, "VARDEL-CLIENT: vs-plugin" in a plug-in. */
        juce::String client();
        juce::String version();
        juce::String multipart();
        juce::String json();
        /** The form's Content-Type line followed by "Cache-Control: no-cache". */
        juce::String form();
        /** "authorization: Bearer " + token. */
        juce::String bearer (const juce::String& accessToken);
        /** "Authorization: Bearer " + token. */
        juce::String capitalBearer (const juce::String& accessToken);
    }
}
