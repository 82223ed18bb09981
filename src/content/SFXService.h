#pragma once

#include "content/sfx/SFXMasterFileStore.h"
#include "core/PreviewClip.h"
#include "web/WebRequest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

class WebManager;

/** The client of the streamed sound-effects library: listings, previews and master files.
    Every request and file operation runs on the service's pools; each result comes back to
    the message thread as a ready-made page reply. One per web client, which deletes it.

    What lives above the content floor comes in through Bindings: the page-reply forms and
    the preview decoder. */
class SFXService
{
public:
    using Clip = vardel::PreviewClip;
    using ReplyCallback = std::function<void (const juce::var& reply)>;
    using PreviewCallback = std::function<void (const juce::var& reply, std::shared_ptr<Clip> clip)>;

    /** Each is needed by the requests that use it; the product binds all of them. */
    struct Bindings
    {
        std::function<juce::var (const juce::var& data)> makeOk;
        std::function<juce::var (const juce::String& code, const juce::String& message, const juce::var& details)> makeError;
        std::function<std::unique_ptr<Clip> (const juce::MemoryBlock& encoded, int assetId)> decodeClip;
        /** Where the masters are stored (default: the store's own). */
        SFXMasterFileStore::RootProvider masterRoot;
    };

    /** Sends no request. */
    SFXService (WebManager& web, Bindings bindings);
    /** Stops the jobs (render, fetch, listing pools in that order); no callback runs later. */
    ~SFXService();

    //==============================================================================
    // Listing and previews (message thread).

    void getAssets (int page, const juce::String& search, const juce::StringArray& categoryIds,
                    const juce::Array<int>& categoryIdGroups, bool onlyNew, ReplyCallback callback);
    /** A later call for another id makes this one answer PREVIEW_SUPERSEDED. */
    void prepareAudio (int assetId, PreviewCallback callback);

    juce::var errorFromResponse (const vsweb::APIResponse& response) const;
    /** Per channel, up to 2048 peak values (x1000, rounded) over equal spans of the clip. */
    static juce::var computePeaks (const juce::AudioBuffer<float>& audio);

    //==============================================================================
    // Master files (message thread).

    enum class MasterStatus { Ready = 0, Preparing = 1, Failed = 2, Idle = 3 };

    struct MasterState
    {
        MasterStatus status = MasterStatus::Idle;
        juce::File file;
        juce::int64 received = 0;
        juce::int64 total = -1;
        juce::var error;
    };

    /** Prefetches over this many announced bytes are dropped. */
    static constexpr juce::int64 prefetchLimitBytes = 150 * 1024 * 1024;

    MasterState ensureMaster (int assetId, const juce::String& fileName, int pitch);
    /** 0 when the master is stored, 1 while it is being fetched. */
    int prefetchMaster (int assetId, const juce::String& fileName);
    MasterState getMasterStatus (int assetId, const juce::String& fileName, int pitch);
    void cancelPrefetches();

    SFXMasterFileStore& getMasterFileStore() noexcept { return masterFileStore; }
    WebManager& getWebManager() noexcept { return webManager; }
    bool isStopping() const noexcept { return shuttingDown.load(); }

private:
    struct FetchRecord
    {
        juce::int64 received = 0;
        juce::int64 total = -1;
        int pitch = 0;
        bool prefetch = false;
        bool cancelRequested = false;
    };

    struct Failure
    {
        int assetId = 0, pitch = 0;
        bool valid = false;
        juce::var error;
    };

    juce::var ok (const juce::var& data) const { return bindings.makeOk (data); }
    juce::var error (const juce::String& code, const juce::String& message, const juce::var& details = {}) const;

    /** Calls the function on the message thread unless shut-down has begun by then. */
    void post (std::function<void()> function) const;
    static void queue (juce::ThreadPool& pool, std::function<void()> job);

    juce::var runListing (int page, const juce::String& search, const juce::StringArray& ids,
                          const juce::Array<int>& groups, bool onlyNew);
    juce::var runPreview (int assetId, std::shared_ptr<Clip>& clip);
    juce::var describeException (const std::function<juce::var()>& attempt) const;

    void startMasterFetch (int assetId, const juce::String& fileName, int pitch, bool prefetch);
    void startRender (int assetId, const juce::String& fileName, int pitch);
    MasterState queryMasterState (int assetId, int pitch);
    void runFetch (int assetId, const juce::String& fileName, int pitch);
    void runRender (int assetId, const juce::String& fileName, int pitch);
    void pruneMasters();
    bool keepDownloading (int assetId, juce::int64 received, juce::int64 total, bool& stopped);

    WebManager& webManager;
    const Bindings bindings;
    std::atomic<int> latestPreviewId { -1 };
    SFXMasterFileStore masterFileStore;
    juce::CriticalSection jobsLock;
    std::map<int, FetchRecord> fetchRecords;
    std::set<std::pair<int, int>> activeRenders;
    Failure lastFailure;
    std::atomic<bool> shuttingDown { false };
    /** Shared with posted messages, which check it when they arrive. */
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::ThreadPool listingPool { 1 };
    juce::ThreadPool fetchPool { 2 };
    juce::ThreadPool renderPool { 1 };

    JUCE_DECLARE_NON_COPYABLE (SFXService)
};
