/*
 * Runs the listing and preview requests on a one-thread pool and hands each outcome to the message
 * thread as a page reply. The public calls only queue a job; the job does its work inside
 * describeException, so a thrown standard exception ends as an error reply too. A preview job
 * compares its id with latestPreviewId, which the caller's thread changes, to learn whether a
 * newer request has replaced it. Shut-down relies on two flags: shuttingDown for the jobs and
 * alive for messages already posted.
 */
#include "content/SFXService.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "core/BoundedJson.h"
#include "web/WebManager.h"

#include <cstdlib>

namespace
{
    const vardel::constants::BridgeErrorCodes& codes() { return vardel::constants::bridgeErrorCodes(); }
    const vardel::constants::BridgeErrorMessages& messages() { return vardel::constants::bridgeErrorMessages(); }

    constexpr int maximumPeaks = 2048;
    // Applies to each pool in turn, so the loop in the destructor can wait up to 30 s for its
    // three pools.
    constexpr int shutdownJobTimeoutMs = 10000;
}

// The store is built from the bindings member, since the parameter has been moved from by then;
// this needs bindings to stay declared before masterFileStore.
SFXService::SFXService (WebManager& web, Bindings bindingsToUse)
    : webManager (web),
      bindings (std::move (bindingsToUse)),
      masterFileStore (bindings.masterRoot ? bindings.masterRoot : SFXMasterFileStore::RootProvider (SFXMasterFileStore::defaultRootProvider))
{
}

SFXService::~SFXService()
{
    // Both flags must change before the pools are emptied: running downloads and renders poll
    // shuttingDown to end early, and messages still waiting in the queue find alive false.
    shuttingDown.exchange (true);
    alive->store (false);

    for (auto* pool : { &renderPool, &fetchPool, &listingPool })
        pool->removeAllJobs (true, shutdownJobTimeoutMs);
}

juce::var SFXService::error (const juce::String& code, const juce::String& message, const juce::var& details) const
{
    return bindings.makeError (code, message, details);
}

void SFXService::post (std::function<void()> function) const
{
    if (shuttingDown.load())
        return;

    // The message holds its own reference to the flag and does not touch the service until the
    // flag is read, so it can arrive after the service has been deleted.
    juce::MessageManager::callAsync ([flag = alive, function = std::move (function)]
    {
        if (flag->load())
            function();
    });
}

void SFXService::queue (juce::ThreadPool& pool, std::function<void()> job)
{
    pool.addJob (std::move (job));
}

//==============================================================================
void SFXService::getAssets (int page, const juce::String& search, const juce::StringArray& categoryIds,
                            const juce::Array<int>& categoryIdGroups, bool onlyNew, ReplyCallback callback)
{
    queue (listingPool, [this, page, search, categoryIds, categoryIdGroups, onlyNew, callback = std::move (callback)]
    {
        auto reply = runListing (page, search, categoryIds, categoryIdGroups, onlyNew);
        post ([reply, callback] { if (callback) callback (reply); });
    });
}

void SFXService::prepareAudio (int assetId, PreviewCallback callback)
{
    // Set before the job is queued; otherwise the job could still read the previous id and answer
    // that it was superseded. With quick calls for 5, 6 and 7 while 5 is downloading, 5 is dropped
    // after its download, 6 without any request, and 7 is played out in full.
    latestPreviewId.exchange (assetId);

    queue (listingPool, [this, assetId, callback = std::move (callback)]
    {
        std::shared_ptr<Clip> clip;
        auto reply = runPreview (assetId, clip);
        // The clip is null whenever the reply is an error.
        post ([reply, clip, callback] { if (callback) callback (reply, clip); });
    });
}

juce::var SFXService::describeException (const std::function<juce::var()>& attempt) const
{
    try
    {
        return attempt();
    }
    catch (const vsweb::BadWebRequestException&)
    {
        return error (codes().NETWORK_ERROR, messages().sfxConnectionFailed);
    }
    catch (const std::exception& e)
    {
        return error (codes().INTERNAL_ERROR, "Unexpected error: " + juce::String (e.what()));
    }
}

