/*
 * Plays a gRPC scripting service inside the test process, with answers chosen by command number. A
 * generic callback service creates a reactor for each call; the reactor reads one request, records
 * it, takes an answer and sends it at once or from a delay thread. Test threads and gRPC threads
 * share the scripted answers and the call log under one mutex. Stopping releases the delayed
 * answers before the server shuts down, and the destructor does the same if the test has not.
 */
#include "support/hostsend/FakePtslServer.h"

#include "src/recorder/hostsend/ptsl.pb.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vardel::test
{
using Answer = FakePtslServer::Answer;

Answer Answer::withBody (std::string json)
{
    Answer a;
    a.text = std::move (json);
    return a;
}

Answer Answer::failedTask (std::string type, std::string message)
{
    Answer a;
    a.kind = Kind::failed;
    a.errorType = std::move (type);
    a.errorMessage = std::move (message);
    return a;
}

Answer Answer::status (int code, std::string message)
{
    Answer a;
    a.kind = Kind::grpcStatus;
    a.grpcCode = code;
    a.text = std::move (message);
    return a;
}

Answer Answer::rawBytes (std::string bytes)
{
    Answer a;
    a.kind = Kind::raw;
    a.text = std::move (bytes);
    return a;
}

// The kind stays completed and the body empty, so the given status in the header is all that marks
// the outcome.
Answer Answer::taskStatusOnly (int statusValue)
{
    Answer a;
    a.taskStatus = statusValue;
    return a;
}

// Works on a copy, so it can be chained onto a factory: Answer::withBody ("{}").after (200) is the
// same answer sent 200 ms later.
Answer Answer::after (int milliseconds) const
{
    auto a = *this;
    a.delayMs = milliseconds;
    return a;
}

namespace
{
    std::string toString (const grpc::ByteBuffer& buffer)
    {
        std::vector<grpc::Slice> slices;
        std::string bytes;
        if (buffer.Dump (&slices).ok())
            for (const auto& slice : slices)
                bytes.append (reinterpret_cast<const char*> (slice.begin()), slice.size());
        return bytes;
    }

    // Raw answers skip the protobuf message altogether, which lets a test send bytes that do not
    // parse. A failed answer puts its type and message into a JSON "errors" array in the error
    // field, leaving the body unset. The task id follows the command, so command 5 gives "task-5".
    std::string responseBytes (const Answer& answer, int command)
    {
        if (answer.kind == Answer::Kind::raw)
            return answer.text;

        ptsl::Response response;
        response.mutable_header()->set_task_id ("task-" + std::to_string (command));
        response.mutable_header()->set_command (command);

        if (answer.kind == Answer::Kind::failed)
        {
            response.mutable_header()->set_status (4);
            const nlohmann::json error { { "errors", nlohmann::json::array ({ { { "command_error_type", answer.errorType },
                                                                                 { "command_error_message", answer.errorMessage } } }) } };
            response.set_response_error_json (error.dump());
        }
        else
        {
            response.mutable_header()->set_status (answer.taskStatus);
            response.set_response_body_json (answer.text);
        }

        std::string bytes;
        response.SerializeToString (&bytes);
        return bytes;
    }
}

struct FakePtslServer::Impl : grpc::CallbackGenericService
{
    class Reactor;

    grpc::ServerGenericBidiReactor* CreateReactor (grpc::GenericCallbackServerContext* context) override;

    // One-time answers are used up in the order they were queued, before the standing one. With A
    // queued once and B standing, three calls get A, B, B; a command with neither gets "{}". The
    // lookup can insert an empty queue, so it too needs the lock.
    Answer take (int command)
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& once = onceAnswers[command];

        if (! once.empty())
        {
            auto a = once.front();
            once.pop_front();
            return a;
        }

        const auto standing = answers.find (command);
        return standing != answers.end() ? standing->second : Answer::withBody ("{}");
    }

    // A thread per delayed answer keeps gRPC's callback threads free during the wait. The
    // predicate ignores spurious wake-ups and ends the wait early once stopping is set, so the
    // answer is still sent, just sooner. The inner scope releases the lock before responding.
    void later (int delayMs, std::function<void()> respond)
    {
        const std::lock_guard<std::mutex> guard (lock);
        delayed.emplace_back ([this, delayMs, respond = std::move (respond)]
        {
            {
                std::unique_lock<std::mutex> wait (lock);
                stopped.wait_for (wait, std::chrono::milliseconds (delayMs), [this] { return stopping; });
            }
            respond();
        });
    }

    // Guards the stopping flag, the answers, the recorded calls and the list of delay threads.
    mutable std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<int, Answer> answers;
    std::map<int, std::deque<Answer>> onceAnswers;
    std::vector<Call> calls;
    std::vector<std::thread> delayed;
    std::unique_ptr<grpc::Server> server;
};

