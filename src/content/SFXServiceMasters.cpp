/*
 * Fetches master files into the store, renders pitched copies of them and answers the page's
 * polling. A request either finds its file, joins a running fetch or starts a job; a fetch that
 * ends well starts the render its record asks for and queues a prune. The fetch records, active
 * renders and last failure are shared between the message thread and the pools, and are read and
 * changed under jobsLock. Each asset has at most one fetch record, which a later request may alter
 * while the download runs.
 */
#include "content/SFXService.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "content/sfx/PitchedSoundExport.h"
#include "core/Analytics.h"
#include "web/WebManager.h"

// Master files: the fetch, render and prune jobs and the bookkeeping the page polls.

namespace
{
    const vardel::constants::BridgeErrorCodes& codes() { return vardel::constants::bridgeErrorCodes(); }
    const vardel::constants::BridgeErrorMessages& messages() { return vardel::constants::bridgeErrorMessages(); }

    constexpr int downloadedSoundEvent = 55;   // "Downloaded Sound"
}

// The caller must hold jobsLock. Work in progress is looked up before the stored failure, so an
// old error does not hide a new attempt.
SFXService::MasterState SFXService::queryMasterState (int assetId, int pitch)
{
    MasterState state;

    if (activeRenders.count ({ assetId, pitch }) > 0)
    {
        state.status = MasterStatus::Preparing;
        return state;
    }

    // Only the pitch the fetch will end with counts as being prepared: while a record holds pitch
    // 3, a query for pitch 0 passes this test by.
    if (auto found = fetchRecords.find (assetId); found != fetchRecords.end() && found->second.pitch == pitch)
    {
        state.status = MasterStatus::Preparing;
        state.received = found->second.received;
        state.total = found->second.total;
        return state;
    }

    if (lastFailure.valid && lastFailure.assetId == assetId && lastFailure.pitch == pitch)
    {
        state.status = MasterStatus::Failed;
        state.error = lastFailure.error;
        // A failure is reported once; the next query finds Idle, and the next ensureMaster can try
        // again.
        lastFailure = {};
        return state;
    }

    return state;
}

SFXService::MasterState SFXService::ensureMaster (int assetId, const juce::String& fileName, int pitch)
{
    const auto wanted = SFXMasterFileStore::pitchedFileName (assetId, fileName, pitch);

    // A file that is found but cannot be claimed is treated as not stored, and the request goes on
    // below.
    if (const auto file = masterFileStore.existingFile (assetId, wanted); file != juce::File() && masterFileStore.claim (assetId, wanted))
    {
        MasterState ready;
        ready.status = MasterStatus::Ready;
        ready.file = file;
        return ready;
    }

    // With the master already stored, a pitched request needs only a render. The store is asked
    // before the lock is taken, so polls and jobs do not wait on it.
    const auto masterAtHand = pitch != 0 && masterFileStore.existingFile (assetId, fileName) != juce::File()
                           && masterFileStore.claim (assetId, fileName);

    const juce::ScopedLock guard (jobsLock);

    // Takes over the running fetch, also one begun as a prefetch, and withdraws any cancel.
    // runFetch reads the record again at its end, so a prefetch running with pitch 0 that is asked
    // for pitch 3 here goes on to render pitch 3. A later call with another pitch replaces that
    // one.
    if (auto found = fetchRecords.find (assetId); found != fetchRecords.end())
    {
        auto& record = found->second;
        record.pitch = pitch;
        record.prefetch = false;
        record.cancelRequested = false;

        MasterState preparing;
        preparing.status = MasterStatus::Preparing;
        preparing.received = record.received;
        preparing.total = record.total;
        return preparing;
    }

    // A failure stored for this asset and pitch is returned here in place of a new attempt.
    if (auto state = queryMasterState (assetId, pitch); state.status != MasterStatus::Idle)
        return state;

    if (masterAtHand)
        startRender (assetId, fileName, pitch);
    else
        startMasterFetch (assetId, fileName, pitch, false);

    MasterState preparing;
    preparing.status = MasterStatus::Preparing;
    return preparing;
}

int SFXService::prefetchMaster (int assetId, const juce::String& fileName)
{
    const auto stored = masterFileStore.existingFile (assetId, fileName) != juce::File();
    const juce::ScopedLock guard (jobsLock);

    // Only the latest prefetch is kept, even when the wanted file turns out to be stored. Fetches
    // the page asked for through ensureMaster are left alone.
    for (auto& [id, record] : fetchRecords)
        if (id != assetId && record.prefetch)
            record.cancelRequested = true;

    if (stored)
        return 0;

    if (auto found = fetchRecords.find (assetId); found != fetchRecords.end())
    {
        // The page came back to this sound before its cancel took effect, so the download may go
        // on.
        if (found->second.prefetch)
            found->second.cancelRequested = false;
        return 1;
    }

    startMasterFetch (assetId, fileName, 0, true);
    return 1;
}

