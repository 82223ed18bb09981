/*
 * Runs one render job at a time on a background thread. startRender stores the job and launches
 * the thread; run suspends the processor, lets render pull blocks from it into one temporary WAV
 * file per track, reports the finished files and resumes the processor. The busy flag spans the
 * whole sequence and falls last, while progress and secondsRendered are atomics that other threads
 * can read meanwhile.
 */
#include "recorder/OfflineRenderer.h"

#include "framework/VwidgetAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vardel
{
namespace
{
    /** One track's file while it is written: a hidden temporary beside the target. */
    struct TrackOutput
    {
        juce::File target;
        std::unique_ptr<juce::TemporaryFile> temporary;
        // Declared after the temporary so that it is destroyed first: the file is closed before
        // the temporary tries to delete it.
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    /** The target itself, or a free name beside it when it exists or another track has it. */
    juce::File claimTarget (juce::File target, const std::vector<TrackOutput>& taken)
    {
        auto isTaken = [&] (const juce::File& file)
        {
            return file.exists() || std::any_of (taken.begin(), taken.end(), [&] (const TrackOutput& t) { return t.target == file; });
        };

        // With "mix.wav" and "mix (2).wav" taken, the loop tries "mix (2).wav", then strips that
        // suffix and settles on "mix (3).wav" rather than "mix (2) (3).wav".
        for (int suffix = 2; isTaken (target); ++suffix)
            target = target.getSiblingFile (target.getFileNameWithoutExtension().upToLastOccurrenceOf (" (", false, false)
                                            + " (" + juce::String (suffix) + ")" + target.getFileExtension());

        return target;
    }
}

OfflineRenderer::OfflineRenderer() : juce::Thread ("Offline Renderer") {}

OfflineRenderer::~OfflineRenderer()
{
    stopThread (5000);
}

bool OfflineRenderer::startRender (Request job)
{
    // Both are tested because the thread is still running for a moment after run has cleared busy.
    if (isThreadRunning() || busy.load() != 0)
        return false;

    // The job is in place before the thread starts, so run can read it without a lock.
    request = std::move (job);
    progress = 0.0f;
    secondsRendered = 0.0;
    busy = 1;

    if (startThread())
        return true;

    busy = 0;
    return false;
}

void OfflineRenderer::run()
{
    auto* processor = request.processor;

    if (processor != nullptr)
        processor->suspendProcessing (true);

    const auto files = render();

    // Called before processing resumes and while busy is still 1, so a startRender from inside
    // this callback returns false.
    if (request.onComplete)
        request.onComplete (files);

    if (processor != nullptr)
        processor->suspendProcessing (false);

    busy = 0;
}

std::vector<juce::File> OfflineRenderer::render()
{
    const auto& job = request;
    blocksRendered = 0;
    lastBlockSize = 0;

    if (job.processor == nullptr || job.durationSeconds <= 0.0 || job.numTracks < 1 || job.sampleRate <= 0.0
        || job.numChannels < 1 || job.blockSize < 1 || ! job.trackFileFor)
        return {};

    std::vector<TrackOutput> outputs;
    juce::WavAudioFormat wav;

    for (int track = 0; track < job.numTracks; ++track)
    {
        TrackOutput output;
        output.target = job.trackFileFor (job.fileName, track);

        if (output.target == juce::File() || ! output.target.getParentDirectory().createDirectory())
            return {};

        output.target = claimTarget (output.target, outputs);
        output.temporary = std::make_unique<juce::TemporaryFile> (output.target, juce::TemporaryFile::useHiddenFile);

        auto stream = std::make_unique<juce::FileOutputStream> (output.temporary->getFile(), 32768);

        if (! stream->openedOk())
            return {};

        output.writer.reset (wav.createWriterFor (stream.get(), job.sampleRate, (unsigned int) job.numChannels,
                                                  job.bitsPerSample, {}, 0));

        if (output.writer == nullptr)
            return {};

        // The writer owns the stream from here on; had its creation failed, the unique_ptr would
        // still have deleted it.
        stream.release();
        outputs.push_back (std::move (output));
    }

    // A fraction of a sample is dropped. At 48 kHz, 2.5 seconds give 120000 samples: 234 blocks of
    // 512 and a last one of 192.
    const auto total = (juce::int64) (job.sampleRate * job.durationSeconds);
    juce::AudioBuffer<float> buffer (job.numTracks * job.numChannels, job.blockSize);
    juce::MidiBuffer midi;
    juce::int64 rendered = 0;

    while (rendered < total && ! threadShouldExit())
    {
        const int n = (int) juce::jmin (total - rendered, (juce::int64) job.blockSize);
        // Refers to the first n samples of the large buffer, so the shorter last block needs no
        // new allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, n);
        block.clear();
        midi.clear();

        if (job.midiEvents.has_value())
        {
            const double blockStart = (double) rendered / job.sampleRate;
            const double blockEnd = (double) (rendered + n) / job.sampleRate;

            // The range includes its start but not its end, so an event on a block boundary goes
            // into the later block only. At 48 kHz the second block of 512 starts at about 0.01067
            // s, and an event at 0.0126 s gets offset 92.
            for (const auto& event : *job.midiEvents)
                if (event.timeSeconds >= blockStart && event.timeSeconds < blockEnd)
                    midi.addEvent (event.message, (int) ((event.timeSeconds - blockStart) * job.sampleRate));
        }

        job.processor->renderOfflineBlock (block, midi);

        // Tracks lie one after another in the channels: with stereo files, track 1 is written from
        // channels 2 and 3.
        for (int track = 0; track < job.numTracks; ++track)
            outputs[(size_t) track].writer->writeFromFloatArrays (block.getArrayOfReadPointers() + track * job.numChannels,
                                                                  job.numChannels, n);

        rendered += n;
        ++blocksRendered;
        lastBlockSize = n;
        secondsRendered = (double) rendered / job.sampleRate;
        progress = (float) rendered / (float) total;

        if (job.onProgress)
            job.onProgress (progress.load());
    }

    // A stopped render leaves nothing behind: its temporaries go with them.
    if (rendered < total || rendered < 1)
        return {};

    std::vector<juce::File> files;

    for (auto& output : outputs)
    {
        // Deleting the writer completes the WAV header and closes the file, which has to happen
        // before the move.
        output.writer.reset();

        // Something may have taken the name meanwhile; it is left as it is.
        if (output.target.exists())
            output.target = claimTarget (output.target, {});

        if (! output.temporary->getFile().moveFileTo (output.target))
            return {};

        files.push_back (output.target);
    }

    return files;
}
}
