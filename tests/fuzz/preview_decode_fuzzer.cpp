// Feeds arbitrary bytes to the preview decoder as a downloaded preview, and a clip it accepts
// to the peak summary. Checked: an accepted clip has one or two channels, a positive rate, a
// length within ten minutes at that rate, and peaks of at most 2048 values per channel. Runs
// with a 512 MB allocation limit (added unless one is given), which a header's claimed length
// would trip if it were believed before the check.

#include "FuzzCheck.h"
#include "content/SFXService.h"
#include "preview/SFXPreviewPlayer.h"

#include <cstring>
#include <vector>

namespace
{
    using vardel::fuzz::check;
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], "-malloc_limit_mb=", 17) == 0)
            return 0;

    static std::vector<char*> arguments (*argv, *argv + *argc);
    static char limit[] = "-malloc_limit_mb=512";
    arguments.insert (arguments.begin() + 1, limit);
    arguments.push_back (nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    const auto clip = SFXPreviewPlayer::decodeClip (bytes, 7);
    check (clip != nullptr && clip->id == 7, "no clip record");

    if (! clip->valid)
        return 0;

    const auto channels = clip->audio.getNumChannels();
    const auto length = clip->audio.getNumSamples();
    check (channels == 1 || channels == 2, "a clip of other than one or two channels");
    check (clip->sampleRate > 0.0, "a clip without a rate");
    check (length >= 1 && (double) length <= SFXPreviewPlayer::maximumPreviewSeconds * clip->sampleRate, "a clip over ten minutes");

    const auto peaks = SFXService::computePeaks (clip->audio);
    check (peaks.size() == channels, "peaks of another channel count");
    for (int c = 0; c < channels; ++c)
        check (peaks[c].size() == juce::jmin (length, 2048), "peaks of another length");

    return 0;
}
