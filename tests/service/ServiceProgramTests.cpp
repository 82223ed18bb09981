/*
 * Runs the real service program as a child process and checks how it starts, ends, survives a kill
 * and deploys itself. The tests learn the port from the origin the program prints, or from the
 * deployment file, then talk to it over HTTP. ServiceProgram gives each test its own content and
 * data folders; DeployMode adds private configuration and data homes. State that must last is
 * checked after the process has ended, in its files or through a restarted service.
 */
#include "ServiceTestSupport.h"

#include "service/Database.h"

#include <chrono>
#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vardel::service::test
{
namespace
{
    const std::string program = VARDEL_SERVICE_PROGRAM;

    int portOf (const std::string& origin)
    {
        const auto colon = origin.rfind (':');
        return colon == std::string::npos ? 0 : std::atoi (origin.c_str() + colon + 1);
    }

    httplib::Client clientOf (int port)
    {
        httplib::Client client ("127.0.0.1", port);
        client.set_connection_timeout (2);
        client.set_read_timeout (30);
        return client;
    }

    bool answers (int port)
    {
        const auto reply = clientOf (port).Get ("/service/health");
        return reply && reply->status == 200;
    }

    // Binding to port 0 makes the system pick a free one, and getsockname tells which. The socket
    // is closed before returning so that the service can bind the port itself.
    int freePort()
    {
        const auto socket = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length);
        ::close (socket);
        return ntohs (address.sin_port);
    }
}

class ServiceProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content = folder.path / "content";
        data = folder.path / "data";
        ContentFixture::write (content);
    }

    // Port 0 lets the service choose, so tests don't collide. The data folder is the same on each
    // call, which is what makes two services compete and lets a restarted one find its earlier
    // data.
    std::vector<std::string> serveCommand() const
    {
        return { program, "--content", content.string(), "--port", "0", "--data", data.string() };
    }

    TemporaryFolder folder;
    std::filesystem::path content, data;
};

