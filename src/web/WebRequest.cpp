/*
 * Performs blocking HTTP exchanges over juce::WebInputStream. Requests kept in memory and
 * downloads to a file both go through OpenStream, which connects in its constructor with the
 * current time-out and the calling thread's cancel token. A status other than 200 still yields a
 * response, a failed connection or a broken in-memory body throws, and a broken file copy is
 * reported by complete being false. The time-out and the installed addresses are shared by the
 * whole process, while the cancel token belongs to one thread; scoped objects replace them and put
 * the former value back, so nested ones must end in reverse order.
 */
#include "web/WebRequest.h"

#include "core/BoundedRead.h"
#include "core/LoginTrace.h"
#include "platform/LocalService.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstring>
#include <optional>

namespace vsweb
{
namespace
{
    constexpr int defaultConnectionTimeoutMs = 10000;
    constexpr int maxRedirects = 5;
    constexpr int downloadBufferSize = 65536;

    std::atomic<int> timeoutMs { defaultConnectionTimeoutMs };
    std::atomic<const vardel::constants::WebServiceAddresses*> installedAddresses { nullptr };
    thread_local CancelToken* threadCancelToken = nullptr;

    /** Opens a stream as juce::URL::createInputStream would, registered with the thread's
        cancel token so that its owner can end it. */
    class OpenStream
    {
    public:
        OpenStream (const juce::URL& url, const juce::String& method, const juce::String& headerBlock)
            : stream (url, false), token (CancelToken::current())
        {
            if (headerBlock.isNotEmpty())
                stream.withExtraHeaders (headerBlock);

            stream.withConnectionTimeout (connectionTimeoutMs())
                  .withCustomRequestCommand (method)
                  .withNumRedirectsToFollow (maxRedirects);

            // Registering comes before connect() so that cancel() from another thread can also end
            // a connection attempt that is still waiting. The token keeps a bare pointer to the
            // stream and has to outlive this object.
            attached = token == nullptr || token->attach (stream);

            // A cancelled token leaves the stream unconnected: nothing is sent.
            if (attached)
            {
                vardel::platform::LocalService::ensureAnswering();
                connected = stream.connect (nullptr) && ! stream.isError();
                statusCode = stream.getStatusCode();
                responseHeaders = stream.getResponseHeaders();
            }
        }

        ~OpenStream()
        {
            // Runs before the stream member is destroyed, so the token is not left pointing at a
            // dead stream.
            if (token != nullptr && attached)
                token->detach (stream);
        }

        bool isOpen() const noexcept { return connected; }

        /** The whole remaining body; throws when the stream ended in error (a cut or cancelled
            transfer is no answer) or the body is longer than maxBytes. */
        juce::String readBody (size_t maxBytes)
        {
            const auto bytes = readBytes (maxBytes);
            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        }

        juce::MemoryBlock readBytes (size_t maxBytes)
        {
            auto bytes = vardel::bounded_read::readBytes (stream, maxBytes);
            // A broken stream is reported before the length result is looked at. Both exceptions
            // carry just the status, so a 200 whose body breaks off throws with the message "200".
            throwIfBroken();

            if (! bytes)
                throw BadWebRequestException (juce::String (statusCode));

            return std::move (*bytes);
        }

        void throwIfBroken()
        {
            if (stream.isError())
                throw BadWebRequestException (juce::String (statusCode));
        }

        juce::WebInputStream stream;
        int statusCode = 0;
        juce::StringPairArray responseHeaders;

    private:
        CancelToken* token;
        bool attached = false;
        bool connected = false;
    };

