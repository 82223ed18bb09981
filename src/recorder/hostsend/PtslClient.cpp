/*
 * Runs one command against the scripting service on the local machine and turns each outcome into
 * a status with a message. A command goes through sendCommand, which makes sure of a session, then
 * sendGrpcRequest, which connects, sends the encoded request and polls for the answer, and last
 * interpret, which reads the task status in the decoded reply. The session id is the state carried
 * from one call to the next; channel, queue and buffers live for a single call. Both waits are cut
 * into short slices so that the cancel flag is seen soon.
 */
#include "recorder/hostsend/PtslClient.h"
#include "core/BoundedJson.h"

#include "recorder/hostsend/PtslMessages.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>

namespace vardel
{
namespace
{
    using Clock = std::chrono::steady_clock;

    const char* const methodPath = "/ptsl.PTSL/SendGrpcRequest";
    const char* const authority = "localhost:31416";

    PtslClient::Result failure (int status, const juce::String& message)
    {
        PtslClient::Result result;
        result.status = status;
        result.message = message;
        return result;
    }

    // The reply may be spread over several slices, so they are joined in order. An invalid buffer,
    // or one that cannot be dumped, gives an empty string.
    std::string toString (const grpc::ByteBuffer& buffer)
    {
        std::vector<grpc::Slice> slices;
        std::string bytes;

        if (buffer.Valid() && buffer.Dump (&slices).ok())
            for (const auto& slice : slices)
                bytes.append (reinterpret_cast<const char*> (slice.begin()), slice.size());

        return bytes;
    }

    // Deadlines are kept on the steady clock, while the gRPC waits here take a system clock time.
    // Converting the time left just before use keeps a change of the wall clock out of the loop's
    // own deadline.
    std::chrono::system_clock::time_point inMilliseconds (Clock::duration fromNow)
    {
        return std::chrono::system_clock::now() + fromNow;
    }

    /** Ends a call that is still running and waits for its completion to arrive. */
    void abandon (grpc::ClientContext& context, grpc::CompletionQueue& queue)
    {
        // TryCancel only asks for the end of the call. The completion event still arrives, and
        // until it does gRPC may write to the caller's response and status, so Next blocks until
        // it has been taken.
        context.TryCancel();
        void* tag = nullptr;
        bool ok = false;
        queue.Next (&tag, &ok);
    }

    /** A completion queue must be shut down and emptied before it goes. */
    struct QueueDrain
    {
        // In sendGrpcRequest this stands right after the queue, so it is destroyed just before it.
        // The response and status declared later are gone by then, which is why a running call is
        // abandoned before returning rather than left to this drain.
        grpc::CompletionQueue& queue;

        ~QueueDrain()
        {
            queue.Shutdown();
            void* tag = nullptr;
            bool ok = false;
            while (queue.Next (&tag, &ok)) {}
        }
    };