// Starts nothing and claims nothing, so it suits polling, but a reported failure is used up by the
// call.
SFXService::MasterState SFXService::getMasterStatus (int assetId, const juce::String& fileName, int pitch)
{
    const auto wanted = SFXMasterFileStore::pitchedFileName (assetId, fileName, pitch);

    if (const auto file = masterFileStore.existingFile (assetId, wanted); file != juce::File())
    {
        MasterState ready;
        ready.status = MasterStatus::Ready;
        ready.file = file;
        return ready;
    }

    const juce::ScopedLock guard (jobsLock);
    return queryMasterState (assetId, pitch);
}

void SFXService::cancelPrefetches()
{
    const juce::ScopedLock guard (jobsLock);

    for (auto& entry : fetchRecords)
        if (entry.second.prefetch)
            entry.second.cancelRequested = true;
}

// The caller must hold jobsLock. The record is in place before the job is queued, because the job
// and its progress reports look it up; the job's first look waits until the caller releases the
// lock.
void SFXService::startMasterFetch (int assetId, const juce::String& fileName, int pitch, bool prefetch)
{
    auto& record = fetchRecords[assetId];
    record = {};
    record.pitch = pitch;
    record.prefetch = prefetch;

    queue (fetchPool, [this, assetId, fileName, pitch] { runFetch (assetId, fileName, pitch); });
}

// The caller must hold jobsLock. The render is listed before it is queued, so that queries see it
// as Preparing while it waits for the pool.
void SFXService::startRender (int assetId, const juce::String& fileName, int pitch)
{
    activeRenders.insert ({ assetId, pitch });
    queue (renderPool, [this, assetId, fileName, pitch] { runRender (assetId, fileName, pitch); });
}

// The download's progress callback: false ends the transfer, and stopped tells runFetch that this
// was deliberate and not a network failure.
bool SFXService::keepDownloading (int assetId, juce::int64 received, juce::int64 total, bool& stopped)
{
    if (shuttingDown.load())
    {
        stopped = true;
        return false;
    }

    const juce::ScopedLock guard (jobsLock);
    const auto found = fetchRecords.find (assetId);

    if (found == fetchRecords.end())
        return true;

    auto& record = found->second;

    // A requested download goes on whatever its size. A prefetch ends when cancelled or when its
    // total is above 157286400 bytes; an unknown total of -1 passes the limit.
    if (! record.prefetch || (! record.cancelRequested && total <= prefetchLimitBytes))
    {
        record.received = received;
        record.total = total;
        return true;
    }

    stopped = true;
    return false;
}