    juce::String line (const juce::String& text) { return text + "\r\n"; }
}

//==============================================================================
APIResponse::APIResponse (APIResponse&& other) noexcept
    : body (std::move (other.body)), headers (std::move (other.headers)),
      statusCode (other.statusCode), success (other.success)
{
    other.body = {};
}

APIResponse& APIResponse::operator= (APIResponse&& other) noexcept
{
    body = std::move (other.body);
    // juce::String's move assignment swaps the two texts, so without this line other would hold
    // this object's former body.
    other.body = {};
    headers = std::move (other.headers);
    statusCode = other.statusCode;
    success = other.success;
    return *this;
}

BadWebRequestException::BadWebRequestException (const juce::String& message)
    : std::runtime_error (message.toStdString())
{
}

//==============================================================================
BytesResponse sendForBytes (const Request& request)
{
    BytesResponse result;
    auto& response = result.response;
    auto url = request.url;

    if (request.body.isNotEmpty())
        url = url.withPOSTData (request.body);

    std::optional<vardel_studio::TraceSpan> span;

    if (request.spanName.isNotEmpty())
        span.emplace (request.spanName);

    const bool traced = span.has_value() && span->isActive();
    OpenStream open (url, request.method, request.headers);

    if (traced)
    {
        span->addElapsed ("headers");
        span->attributes.set ("status", open.statusCode);
    }

    if (! open.isOpen())
        throw BadWebRequestException (juce::String (open.statusCode));

    // An alsoSuccessful of 201 accepts 200 and 201. The test against 0 keeps a status of 0 from
    // matching the value that means none. Other statuses still get their body read and returned,
    // with success false.
    response.success = open.statusCode == 200 || (request.alsoSuccessful != 0 && open.statusCode == request.alsoSuccessful);
    result.bytes = open.readBytes (request.maxBodyBytes != 0 ? request.maxBodyBytes : vardel::bounded_read::defaultMaxBytes);

    if (traced)
        span->attributes.set ("bytes", (int) result.bytes.getSize());

    response.statusCode = open.statusCode;

    if (request.keepHeaders)
        response.headers.addArray (open.responseHeaders);

    return result;
}

APIResponse send (const Request& request)
{
    // Works on a copy because request is const. A limit set by the caller is kept; just a 0 is
    // replaced, by the smaller limit for text answers.
    auto bounded = request;
    if (bounded.maxBodyBytes == 0)
        bounded.maxBodyBytes = vardel::bounded_read::maxAnswerBytes;

    auto result = sendForBytes (bounded);
    result.response.body = juce::String::fromUTF8 (static_cast<const char*> (result.bytes.getData()), (int) result.bytes.getSize());
    return std::move (result.response);
}

juce::String encodeFormData (const juce::StringPairArray& fields)
{
    static const char* const unescaped = ",$_-.*!'()";
    juce::MemoryOutputStream text;

    // Goes over UTF-8 bytes, not characters: "é" becomes %C3%A9, and a space becomes %20, not "+".
    auto escape = [&text] (const juce::String& part)
    {
        for (auto* byte = part.toRawUTF8(); *byte != 0; ++byte)
        {
            // Where char is signed, a byte such as 0xC3 would be negative and come out as FFFFFFC3
            // in hex.
            const auto c = (unsigned char) *byte;

            const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

            if (letterOrDigit || (c != 0 && std::strchr (unescaped, (int) c) != nullptr))
                text.writeByte ((char) c);
            else
                text << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        }
    };

    // The fields a = "1 2" and b = "x&y" give a=1%202&b=x%26y. An "&" or "=" inside a value is
    // escaped and so can't be taken for a separator.
    for (int i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            text << "&";

        escape (fields.getAllKeys()[i]);
        text << "=";
        escape (fields.getAllValues()[i]);
    }

    return text.toString();
}

// success tells about the status alone. Callers have to check complete as well, since a copy that
// stops early still returns success true. An error answer, or JSON taken into jsonTarget, leaves
// output untouched.
DownloadResponse downloadToStream (const juce::URL& url, const juce::String& headerBlock,
                                   juce::FileOutputStream& output,
                                   std::function<bool (juce::int64, juce::int64)> progress,
                                   juce::String* jsonTarget)
{
    DownloadResponse response;
    OpenStream open (url, "GET", headerBlock);

    if (! open.isOpen())
        throw BadWebRequestException (juce::String (open.statusCode));

    response.success = open.statusCode == 200;
    response.headers.addArray (open.responseHeaders);
    response.statusCode = open.statusCode;

    if (! response.success)
    {
        response.body = open.readBody (vardel::bounded_read::maxAnswerBytes);
        return response;
    }

    // The lookup in headers ignores case, so "content-type" is found too, and the prefix test
    // accepts a value such as "application/json; charset=utf-8". With a null jsonTarget, JSON is
    // copied to output like other data.
    if (jsonTarget != nullptr && response.headers["Content-Type"].trimStart().startsWithIgnoreCase ("application/json"))
    {
        *jsonTarget = open.readBody (vardel::bounded_read::maxAnswerBytes);
        return response;
    }

    auto& stream = open.stream;
    const auto total = stream.getTotalLength();
    juce::HeapBlock<char> buffer ((size_t) downloadBufferSize);
    bool failed = false;

    while (! stream.isExhausted())
    {
        if (progress && ! progress (response.bytesWritten, total))
        {
            failed = true;
            break;
        }

        const int read = stream.read (buffer.get(), downloadBufferSize);

        if (read <= 0)
            break;

        if (! output.write (buffer.get(), (size_t) read))
        {
            failed = true;
            break;
        }

        response.bytesWritten += read;
    }

    // A transfer that broke off is no complete file, whatever was counted.
    failed = failed || stream.isError();
    // Buffered bytes may fail to reach the disk only now, so the flush has to come before
    // getStatus().
    output.flush();
    // With a total of 1000, 1000 bytes written are complete and 999 are not. WebInputStream
    // reports an unknown length as -1, and then complete stays false even if the stream ended
    // normally.
    response.complete = ! failed && output.getStatus().wasOk() && total > 0 && response.bytesWritten == total;

    // Called after a stop as well; this time the return value is ignored.
    if (progress)
        progress (response.bytesWritten, total);

    return response;
}

//==============================================================================
const vardel::constants::WebServiceAddresses& serviceAddresses()
{
    if (auto* installed = installedAddresses.load())
        return *installed;

    return vardel::constants::webServiceAddresses();
}

// addresses is declared before previous and so is built first: the pointer that exchange()
// publishes already refers to finished addresses. This object must outlive the requests that use
// them.
ScopedServiceAddresses::ScopedServiceAddresses (const vardel::constants::DeploymentConfiguration& configuration)
    : addresses (configuration), previous (installedAddresses.exchange (&addresses))
{
}

ScopedServiceAddresses::~ScopedServiceAddresses()
{
    installedAddresses.store (previous);
}

int connectionTimeoutMs()
{
    return timeoutMs.load();
}

ScopedConnectionTimeout::ScopedConnectionTimeout (int newTimeoutMs)
    : previous (timeoutMs.exchange (newTimeoutMs))
{
}

ScopedConnectionTimeout::~ScopedConnectionTimeout()
{
    timeoutMs.store (previous);
}

//==============================================================================
void CancelToken::cancel()
{
    // The lock is held during active->cancel(), so detach() has to wait and the stream can't be
    // destroyed in the middle of the call.
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;

    if (active != nullptr)
        active->cancel();
}

bool CancelToken::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

void CancelToken::reset()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = false;
}