juce::var SFXService::runListing (int page, const juce::String& search, const juce::StringArray& ids,
                                  const juce::Array<int>& groups, bool onlyNew)
{
    return describeException ([&]
    {
        const auto response = webManager.getSFXAssets (page, search, ids, groups, onlyNew);

        if (! response.success)
            return errorFromResponse (response);

        const auto parsed = parseBoundedJson (response.body);

        if (parsed.isVoid())
            return error (codes().INTERNAL_ERROR, messages().sfxResponseUnreadable);

        return ok (parsed);
    });
}

juce::var SFXService::runPreview (int assetId, std::shared_ptr<Clip>& clip)
{
    return describeException ([&]
    {
        const auto superseded = [this] { return error (codes().PREVIEW_SUPERSEDED, messages().previewSuperseded); };

        if (latestPreviewId.load() != assetId)
            return superseded();

        juce::MemoryBlock encoded;
        const auto response = webManager.getSFXPreview (assetId, encoded);

        // Checked again because the id may have changed during the download; being superseded
        // takes precedence over a failed response.
        if (latestPreviewId.load() != assetId)
            return superseded();

        if (! response.success)
            return errorFromResponse (response);

        if (encoded.isEmpty())
            return error (codes().INTERNAL_ERROR, messages().sfxNoAudio);

        auto decoded = bindings.decodeClip (encoded, assetId);

        if (decoded == nullptr || ! decoded->valid)
            return error (codes().PREVIEW_DECODE_FAILED, messages().previewDecodeFailed);

        clip = std::move (decoded);

        juce::DynamicObject::Ptr data = new juce::DynamicObject();
        const auto length = clip->audio.getNumSamples();
        // A sample rate of zero gives a duration of 0 instead of a division by zero; 96000 samples
        // at 48000 Hz give 2.0.
        data->setProperty ("duration", clip->sampleRate > 0.0 ? (double) length / clip->sampleRate : 0.0);
        data->setProperty ("peaks", computePeaks (clip->audio));
        return ok (juce::var (data.get()));
    });
}

juce::var SFXService::errorFromResponse (const vsweb::APIResponse& response) const
{
    if (response.statusCode == 401)
        return error (codes().AUTH_REQUIRED, messages().sfxAuthRequired);

    if (response.statusCode == 429)
    {
        const auto header = response.headers.getValue ("Retry-After", {});
        juce::DynamicObject::Ptr details = new juce::DynamicObject();
        // A missing header, or one holding a date instead of seconds, becomes 0; "120" becomes
        // 120.
        details->setProperty (messages().retryAfterSecondsKey, std::atoi (header.toRawUTF8()));
        return error (codes().RATE_LIMITED, messages().sfxRateLimited, juce::var (details.get()));
    }

    return error (codes().INTERNAL_ERROR, messages().sfxRequestFailed (response.statusCode));
}

juce::var SFXService::computePeaks (const juce::AudioBuffer<float>& audio)
{
    const auto length = (juce::int64) audio.getNumSamples();
    // No more peaks than samples, so each span holds at least one sample. An empty clip gives 0,
    // which skips the loop with its division and leaves each channel an empty list.
    const auto count = (int) juce::jmin (length, (juce::int64) maximumPeaks);
    juce::Array<juce::var> channels;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        juce::Array<juce::var> values;
        values.ensureStorageAllocated (count);
        const auto* samples = audio.getReadPointer (channel);

        for (int k = 0; k < count; ++k)
        {
            // Each span starts where the last one ended and the final one ends at length, so no
            // sample is missed. With 5000 samples and 2048 peaks the first spans are 0-2, 2-4 and
            // 4-7. The product needs 64 bits for long clips.
            const auto from = (juce::int64) k * length / count;
            const auto to = (juce::int64) (k + 1) * length / count;
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples + from, (int) (to - from));
            // The larger magnitude of the two extremes counts: -0.5 and 0.25 give 500.
            const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
            values.add ((int) std::lround (peak * 1000.0f));
        }

        channels.add (values);
    }

    return channels;
}
