#include "capture/RecorderProcessor.h"

#include "core/DataFolders.h"
#include "core/ErrorReport.h"

#include <cmath>

namespace vardel
{
namespace
{
    // A take's end arms the next writer itself: the idle look only retries an arm that failed.
    constexpr int idleServiceIntervalMs = 100;
    // With a writer armed or a take open there is nothing to open until the take has ended.
    constexpr int armedServiceIntervalMs = 500;
    constexpr int requestServiceIntervalMs = 1;
    constexpr int threadStopTimeoutMs = 4000;
}

/** Lives on the writer thread, so that opening files never happens on the audio thread. */
class RecorderProcessor::Opener : public juce::TimeSliceClient
{
public:
    explicit Opener (RecorderProcessor& ownerToUse) : owner (ownerToUse) {}
    int useTimeSlice() override { return owner.serviceWriter(); }

private:
    RecorderProcessor& owner;
};

RecorderProcessor::RecorderProcessor (const juce::String& id, const juce::String& fileNamePattern)
    : juce::Thread ("Recorder Operations Thread"),
      trackId (id),
      writerThread (id + "thread")
{
    tempFolder = ::getTempFolder().getChildFile (tempId.toString());
    tempFolder.createDirectory();
    latestFile = tempFolder.getChildFile (trackId + "_latest.wav");

    namer.setPattern (fileNamePattern);

    opener = std::make_unique<Opener> (*this);
    writerThread.addTimeSliceClient (opener.get());
    writerThread.startThread();
}

RecorderProcessor::~RecorderProcessor()
{
    writerThread.removeTimeSliceClient (opener.get());
    stopThread (threadStopTimeoutMs);

    {
        const juce::ScopedLock sl (ownerLock);
        releaseWriter();
    }

    writerThread.stopThread (threadStopTimeoutMs);

    // The writers are closed by now, so nothing in the folder is still open.
    if (tempFolder.isDirectory())
        tempFolder.deleteRecursively();
}

//==============================================================================
void RecorderProcessor::prepareToRecord (double newSampleRate, int newBlockSize)
{
    const auto rateChanged = newSampleRate != sampleRate.load();

    // A take must not go on at another rate than its file was opened with.
    if (rateChanged && recording.load())
        finishTake();

    {
        const juce::ScopedLock sl (ownerLock);

        sampleRate = newSampleRate;
        blockSize = newBlockSize;

        if (rateChanged && ! recording.load())
            releaseWriter();

        arm();
    }

    if (startPending.exchange (false))
        startWriter();
}

void RecorderProcessor::startWriter()
{
    if (! trackEnabled.load() || isThreadRunning())
        return;

    stopping = false;
    silenceReached = false;
    tailEnded = false;

    if (recording.load())
    {
        tailCountdown = tailBlocks.load();
        return;
    }

    if (sampleRate.load() <= 0.0)
    {
        startPending = true;
        return;
    }

    tailCountdown = tailBlocks.load();

    // Off the audio thread a writer may be opened here; on it, only the armed one is taken.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedLock sl (ownerLock);
        arm();
    }

    if (! activateArmedWriter())
        startRequested = true;
}

bool RecorderProcessor::activateArmedWriter()
{
    const juce::SpinLock::ScopedLockType sl (writerLock);

    if (armedWriter == nullptr)
        return false;

    activeWriter = armedWriter;
    armedWriter = nullptr;
    startRequested = false;
    tailEnded = false;
    finished = false;
    recording = true;
    return true;
}

bool RecorderProcessor::isArmed() const
{
    const juce::SpinLock::ScopedLockType sl (writerLock);
    return armedWriter != nullptr;
}

//==============================================================================
float RecorderProcessor::measureLevel (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    auto level = silenceFloorDb;

    if (block.hasBeenCleared() || n <= 0)
        return level;

    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* data = block.getReadPointer (c);
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += (double) data[i] * (double) data[i];

        const auto rms = std::sqrt (sum / n);
        const auto channelLevel = rms > 0.0 ? juce::jmax (silenceFloorDb, (float) (20.0 * std::log10 (rms))) : silenceFloorDb;
        level = juce::jmax (level, channelLevel);
    }

    return level;
}