bool CancelToken::attach (juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (cancelled)
        return false;

    active = &stream;
    return true;
}

void CancelToken::detach (juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> guard (lock);

    // A stream that was replaced by a later one must not clear the later one's registration.
    if (active == &stream)
        active = nullptr;
}

CancelToken* CancelToken::current() noexcept
{
    return threadCancelToken;
}

// Saving the token found here allows nesting: an inner scope hands the thread back to the outer
// token when it ends. It must be destroyed on the thread that created it, because the variable is
// per thread.
ScopedCancelToken::ScopedCancelToken (CancelToken& token) : previous (threadCancelToken)
{
    threadCancelToken = &token;
}

ScopedCancelToken::~ScopedCancelToken()
{
    threadCancelToken = previous;
}

//==============================================================================
namespace headers
{
    juce::String client()
    {
        // The program sets JUCE's application factory; a plug-in never does.
        return line (juce::JUCEApplicationBase::createInstance != nullptr ? "VARDEL-CLIENT: vs-standalone"
                                                                         : "VARDEL-CLIENT: vs-plugin");
    }

    // The address set is consulted at each call, so a ScopedServiceAddresses changes this line and
    // the next while it is installed.
    juce::String version()                                { return line (serviceAddresses().versionHeader); }
    juce::String multipart()                              { return line (serviceAddresses().multipartContentTypeHeader); }
    juce::String json()                                   { return line ("Content-Type: application/json"); }
    juce::String form()                                   { return line ("Content-Type: application/x-www-form-urlencoded") + line ("Cache-Control: no-cache"); }
    juce::String bearer (const juce::String& token)       { return line ("authorization: Bearer " + token); }
    juce::String capitalBearer (const juce::String& token) { return line ("Authorization: Bearer " + token); }
}
}
