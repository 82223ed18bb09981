#pragma once

#include "service/Clock.h"
#include "service/Service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vardel::service::test
{
    /** A folder of its own under the temporary folder, removed with everything in it. */
    struct TemporaryFolder
    {
        TemporaryFolder();
        ~TemporaryFolder();
        std::filesystem::path path;
    };

    void writeFile (const std::filesystem::path& file, const std::string& contents);
    std::string readFile (const std::filesystem::path& file);
    /** Mode bits of the file (0777 part). */
    unsigned modeOf (const std::filesystem::path& file);

    /** The content folder the build makes, small: "forest" (archive and thumbnail), "city"
        (archive, no thumbnail) and "factory" (shipped by the program: neither), each with a
        preset catalogue that shares the "ambience" category; three sounds. */
    struct ContentFixture
    {
        static void write (const std::filesystem::path& folder, int presetsPerPackage = 2);
        /** Bytes of a package's archive (distinct per slug, large enough to ask for ranges). */
        static std::string archiveBytes (const std::string& slug);
        static std::string soundBytes (int id, bool master);
    };

    /** The service's clock, moved by hand. */
    struct ManualClock
    {
        std::shared_ptr<std::atomic<std::int64_t>> seconds = std::make_shared<std::atomic<std::int64_t>> (1'800'000'000);
        Clock clock() const { return [s = seconds] { return s->load(); }; }
        void advance (std::int64_t by) { *seconds += by; }
    };

    /** A service in this process on a free port of 127.0.0.1. */
    class RunningService
    {
    public:
        explicit RunningService (ServiceOptions options);
        ~RunningService();

        httplib::Client client() const;
        Service& get() { return service; }

    private:
        Service service;
        std::thread thread;
    };

    /** A started program, its output on pipes. */
    class ChildProcess
    {
    public:
        ChildProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});
        ~ChildProcess();

        /** Exit status, or 128 + signal; -1 when it has not ended within the time. */
        int wait (int timeoutMs = 20000);
        /** The next line of standard output, empty when none came within the time. */
        std::string readLine (int timeoutMs = 20000);
        std::string readError();
        void signal (int number) const;
        pid_t getPid() const noexcept { return pid; }

    private:
        pid_t pid = -1;
        int out = -1, error = -1;
        int status = -1;
        std::string pending;
    };

    /** A service in a temporary folder with the content fixture, its clock by hand, and a link
        opener that writes each link it is given to a file. */
    class ServiceTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        httplib::Client client() const { return service->client(); }

        /** The answer of a password sign-in, which must succeed. */
        nlohmann::json signIn (const std::string& email = "ann@example.com", const std::string& password = "correct horse");
        std::string accessToken() { return signIn()["access"].get<std::string>(); }

        /** The links given to the opener, once there are at least that many (or after 2 s). */
        std::vector<std::string> openedLinks (std::size_t expected = 1) const;
        std::string logText() const;
        /** The value of the first column of the first row of a query of the service's database. */
        std::string queryText (const std::string& sql);

        TemporaryFolder folder;
        ManualClock clock;
        std::filesystem::path content, data, openedFile;
        std::unique_ptr<RunningService> service;
    };

    nlohmann::json parseJson (const std::string& text);

    inline httplib::Headers bearer (const std::string& token) { return { { "Authorization", "Bearer " + token } }; }
}
