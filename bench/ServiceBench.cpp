// The local web service over real loopback connections (one a request): the p50 and p99 latency of a password
// sign-in and of the preset catalogue of 5,000 presets, beside a bare cpp-httplib server's hello
// route in the same run.

#include "service/Service.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

namespace
{
    // Together these give 5,000 presets. With ten categories and a preset's category taken as i %
    // 10, each category of a package holds 100 of them.
    constexpr int packageCount = 5, presetsPerPackage = 1000;

    void writeFile (const std::filesystem::path& file, const std::string& text)
    {
        // An output stream does not create missing folders, so the parents come first. The stream
        // on the next line is a temporary that closes at the end of its statement, so the text has
        // left its buffer when the function returns.
        std::filesystem::create_directories (file.parent_path());
        std::ofstream (file, std::ios::binary) << text;
    }

    /** Five packages of 1,000 presets each, in ten categories. */
    std::filesystem::path makeContent (const std::filesystem::path& folder)
    {
        auto list = nlohmann::json::array();
        for (int p = 0; p < packageCount; ++p)
        {
            const auto slug = "package-" + std::to_string (p);
            list.push_back ({ { "name", slug }, { "slug", slug }, { "archive", "" }, { "thumbnail", "" } });

            auto categories = nlohmann::json::array();
            auto presets = nlohmann::json::object();
            for (int c = 0; c < 10; ++c)
            {
                const auto id = "category-" + std::to_string (c);
                // Each entry is an object with the category id as its single key, and the same id
                // is the key of that category's list in presets. A preset's "category-N" text must
                // match one of these ids.
                categories.push_back ({ { id, { { "name", id }, { "description", "Sounds of " + id }, { "thumbnailUrl", "" } } } });
                presets[id] = nlohmann::json::array();
            }
            for (int i = 0; i < presetsPerPackage; ++i)
                presets["category-" + std::to_string (i % 10)].push_back (
                    { { "name", slug + " preset " + std::to_string (i) }, { "label", "Preset " + std::to_string (i) }, { "subcategory", "Pads" },
                      { "engine", "granular" }, { "package", slug }, { "sampleUrl", "" }, { "description", "granular: calm, wide, slow" },
                      { "thumbnailUrl", "" }, { "tags", { "calm", "wide", "slow" } } });

            // The package's file is named after its slug, which is also what packages.json lists.
            // The two have to agree for a package to be found by its slug.
            writeFile (folder / "presets" / (slug + ".json"), nlohmann::json { { "version", "2" }, { "categories", categories }, { "presets", presets } }.dump (1));
        }
        writeFile (folder / "packages.json", list.dump());
        return folder;
    }

    // Owns both servers, their threads and the temporary folder for as long as the process
    // benchmarks. The members depend on their order: root is set before service, whose initialiser
    // writes content below it.
    struct Fixture
    {
        // The content is written while the service's argument is evaluated, so it is on disk
        // before the service is constructed. The process id in the folder's name keeps two
        // simultaneous runs apart.
        Fixture()
            : root (std::filesystem::temp_directory_path() / ("vardel-service-bench-" + std::to_string (::getpid()))),
              service ({ makeContent (root / "content"), root / "data" })
        {
            // Binding happens here, before the thread starts, so that getPort can be asked from
            // this thread at once. The bare server follows the same order: bind, then listen on
            // its own thread.
            service.bind (0);
            thread = std::thread ([this] { service.run(); });
            bare.Get ("/hello", [] (const httplib::Request&, httplib::Response& response) { response.set_content ("hello", "text/plain"); });
            barePort = bare.bind_to_any_port ("127.0.0.1");
            bareThread = std::thread ([this] { bare.listen_after_bind(); });
            // Both servers start on other threads, so this polls every 10 ms until the bare one
            // runs and the service answers its health route. A refused connection gives an empty
            // result, which counts as not ready.
            while (! bare.is_running() || ! httplib::Client ("127.0.0.1", service.getPort()).Get ("/service/health"))
                std::this_thread::sleep_for (std::chrono::milliseconds (10));

            auto first = client();
            const auto reply = signIn (first);
            // One sign-in during set-up provides the token for the catalogue benchmark, so no
            // password check falls within its timed requests.
            access = nlohmann::json::parse (reply->body)["access"].get<std::string>();
        }

        ~Fixture()
        {
            // Both threads sit in blocking calls, so the servers are stopped before the joins;
            // joining first would wait for ever. The folder goes last, when neither thread can
            // still use it.
            service.stop();
            bare.stop();
            thread.join();
            bareThread.join();
            std::filesystem::remove_all (root);
        }

        httplib::Client client() const
        {
            return httplib::Client ("127.0.0.1", service.getPort());
        }

        static httplib::Result signIn (httplib::Client& c)
        {
            return c.Post ("/api/v1/token/", httplib::Params { { "username", "bench@example.com" }, { "password", "a bench password" } });
        }

        std::filesystem::path root;
        vardel::service::Service service;
        std::thread thread;
        httplib::Server bare;
        int barePort = 0;
        std::thread bareThread;
        std::string access;
    };

    // Built on the first call and destroyed at exit, so the benchmarks share one running service
    // and the presets are written once. Each benchmark calls this before its timed loop, which
    // keeps the set-up out of the samples.
    Fixture& fixture()
    {
        static Fixture shared;
        return shared;
    }

    /** Times each request; reports its p50 and p99 in milliseconds. */
    void timeRequests (benchmark::State& state, const std::function<httplib::Result()>& request)
    {
        std::vector<double> milliseconds;
        std::size_t bytes = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto reply = request();
            milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            // The empty result is tested first, because a request that never got a reply has no
            // status to read. A failure ends the benchmark without percentiles, since a quick
            // refusal would otherwise pass for a fast reply.
            if (! reply || reply->status != 200)
            {
                state.SkipWithError ("the request failed");
                return;
            }
            bytes += reply->body.size();
        }

        std::sort (milliseconds.begin(), milliseconds.end());
        // Takes the sample at share x count in the sorted list. With 200 samples p50 is index 100
        // and p99 is index 198, which leaves one slower sample; the min keeps a share of 1 inside
        // the list.
        const auto at = [&] (double share) { return milliseconds[std::min (milliseconds.size() - 1, (std::size_t) (share * (double) milliseconds.size()))]; };
        state.counters["p50_ms"] = at (0.50);
        state.counters["p99_ms"] = at (0.99);
        state.SetBytesProcessed ((std::int64_t) bytes);
    }
}

static void ServicePasswordSignIn (benchmark::State& state)
{
    auto client = fixture().client();
    timeRequests (state, [&] { return Fixture::signIn (client); });
}
// The fixed count sets how many samples the percentiles rest on, and it differs between the three
// benchmarks: 200 here, 2,000 for the catalogue and 20,000 for the bare route.
BENCHMARK (ServicePasswordSignIn)->Iterations (200)->Unit (benchmark::kMillisecond);

static void ServicePresetCatalogue (benchmark::State& state)
{
    auto client = fixture().client();
    const httplib::Headers headers { { "Authorization", "Bearer " + fixture().access } };
    timeRequests (state, [&] { return client.Get ("/api/v1/presets/", headers); });
}
BENCHMARK (ServicePresetCatalogue)->Iterations (2000)->Unit (benchmark::kMillisecond);

static void BareHttplibHello (benchmark::State& state)
{
    httplib::Client client ("127.0.0.1", fixture().barePort);
    timeRequests (state, [&] { return client.Get ("/hello"); });
}
BENCHMARK (BareHttplibHello)->Iterations (20000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
