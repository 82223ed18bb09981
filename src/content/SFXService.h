#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class WebManager;

/** The sound-effects service of a web client: its worker pools for listings, previews and
    master files. The requests themselves arrive with the sound-effects library. */
class SFXService
{
public:
    /** Sends no request. */
    explicit SFXService (WebManager& web);
    /** Stops every pool's jobs (interrupting them, 10 s each). */
    ~SFXService();

    WebManager& getWebManager() noexcept { return webManager; }
    bool isStopping() const noexcept { return stopping.load(); }

private:
    WebManager& webManager;
    std::atomic<bool> stopping { false };
    juce::ThreadPool listingPool { 1 };
    juce::ThreadPool previewPool { 2 };
    juce::ThreadPool masterFilePool { 1 };

    JUCE_DECLARE_NON_COPYABLE (SFXService)
};
