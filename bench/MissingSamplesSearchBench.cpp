// The missing-samples search's folder walk on a 200,000-file tree (20 x 20 folders of 500
// files, and sub/sub/kick.wav), warm and cold (after the page cache was dropped, which needs
// root: otherwise the cold case reports itself skipped), beside `find -iname kick.wav` on the
// same tree in the same run. Counters: files_per_s (ours) and find_files_per_s (target: at
// least find's rate).

#include "library/MissingSamplesSearch.h"

#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each of the 20 x 20 inner folders gets 500 empty files, so treeFiles is 200,000 plus
// sub/sub/kick.wav, 200,001 in all. searchTree uses that number both as the walk's limit and as
// the count it must report.
constexpr int outerFolders = 20, innerFolders = 20, filesPerFolder = 500;
constexpr int treeFiles = outerFolders * innerFolders * filesPerFolder + 1;

const juce::File& tree()
{
    // Built once, on the first call, which searchTree makes before its timed loop.
    static const juce::File root = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vardel-search-bench");
        // kick.wav is created last, so its presence marks a finished tree from an earlier run. A
        // build that was cut short lacks it and is deleted and made again.
        if (folder.getChildFile ("sub/sub/kick.wav").existsAsFile())
            return folder;

        folder.deleteRecursively();
        for (int a = 0; a < outerFolders; ++a)
            for (int b = 0; b < innerFolders; ++b)
            {
                const auto inner = folder.getChildFile ("a" + juce::String (a) + "/b" + juce::String (b));
                inner.createDirectory();
                for (int f = 0; f < filesPerFolder; ++f)
                {
                    const auto path = inner.getFullPathName() + "/take-" + juce::String (f) + ".wav";
                    const int fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY, 0644);
                    if (fd >= 0)
                        ::close (fd);
                }
            }
        folder.getChildFile ("sub/sub").createDirectory();
        folder.getChildFile ("sub/sub/kick.wav").create();
        return folder;
    }();
    return root;
}

// Syncs first because the kernel can free only what has already been written back. Without root
// the open fails, and the false result makes the cold case skip itself.
bool dropPageCache()
{
    ::sync();
    const int fd = ::open ("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write (fd, "2", 1) == 1;
    ::close (fd);
    return written;
}

// The time includes starting the shell and the find process. A failing command gives 0.0, and
// searchTree writes no counters while its peer sum is zero.
double secondsOfFind()
{
    const auto command = "find '" + tree().getFullPathName().toStdString() + "' -iname kick.wav > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system (command.c_str()) != 0)
        return 0.0;
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void searchTree (benchmark::State& state, bool cold)
{
    const auto root = tree().getFullPathName();
    double ours = 0.0, peer = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        if (cold)
        {
            // Dropping the cache is kept out of the measured time.
            state.PauseTiming();
            if (! dropPageCache())
            {
                state.SkipWithError ("skipped: dropping the page cache needs root");
                // SkipWithError does not leave the loop by itself, hence the break.
                break;
            }
            state.ResumeTiming();
        }

        const auto start = std::chrono::steady_clock::now();
        // The whole tree: one file more than a search of the window examines.
        const auto outcome = missing_samples_search::walk (root, { "kick.wav" }, {}, {}, 100, treeFiles);
        ours += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // A walk that ended early or missed files would look too fast, so a run counts only with
        // exactly one hit and all 200,001 files examined.
        if (outcome.found.size() != 1 || outcome.filesChecked != treeFiles || outcome.stoppedEarly)
        {
            state.SkipWithError ("the walk did not find sub/sub/kick.wav among all files");
            break;
        }

        state.PauseTiming();
        // The walk has just filled the caches again, so they are dropped once more to give find
        // the same cold start.
        if (cold)
            dropPageCache();
        peer += secondsOfFind();
        state.ResumeTiming();
        ++runs;
    }

    if (runs > 0 && ours > 0.0 && peer > 0.0)
    {
        state.counters["files_per_s"] = treeFiles * runs / ours;
        state.counters["find_files_per_s"] = treeFiles * runs / peer;
        // This reduces to peer / ours: 1 s for the walk against 2 s for find gives 2, so values
        // above 1 mean the walk is faster.
        state.counters["ratio_to_find"] = (treeFiles * runs / ours) / (treeFiles * runs / peer);
    }
}
}

// Real time is reported because waiting for the disk does not show up as CPU time.
BENCHMARK_CAPTURE (searchTree, warm, false)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
BENCHMARK_CAPTURE (searchTree, cold, true)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