void SFXService::runFetch (int assetId, const juce::String& fileName, int pitch)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    {
        const juce::ScopedLock guard (jobsLock);

        // A prefetch cancelled while still queued ends here without a request, unless ensureMaster
        // has since taken it over.
        if (auto found = fetchRecords.find (assetId);
            found != fetchRecords.end() && found->second.prefetch && found->second.cancelRequested)
        {
            fetchRecords.erase (found);
            return;
        }
    }

    bool stopped = false, succeeded = false, viaSignedLink = false;
    juce::int64 bytesWritten = 0;

    const auto result = describeException ([&]
    {
        auto stream = masterFileStore.openPartStream (assetId, fileName);

        if (stream == nullptr)
            return error (codes().INTERNAL_ERROR, messages().sfxDownloadFileFailed);

        const auto response = webManager.downloadSFXMaster (assetId, *stream, [this, assetId, &stopped] (juce::int64 received, juce::int64 total)
        {
            return keepDownloading (assetId, received, total, stopped);
        });
        // Releases the part file before it is committed or deleted; on an exception, leaving the
        // lambda does the same.
        stream.reset();

        bytesWritten = response.bytesWritten;
        viaSignedLink = response.viaSignedLink;

        if (! response.success)
            return errorFromResponse (response);
        if (response.bytesWritten <= 0)
            return error (codes().INTERNAL_ERROR, messages().sfxNoAudio);
        if (! response.complete)
            return error (codes().NETWORK_ERROR, messages().sfxDownloadIncomplete (fileName));
        if (masterFileStore.commitPart (assetId, fileName, response.bytesWritten) == juce::File())
            return error (codes().INTERNAL_ERROR, messages().sfxSaveFailed);

        succeeded = true;
        return juce::var();
    });

    // A stopped download loses its part file as well, so a restart below begins from the first
    // byte.
    if (! succeeded)
        masterFileStore.partFile (assetId, fileName).deleteFile();

    // Held to the end, so that removing the record and starting a render, a restart or storing the
    // failure appear as one step. Otherwise a poll in between would find Idle.
    const juce::ScopedLock guard (jobsLock);
    // The record's pitch and prefetch mark may have changed since the job was queued; the argument
    // serves only when there is no record.
    auto recordPitch = pitch;
    auto wasPrefetch = false;

    if (auto found = fetchRecords.find (assetId); found != fetchRecords.end())
    {
        recordPitch = found->second.pitch;
        wasPrefetch = found->second.prefetch;
        fetchRecords.erase (found);
    }

    if (succeeded)
    {
        if (! wasPrefetch)
        {
            juce::StringPairArray properties;
            properties.set ("Sound ID", juce::String (assetId));
            properties.set ("Megabytes", juce::String ((double) bytesWritten / 1048576.0, 1));
            properties.set ("Seconds", juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1));
            properties.set ("Route", viaSignedLink ? "R2" : "Stream");
            post ([properties] { logAnalyticsEvent (downloadedSoundEvent, properties); });
        }

        // Queued rather than called, as the lock is held here. The prune waits for that lock and
        // so sees a render started below.
        if (! shuttingDown.load())
            queue (fetchPool, [this] { pruneMasters(); });
    }

    // ensureMaster took over a prefetch that had already been told to stop: the sound is now
    // wanted, so it is fetched again as a normal request.
    if (stopped && ! wasPrefetch && ! shuttingDown.load())
    {
        startMasterFetch (assetId, fileName, recordPitch, false);
        return;
    }

    if (succeeded)
    {
        if (lastFailure.valid && lastFailure.assetId == assetId && lastFailure.pitch == recordPitch)
            lastFailure = {};

        if (recordPitch != 0 && ! shuttingDown.load())
            startRender (assetId, fileName, recordPitch);
        return;
    }

    // A failed prefetch stays silent, since the page did not ask for the sound; a deliberate stop
    // is not an error either.
    if (stopped || wasPrefetch)
        return;

    // There is one slot, so a failure of another sound or pitch replaces this one.
    lastFailure = { assetId, recordPitch, true, result };
}

void SFXService::runRender (int assetId, const juce::String& fileName, int pitch)
{
    const auto wanted = SFXMasterFileStore::pitchedFileName (assetId, fileName, pitch);
    // Looked up again because the master may have been removed while the render was queued.
    const auto master = masterFileStore.existingFile (assetId, fileName);
    juce::var failure;

    if (master == juce::File())
    {
        failure = error (codes().INTERNAL_ERROR, "The sound went missing before it could be pitched");
    }
    else
    {
        const auto result = exportPitched (master, masterFileStore.openPartStream (assetId, wanted), pitch,
                                           [this] { return ! shuttingDown.load(); });

        if (result.ok)
        {
            if (masterFileStore.commitRendered (assetId, wanted) == juce::File())
                failure = error (codes().INTERNAL_ERROR, "Couldn't save the pitched sound");
        }
        else
        {
            failure = error (codes().INTERNAL_ERROR, result.error.isNotEmpty() ? result.error : juce::String ("Cancelled"));
        }
    }

    if (! failure.isVoid())
        masterFileStore.partFile (assetId, wanted).deleteFile();

    // The render is dropped and its failure stored under one lock, so a poll that no longer sees
    // the render can already read the error.
    const juce::ScopedLock guard (jobsLock);
    activeRenders.erase ({ assetId, pitch });

    if (! failure.isVoid())
        lastFailure = { assetId, pitch, true, failure };
    else if (lastFailure.valid && lastFailure.assetId == assetId && lastFailure.pitch == pitch)
        lastFailure = {};
}

void SFXService::pruneMasters()
{
    if (shuttingDown.load())
        return;

    // Sounds being fetched or rendered are kept. Only the ids are gathered under the lock; the
    // pruning itself runs after its release and does not hold up polls.
    std::set<SFXMasterFileStore::AssetId> keep;
    {
        const juce::ScopedLock guard (jobsLock);

        for (const auto& entry : fetchRecords)
            keep.insert (entry.first);
        for (const auto& render : activeRenders)
            keep.insert (render.first);
    }

    masterFileStore.prune (keep);
}