    // A gRPC call that went well can still carry a failed command, so the task status inside the
    // reply decides. Completed and failed are handled; a status such as 2 becomes a protocolError
    // that names the number.
    PtslClient::Result interpret (const std::string& answer)
    {
        const auto response = decodePtslResponse (answer.data(), answer.size());

        if (! response.valid)
            return failure (PtslClient::protocolError, "Malformed PTSL response");

        if (response.taskStatus == ptslTaskCompleted)
        {
            PtslClient::Result result;
            result.status = PtslClient::ok;
            const auto text = response.bodyJson.trim();

            // A completed command may have no body; the result is then ok with a void body. Text
            // that is there must parse, or the whole answer counts as malformed.
            if (text.isNotEmpty())
            {
                if (parseBoundedJson (text, result.body).failed())
                    return failure (PtslClient::protocolError, "Malformed PTSL response");
            }

            return result;
        }

        if (response.taskStatus == ptslTaskFailed)
        {
            const auto error = parsePtslError (response.errorJson);
            PtslClient::Result result;
            result.errorType = error.type;
            result.message = error.message;
            // An unsupported command gets a status of its own, so that a caller can tell it from a
            // command that was known but failed.
            result.status = error.type == "PT_UnsupportedCommand" ? PtslClient::unsupportedCommand : PtslClient::commandFailed;
            return result;
        }

        return failure (PtslClient::protocolError, "Unexpected task status " + juce::String (response.taskStatus));
    }
}

PtslClient::PtslClient (int portToUse, int connectTimeout)
    : port (portToUse), connectTimeoutMs (connectTimeout)
{
}

PtslClient::~PtslClient() = default;

PtslClient::Result PtslClient::sendCommand (int commandId, const juce::var& body, int timeoutMs)
{
    const auto bodyJson = toJsonLine (body);

    if (sessionId.isEmpty())
    {
        auto registration = registerConnection();

        if (registration.status != ok)
            return registration;
    }

    auto result = sendGrpcRequest (commandId, bodyJson, timeoutMs);

    // A lost session is recognised by the service's message naming RegisterConnection, as there is
    // no status for it here. The command is repeated once without a loop, so a second refusal goes
    // back to the caller.
    if (result.status == commandFailed && result.message.contains ("RegisterConnection"))
    {
        // Cleared first so that the new registration goes out without the old id. If it fails, the
        // id stays empty and the next command registers again.
        sessionId.clear();
        auto registration = registerConnection();

        if (registration.status != ok)
            return registration;

        result = sendGrpcRequest (commandId, bodyJson, timeoutMs);
    }

    return result;
}

PtslClient::Result PtslClient::registerConnection()
{
    auto* names = new juce::DynamicObject();
    names->setProperty ("company_name", "Vardel");
    names->setProperty ("application_name", "Vardel Studio");

    auto result = sendGrpcRequest (ptslCommands::registerConnection.id, toJsonLine (juce::var (names)),
                                   ptslCommands::registerConnection.timeoutMs);

    if (result.status != ok)
        return result;

    // A reply without the property gives a void value and so an empty text. The id is stored only
    // once it is known not to be empty, because an empty one means that there is no session.
    const auto id = result.body.getProperty ("session_id", {});
    const auto text = id.isVoid() ? juce::String() : id.toString();

    if (text.isEmpty())
        return failure (protocolError, "RegisterConnection returned no session_id");

    sessionId = text;
    return result;
}

PtslClient::Result PtslClient::sendGrpcRequest (int commandId, const juce::String& bodyJson, int timeoutMs)
{
    if (isCancelled())
        return failure (cancelled, "Cancelled");

    // A channel of its own per call, with its own connection.
    grpc::ChannelArguments arguments;
    // Without the local pool, gRPC could share a connection between channels that have the same
    // target and arguments. Retries are off so that gRPC does not resend a command by itself.
    arguments.SetInt (GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetInt (GRPC_ARG_ENABLE_RETRIES, 0);
    const auto channel = grpc::CreateCustomChannel ("127.0.0.1:" + std::to_string (port),
                                                    grpc::InsecureChannelCredentials(), arguments);

    // Connects in slices, so that a cancel does not wait for the whole connect time-out.
    const auto connectDeadline = Clock::now() + std::chrono::milliseconds (connectTimeoutMs);

    for (;;)
    {
        if (isCancelled())
            return failure (cancelled, "Cancelled");

        const auto now = Clock::now();

        if (now >= connectDeadline)
            return failure (unreachable, "Nothing listening on the PTSL port");

        // The last slice is cut to the time left: a connect time-out of 250 ms waits 100, 100 and
        // 50 ms, then ends as unreachable.
        const auto slice = std::min<Clock::duration> (connectDeadline - now, std::chrono::milliseconds (pollSliceMs));

        if (channel->WaitForConnected (inMilliseconds (slice)))
            break;
    }

    const auto requestBytes = encodePtslRequest (commandId, sessionId, bodyJson);
    grpc::Slice slice (requestBytes);
    grpc::ByteBuffer request (&slice, 1);

    grpc::ClientContext context;
    // The authority sent with the call is fixed and does not follow the address or port that the
    // channel connects to.
    context.set_authority (authority);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds (timeoutMs);
    context.set_deadline (inMilliseconds (deadline - start));

    grpc::CompletionQueue queue;
    const QueueDrain drain { queue };
    grpc::GenericStub stub (channel);
    auto call = stub.PrepareUnaryCall (&context, methodPath, request, &queue);
    call->StartCall();

    grpc::ByteBuffer response;
    grpc::Status status;
    // Only the address of this variable matters: it marks the Finish event in the queue.
    int finishedTag = 1;
    call->Finish (&response, &status, &finishedTag);

    const auto timedOutResult = failure (timedOut, "No reply from Pro Tools within " + juce::String (timeoutMs) + " ms");

    for (;;)
    {
        if (isCancelled())
        {
            abandon (context, queue);
            return failure (cancelled, "Cancelled");
        }

        const auto now = Clock::now();

        // The context holds the same deadline, so either this check or gRPC may notice it first.
        // Both ways return the same timedOut result.
        if (now >= deadline)
        {
            abandon (context, queue);
            return timedOutResult;
        }

        const auto slice = std::min<Clock::duration> (deadline - now, std::chrono::milliseconds (pollSliceMs));
        void* tag = nullptr;
        bool eventOk = false;
        const auto next = queue.AsyncNext (&tag, &eventOk, inMilliseconds (slice));

        // When a slice passes without an event, neither test here applies and the loop goes round
        // to check the cancel flag and the deadline again.
        if (next == grpc::CompletionQueue::GOT_EVENT && tag == &finishedTag)
            break;

        if (next == grpc::CompletionQueue::SHUTDOWN)
            return failure (protocolError, "Connection ended before the reply did");
    }

    if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
        return timedOutResult;

    if (! status.ok())
    {
        auto message = "gRPC status " + juce::String ((int) status.error_code());

        if (! status.error_message().empty())
            message << ": " << juce::String::fromUTF8 (status.error_message().data(), (int) status.error_message().size());

        return failure (protocolError, message);
    }

    return interpret (toString (response));
}
}
