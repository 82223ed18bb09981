// A whole content-package install (the twelve installer steps and the registration) of a 500 MB
// package of deflated audio-like WAV files from the local web service fake, beside Debian's
// curl -o and unzip on the same disk. The two run interleaved; the medians are the counters
// ours_s and peer_s, and their ratio (target: at most 1.5).

#include "content/packages/PackageInstaller.h"
#include "content/packages/PackageRegistry.h"
#include "content/packages/ArchiveChecksum.h"
#include "core/DataFolders.h"
#include "support/FakeWebService.h"

#include "BenchSupport.h"

#include <algorithm>
#include <vector>

namespace
{
// 228 entries of 2,200,000 bytes make 501.6 MB before deflating.
constexpr int entryCount = 228;
constexpr size_t entryBytes = 2200 * 1000;

struct Package
{
    juce::File archive;
    juce::String md5;
};

/** Quiet noise with a slow envelope, as 16-bit samples of a WAV body: deflates by about a third. */
juce::MemoryBlock audioLike (int seed)
{
    juce::MemoryBlock block (entryBytes);
    juce::Random random (seed);
    auto* samples = static_cast<juce::int16*> (block.getData());
    // The noise runs from -1024 to 1023 and the gain from 1 to 8, so samples stay within -8192 to
    // 8184 and fit 16 bits. The gain steps up every 4096 samples and starts again after 32768.
    for (size_t i = 0; i < entryBytes / 2; ++i)
        samples[i] = (juce::int16) ((random.nextInt (2048) - 1024) * (1 + (int) ((i / 4096) % 8)));
    return block;
}

// Builds the archive once and returns the same one afterwards, so the folder passed on the first
// call decides where it lies.
const Package& package (const juce::File& work)
{
    static const Package made = [&work]
    {
        juce::ZipFile::Builder builder;
        juce::String audio;
        for (int i = 0; i < entryCount; ++i)
        {
            const auto name = "bench/Factory Assets/bench/Sound" + juce::String (i) + ".wav";
            // The stream keeps its own copy of the data (true), because the block from audioLike
            // is gone after this statement while the builder reads the entries later, in
            // writeToStream.
            builder.addEntry (new juce::MemoryInputStream (audioLike (i), true), 6, name, juce::Time::getCurrentTime());
            // Collects the manifest's asset list alongside the entries, so the two name the same
            // files.
            audio << (i > 0 ? "," : "") << "\"bench/Sound" << i << ".wav\"";
        }

        const auto manifest = R"({"name": "Bench", "slug": "bench", "version": "1.0.0", "resources": [{"audio_assets": [)" + audio + "]}]}";
        builder.addEntry (new juce::MemoryInputStream (manifest.toRawUTF8(), manifest.getNumBytesAsUTF8(), true), 6, "bench/manifest.json",
                          juce::Time::getCurrentTime());

        const auto file = work.getChildFile ("bench.zip");
        {
            // The inner scope closes the stream, which flushes the archive to disk before its
            // checksum is taken.
            juce::FileOutputStream out (file);
            builder.writeToStream (out, nullptr);
        }
        return Package { file, md5OfFile (file) };
    }();
    return made;
}

double seconds (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty; of
// five values it returns the third.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (process.start (command))
    {
        // Reads the output until the child closes it before waiting, since a child blocked on a
        // full pipe would not exit. The wait after that is limited to ten minutes.
        process.readAllProcessOutput();
        process.waitForProcessToFinish (600000);
    }
}

void contentInstall (benchmark::State& state)
{
    const auto work = getProductDataFolder().getChildFile ("bench-work");
    work.createDirectory();
    const auto& made = package (work);

    juce::MemoryBlock bytes;
    made.archive.loadFileAsData (bytes);
    vardel::test::FakeWebService web;
    vardel::test::FakeWebService::Reply reply;
    reply.status = 206;
    reply.contentType = "application/zip";
    reply.body.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    web.route ("GET", "/bench.zip", reply);
    // The reply has its own copy of the archive by now, so this one is freed before timing starts.
    bytes.reset();

    const auto url = web.getOrigin() + "/bench.zip";
    // The checksum is that of the archive just built, so the entry describes the very bytes the
    // service sends.
    const auto entry = juce::JSON::parse (R"({"name": "Bench", "slug": "bench", "version": "1.0.0", "pkg_url": ")" + url
                                          + R"(", "checksum": ")" + made.md5 + R"("})");
    const auto data = getProductDataFolder();
    const PackageDirectories folders { data.getChildFile ("Factory Assets"), data.getChildFile ("Presets"),
                                       data.getChildFile ("Thumbs"), data.getChildFile ("CPM_Manifests") };
    std::vector<double> ours, peer;

    for (auto _ : state)
    {
        ours.push_back (seconds ([&]
        {
            // Constructed inside the timed function, so setting up the registry counts as part of
            // the install. It is declared before the installer because the completion callback
            // refers to it and it must live longer.
            PackageRegistry registry (data.getChildFile ("registry.json"), folders, false);
            PackageInstaller installer ("bench", entry, [] (const juce::StringArray&) {}, folders);
            // The leading :: picks the product's global Package; the plain name here means the
            // struct above.
            installer.onComplete = [&registry] (std::unique_ptr<::Package> installed)
            {
                if (installed != nullptr)
                    registry.registerPackage (*installed, {});
            };
            installer.startThread();
            installer.waitForThreadToExit (-1);
            // Checked after the thread has ended, when the state is final. A failed install marks
            // the benchmark as failed, so its time is not taken for a result.
            if (installer.getState() != PackageInstaller::Installed)
                state.SkipWithError ("the install failed");
        }));
        // Removes the installed files outside the timed part, so the next round installs into
        // empty folders again.
        folders.factoryAssets.deleteRecursively();
        folders.manifests.deleteRecursively();

        const auto peerArchive = work.getChildFile ("peer.zip");
        const auto peerFolder = work.getChildFile ("peer");
        // Fetches the same URL from the same service, so both sides download identical bytes.
        peer.push_back (seconds ([&]
        {
            run ({ "/usr/bin/curl", "-s", "-o", peerArchive.getFullPathName(), url });
            run ({ "/usr/bin/unzip", "-q", "-o", peerArchive.getFullPathName(), "-d", peerFolder.getFullPathName() });
        }));
        peerArchive.deleteFile();
        peerFolder.deleteRecursively();
    }

    state.counters["ours_s"] = median (ours);
    state.counters["peer_s"] = median (peer);
    // A ratio of the two medians, not a median of the rounds' ratios.
    state.counters["ratio"] = median (ours) / median (peer);
}

// The iteration time in the library's own column covers both installs and the clean-up; the
// comparison is in the counters.
BENCHMARK (contentInstall)->Iterations (5)->Unit (benchmark::kSecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