TEST_F (ServiceProgram, OnlyOneServesWhenTwoOfTheSameUserStartAtOnce)
{
    // Both get the same data folder, and either may win, so the test first finds out which one
    // ended.
    ChildProcess first (serveCommand()), second (serveCommand());

    ChildProcess* ended = nullptr;
    ChildProcess* serving = nullptr;
    // Polls for about ten seconds: 1000 rounds with 10 ms between them.
    for (int attempt = 0; attempt < 1000 && ended == nullptr; ++attempt)
    {
        for (auto [one, other] : { std::pair { &first, &second }, std::pair { &second, &first } })
        {
            // wait (0) returns -1 while the process runs. The null check stops the second pair
            // from swapping the roles if both have ended.
            if (ended == nullptr && one->wait (0) != -1)
            {
                ended = one;
                serving = other;
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ASSERT_NE (ended, nullptr) << "neither stepped aside";
    // The exit status was stored by the earlier wait, so asking again is fine. Stepping aside
    // counts as success, not as an error.
    EXPECT_EQ (ended->wait(), 0);
    EXPECT_NE (ended->readError().find ("Vardel Studio Service is already running"), std::string::npos);

    const auto origin = serving->readLine();
    ASSERT_EQ (origin.rfind ("http://127.0.0.1:", 0), 0u) << origin << serving->readError();
    EXPECT_TRUE (answers (portOf (origin)));
    EXPECT_EQ (serving->wait (300), -1) << "still serving";
    EXPECT_TRUE (std::filesystem::exists (data / "service.pid"));

    serving->signal (SIGTERM);
    EXPECT_EQ (serving->wait(), 0);
    // The pid file exists while the service runs, and an orderly end removes it.
    EXPECT_FALSE (std::filesystem::exists (data / "service.pid"));
}

TEST_F (ServiceProgram, EndsByItselfAfterItsIdleTime)
{
    auto command = serveCommand();
    // 0.05 minutes is three seconds: the service must still run after one second and end by itself
    // within the ten that follow.
    command.insert (command.end(), { "--idle-minutes", "0.05" });
    ChildProcess service (command);
    // Waiting for the origin line makes the timing below begin with a service that has started.
    ASSERT_FALSE (service.readLine().empty());
    EXPECT_EQ (service.wait (1000), -1);
    EXPECT_EQ (service.wait (10000), 0);
}

TEST_F (ServiceProgram, AKillDuringWritesLosesNothingCommitted)
{
    // Held by pointer so that the killed process can be released before its database is opened
    // here.
    auto service = std::make_unique<ChildProcess> (serveCommand());
    const auto port = portOf (service->readLine());
    ASSERT_GT (port, 0);

    const auto signedIn = clientOf (port).Post ("/api/v1/token/", httplib::Params { { "username", "ann@example.com" }, { "password", "correct horse" } });
    ASSERT_TRUE (signedIn && signedIn->status == 200);
    const auto tokens = parseJson (signedIn->body);
    const auto rotated = clientOf (port).Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", tokens["refresh"].get<std::string>() } });
    ASSERT_TRUE (rotated && rotated->status == 200);
    // The refresh token from the rotation, not the one from sign-in, has to work after the
    // restart.
    const auto keptRefresh = parseJson (rotated->body)["refresh"].get<std::string>();

    // Profile writes, one after another, until the service is killed under them.
    std::atomic<int> acknowledged { -1 }, sent { -1 }, writes { 0 };
    std::thread writer ([&]
    {
        auto client = clientOf (port);
        const auto path = "/api/v1/user/" + std::to_string (tokens["user"]["id"].get<int>()) + "/userprofile/";
        for (int i = 0;; ++i)
        {
            // Alternating 0 and 1 makes each write change the stored value.
            const auto value = i % 2;
            sent = value;
            const auto reply = client.Post (path, bearer (parseJson (rotated->body)["access"]),
                                            value == 1 ? R"({"accept_marketing": true})" : R"({"accept_marketing": false})", "application/json");
            // This is how the thread ends: once the service is killed, the next request gets no
            // reply.
            if (! reply || reply->status != 201)
                return;
            acknowledged = value;
            ++writes;
        }
    });

    // Twenty acknowledged writes first, so that the kill lands in a steady stream of them.
    while (writes < 20)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    service->signal (SIGKILL);
    // Joined before the values are read below, so neither can change any more.
    writer.join();
    EXPECT_EQ (service->wait(), 128 + SIGKILL);
    service.reset();

    {
        Database database (data / "service.sqlite3");
        database.read ([&]
        {
            auto check = database.prepare ("PRAGMA integrity_check");
            // ASSERT_TRUE returns from the lambda alone; the test itself goes on to the restart.
            ASSERT_TRUE (check.step());
            EXPECT_EQ (check.text (0), "ok");

            auto accounts = database.prepare ("SELECT count (*) FROM accounts WHERE email = 'ann@example.com'");
            ASSERT_TRUE (accounts.step());
            EXPECT_EQ (accounts.integer (0), 1);

            // The last acknowledged value, or the one whose commit came just before the kill.
            auto profile = database.prepare ("SELECT accept_marketing FROM profiles");
            ASSERT_TRUE (profile.step());
            const auto stored = (int) profile.integer (0);
            EXPECT_TRUE (stored == acknowledged || stored == sent) << stored;
        });
    }

    ChildProcess restarted (serveCommand());
    const auto newPort = portOf (restarted.readLine());
    ASSERT_GT (newPort, 0);
    EXPECT_EQ (clientOf (newPort).Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", keptRefresh } })->status, 200);
    const auto again = clientOf (newPort).Post ("/api/v1/token/", httplib::Params { { "username", "ann@example.com" }, { "password", "correct horse" } });
    ASSERT_TRUE (again && again->status == 200);
    // The same id shows that signing in again found the old account instead of creating a new one.
    EXPECT_EQ (parseJson (again->body)["user"]["id"], tokens["user"]["id"]);
    restarted.signal (SIGTERM);
    EXPECT_EQ (restarted.wait(), 0);
}

//==============================================================================
/** The run command's set-up, in a home of its own. */
class DeployMode : public ServiceProgram
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because it writes the content folder that the deploy
        // command names.
        ServiceProgram::SetUp();
        deploymentFile = folder.path / "config" / "Vardel" / "Vardel Studio" / "deployment.conf";
        serviceData = folder.path / "share" / "Vardel" / "Vardel Studio" / "Service";
    }

    void TearDown() override
    {
        // The started service ends here, not at its idle time.
        const auto pid = std::atoi (readFile (serviceData / "service.pid").c_str());
        // Without a pid file the text is empty and pid is 0. The check matters, as kill with 0
        // would signal the test's own process group.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            // The service was started by the deploy run and isn't a child of the test, so waitpid
            // can't be used. Signal 0 sends nothing and just asks whether the process exists, for
            // up to about five seconds. The folder is deleted after this.
            for (int attempt = 0; attempt < 500 && ::kill (pid, 0) == 0; ++attempt)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    /** Exit status and standard output of a deploy run. */
    std::pair<int, std::string> deploy (std::vector<std::string> extra = {})
    {
        std::vector<std::string> command { program, "--deploy", "--content", content.string(), "--idle-minutes", "2" };
        command.insert (command.end(), extra.begin(), extra.end());
        // An empty value removes the variable from the child's environment. A VARDEL_STUDIO_ROOT
        // set on the machine would otherwise win over the two XDG folders.
        ChildProcess run (command, { { "XDG_CONFIG_HOME", (folder.path / "config").string() },
                                     { "XDG_DATA_HOME", (folder.path / "share").string() },
                                     { "HOME", (folder.path / "home").string() },
                                     { "VARDEL_STUDIO_ROOT", "" } });
        const auto status = run.wait (30000);
        // The text is the first line of standard output followed by what is on standard error, so
        // a test can search both. The status is -1 if the run hasn't ended after 30 seconds.
        return { status, run.readLine (100) + run.readError() };
    }

    // The program path is expected with symbolic links resolved, the content path just made
    // absolute and tidied. Comparing the whole text also catches extra or reordered lines.
    std::string expectedFile (int port) const
    {
        return "origin=http://127.0.0.1:" + std::to_string (port) + "\nprogram=" + std::filesystem::canonical (program).string()
             + "\ncontent=" + std::filesystem::absolute (content).lexically_normal().string() + "\n";
    }

    std::filesystem::path deploymentFile, serviceData;
};

TEST_F (DeployMode, WritesThePrivateFileAndStartsTheService)
{
    const auto [status, output] = deploy();
    ASSERT_EQ (status, 0) << output;

    const auto text = readFile (deploymentFile);
    // The origin is the first line, so the port is read from there.
    const auto port = portOf (text.substr (0, text.find ('\n')));
    EXPECT_GE (port, 47815);
    EXPECT_LE (port, 47834);
    EXPECT_EQ (text, expectedFile (port));
    EXPECT_EQ (modeOf (deploymentFile), 0600u);
    // The deploy run has already ended, so this answer comes from a service that outlives it.
    EXPECT_TRUE (answers (port));
    EXPECT_EQ (modeOf (serviceData), 0700u);

    // A second run with the service up must succeed and keep both port and file.
    const auto [secondStatus, secondOutput] = deploy();
    EXPECT_EQ (secondStatus, 0) << secondOutput;
    EXPECT_EQ (readFile (deploymentFile), expectedFile (port));
}

TEST_F (DeployMode, KeepsThePortOfAnEarlierDeployment)
{
    const auto port = freePort();
    // The program line marks the file as this service's own, so its port is kept while the old
    // program and content paths are replaced.
    writeFile (deploymentFile, "origin=http://127.0.0.1:" + std::to_string (port) + "\nprogram=/old/place/Vardel Studio Service\ncontent=/old\n");
    // Readable by others at first, so the 0600 below shows that deploying tightens the mode.
    std::filesystem::permissions (deploymentFile, std::filesystem::perms (0644));

    const auto [status, output] = deploy();
    ASSERT_EQ (status, 0) << output;
    EXPECT_EQ (readFile (deploymentFile), expectedFile (port));
    EXPECT_EQ (modeOf (deploymentFile), 0600u);
    EXPECT_TRUE (answers (port));
}

TEST_F (DeployMode, LeavesTheFileOfAnotherServiceAlone)
{
    // The first has a remote origin, the second no program line, the third a host name other than
    // 127.0.0.1. Each is enough to make the file foreign, and deploying then still exits with 0.
    for (const auto* foreign : { "origin=https://studio.example.com\n",
                                 "origin=http://127.0.0.1:47815\ncontent=/somewhere\n",
                                 "origin=http://localhost:8000\nprogram=/usr/bin/other\n" })
    {
        writeFile (deploymentFile, foreign);
        const auto [status, output] = deploy();
        EXPECT_EQ (status, 0) << foreign;
        EXPECT_NE (output.find ("another service"), std::string::npos) << output;
        EXPECT_EQ (readFile (deploymentFile), foreign);
        EXPECT_FALSE (std::filesystem::exists (serviceData / "service.pid")) << "nothing started for " << foreign;
    }
}
}