class FakePtslServer::Impl::Reactor final : public grpc::ServerGenericBidiReactor
{
public:
    Reactor (Impl& ownerToUse, grpc::GenericCallbackServerContext* contextToUse)
        : owner (ownerToUse), context (contextToUse)
    {
        // The read completes later in OnReadDone, so its buffer is a member that lives as long as
        // the reactor.
        StartRead (&request);
    }

    void OnReadDone (bool ok) override
    {
        if (! ok)
        {
            Finish (grpc::Status (grpc::StatusCode::INVALID_ARGUMENT, "no request"));
            return;
        }

        // The call is recorded before it is answered, so a test that has its reply will find the
        // call in getCalls.
        const auto call = record();
        const auto answer = owner.take (call.command);

        // Capturing this is valid because gRPC does not call OnDone, which deletes the reactor,
        // until the call has been finished, and respond is what finishes it.
        if (answer.delayMs > 0)
            owner.later (answer.delayMs, [this, answer, command = call.command] { respond (answer, command); });
        else
            respond (answer, call.command);
    }

    void OnWriteDone (bool) override {}
    // OnDone is the last callback for a call, so the reactor, created with new in CreateReactor,
    // frees itself here.
    void OnDone() override { delete this; }

private:
    Call record()
    {
        Call call;
        call.path = context->method();
        const auto authority = context->ExperimentalGetAuthority();
        call.authority.assign (authority.data(), authority.size());

        ptsl::Request parsed;
        // A request that does not parse is still recorded with its path and authority, under
        // command 0, and is answered as that command.
        if (parsed.ParseFromString (toString (request)))
        {
            call.command = parsed.header().command();
            call.sessionId = parsed.header().session_id();
            call.version = parsed.header().version();
            call.versionMinor = parsed.header().version_minor();
            call.hasBody = ! parsed.request_body_json().empty();
            call.bodyText = parsed.request_body_json();

            if (call.hasBody)
            {
                try
                {
                    // If parsing throws, the assignment does not happen: the body stays null and
                    // the valid flag false, while bodyText keeps what was sent.
                    call.body = nlohmann::json::parse (call.bodyText);
                    call.bodyIsValidJson = true;
                }
                catch (const nlohmann::json::exception&) {}
            }
        }

        const std::lock_guard<std::mutex> guard (owner.lock);
        owner.calls.push_back (call);
        return call;
    }

    void respond (const Answer& answer, int command)
    {
        // A gRPC status ends the call without any response message, unlike a failed task, which
        // arrives as a normal message under an OK status.
        if (answer.kind == Answer::Kind::grpcStatus)
        {
            Finish (grpc::Status ((grpc::StatusCode) answer.grpcCode, answer.text));
            return;
        }

        const auto bytes = responseBytes (answer, command);
        grpc::Slice slice (bytes);
        // The write outlives this method, so the buffer must be the member rather than a local.
        response = grpc::ByteBuffer (&slice, 1);
        StartWriteAndFinish (&response, grpc::WriteOptions(), grpc::Status::OK);
    }

    Impl& owner;
    grpc::GenericCallbackServerContext* context;
    grpc::ByteBuffer request;
    grpc::ByteBuffer response;
};

grpc::ServerGenericBidiReactor* FakePtslServer::Impl::CreateReactor (grpc::GenericCallbackServerContext* context)
{
    return new Reactor (*this, context);
}

FakePtslServer::FakePtslServer()
    : impl (std::make_unique<Impl>())
{
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free port, which BuildAndStart stores in port, so several
    // servers can run side by side.
    builder.AddListeningPort ("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterCallbackGenericService (impl.get());
    impl->server = builder.BuildAndStart();
}

FakePtslServer::~FakePtslServer()
{
    stop();
}

void FakePtslServer::answer (int command, Answer a)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->answers[command] = std::move (a);
}

void FakePtslServer::answerOnce (int command, Answer a)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->onceAnswers[command].push_back (std::move (a));
}

std::vector<FakePtslServer::Call> FakePtslServer::getCalls() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->calls;
}

std::vector<int> FakePtslServer::getCommands() const
{
    std::vector<int> commands;
    for (const auto& call : getCalls())
        commands.push_back (call.command);
    return commands;
}

void FakePtslServer::stop()
{
    // A null server means it was stopped before, which makes a repeated call harmless, including
    // the one from the destructor.
    if (impl->server == nullptr)
        return;

    // The threads are moved out under the lock but joined outside it, because each needs that lock
    // to wake up. Joining while holding it would deadlock.
    std::vector<std::thread> waiting;
    {
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->stopping = true;
        waiting.swap (impl->delayed);
    }
    impl->stopped.notify_all();

    for (auto& thread : waiting)
        thread.join();

    // This comes after the joins, so the delayed answers have been issued by now. Calls still open
    // after two seconds are cancelled, and Wait returns once the server has finished with them.
    impl->server->Shutdown (std::chrono::system_clock::now() + std::chrono::seconds (2));
    impl->server->Wait();
    impl->server.reset();
}
}