void RecorderProcessor::writeBlock (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();

    if (! trackEnabled.load())
        return;

    if (! recording.load())
    {
        if (startRequested.load())
            missedSamples += n;

        return;
    }

    if (tailEnded.load())
        return;

    if (n > 0 && n != blockSize.load())
    {
        tailBlocks = juce::jmax (1, tailSamples.load() / n);
        blockSize = n;
    }

    int countdown;

    if (stopping.load())
    {
        countdown = juce::jmax (0, tailCountdown.load() - 1);
        ++blocksSinceStop;
    }
    else
    {
        countdown = tailBlocks.load();
        blocksSinceStop = 0;
    }

    tailCountdown = countdown;

    if (countdown == 0)
    {
        // A sound that never falls silent still ends, a few release tails after the stop.
        const auto tailOver = blocksSinceStop >= maximumTailFactor * juce::jmax (1, tailBlocks.load());

        if (tailOver || measureLevel (block) == silenceFloorDb)
        {
            tailEnded = true;
            silenceReached = true;
            return;
        }
    }

    const juce::SpinLock::ScopedLockType sl (writerLock);

    // A block that does not fit in the FIFO is dropped; the file stays valid.
    if (auto* writer = activeWriter.load())
        writer->write (block.getArrayOfReadPointers(), n);
}

//==============================================================================
void RecorderProcessor::arm()
{
    if (takeWriter != nullptr || sampleRate.load() <= 0.0)
        return;

    // Every take gets a file of its own: one kept after a failed replacement is never
    // written over, and a writer never appends to an old file.
    const auto file = tempFolder.getNonexistentChildFile (trackId + "_writing", ".wav", false);
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return;

    writingFile = file;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate.load(),
                                                                          (unsigned int) numChannels, 24, {}, 0));
    if (writer == nullptr)
        return;

    stream.release(); // now owned by the writer

    takeWriter = std::make_unique<PolledWriter> (writer.release(), writerThread, fifoSize);

    const juce::SpinLock::ScopedLockType sl (writerLock);
    armedWriter = takeWriter.get();
}

void RecorderProcessor::releaseWriter()
{
    std::unique_ptr<PolledWriter> writer;

    {
        const juce::SpinLock::ScopedLockType sl (writerLock);
        activeWriter = nullptr;
        armedWriter = nullptr;
        writer = std::move (takeWriter);
    }

    // Writes what is left in the FIFO and closes the file.
    writer.reset();
}

void RecorderProcessor::closeTake()
{
    recording = false;

    if (activeWriter.load() != nullptr)
    {
        releaseWriter();

        // The new take takes the latest take's place in one step (a rename in the same
        // folder); until then both exist. When it cannot, the written take itself is the latest.
        const auto latestPlace = tempFolder.getChildFile (trackId + "_latest.wav");
        const auto previous = latestFile;

        if (writingFile.replaceFileIn (latestPlace))
        {
            latestFile = latestPlace;

            if (previous != latestPlace)
                previous.deleteFile();
        }
        else
        {
            latestFile = writingFile;
            ErrorReport::capture (ErrorReport::Level::error, "recorder",
                                  "A take of track " + trackId + " could not replace the latest take; it is kept as "
                                      + writingFile.getFullPathName());
        }

        writingFile = juce::File();
    }

    finished = true;
}

void RecorderProcessor::run()
{
    {
        const juce::ScopedLock sl (ownerLock);
        closeTake();
        arm();
    }

    lookForRequestsSoon();
}

void RecorderProcessor::finishTake()
{
    stopThread (threadStopTimeoutMs);

    const juce::ScopedLock sl (ownerLock);

    if (recording.load())
    {
        stopping = false;
        silenceReached = false;
        closeTake();
    }

    arm();
    lookForRequestsSoon();
}

void RecorderProcessor::lookForRequestsSoon()
{
    // The writer thread may be in its long armed wait while this arm failed or a start waits.
    writerThread.moveToFrontOfQueue (opener.get());
}

int RecorderProcessor::serviceWriter()
{
    // Never wait here: the owner side may hold ownerLock while it removes a writer from this thread.
    const juce::ScopedTryLock sl (ownerLock);

    if (! sl.isLocked() || isThreadRunning())
        return requestServiceIntervalMs;

    if (! recording.load())
        arm();

    if (startRequested.load() && ! activateArmedWriter())
        return requestServiceIntervalMs;

    if (startRequested.load())
        return requestServiceIntervalMs;

    return recording.load() || isArmed() ? armedServiceIntervalMs : idleServiceIntervalMs;
}

//==============================================================================
juce::String RecorderProcessor::saveRecordingCopy (const juce::File& folder)
{
    if (! folder.exists())
        folder.createDirectory();

    const auto target = folder.getChildFile (namer.getNextFreeFile (folder));

    // The name comes from presets and settings: a copy never lands outside its folder.
    if (! target.isAChildOf (folder))
        return {};

    // The finishing thread replaces the latest take under this lock.
    const juce::ScopedLock sl (ownerLock);

    if (target == latestFile)
        return target.getFullPathName();

    if (! latestFile.existsAsFile() || target.isDirectory())
        return {};

    // Written beside the target and renamed into place: no half copy ever carries its name.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (latestFile.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary())
        return target.getFullPathName();

    ErrorReport::capture (ErrorReport::Level::error, "recorder",
                          "The latest take of track " + trackId + " could not be saved as " + target.getFullPathName());
    return {};
}
}
