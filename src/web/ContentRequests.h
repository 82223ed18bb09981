#pragma once

#include "web/WebRequest.h"

/** The content requests of the web service (package list, preset catalogue, active pop-up) and
    of its sound-effects library (listing, preview, master stream). Each is one GET that blocks
    until its answer is read, or throws BadWebRequestException when no answer came. */
namespace vsweb
{
    APIResponse getPackageList (const juce::String& accessToken);
    APIResponse getPresets (const juce::String& accessToken);
    APIResponse getPopup (const juce::String& accessToken);

    /** 500 sounds a page; the search, categories, groups and "new" only when given. */
    APIResponse getSFXAssets (const juce::String& accessToken, int page, const juce::String& search,
                              const juce::StringArray& categoryIds, const juce::Array<int>& categoryIdGroups,
                              bool onlyNew);

    /** On 200 the body's bytes are appended to audio and the body text stays empty. */
    APIResponse getSFXPreview (const juce::String& accessToken, int soundId, juce::MemoryBlock& audio,
                               const juce::String& path);

    /** The master of a sound into the destination; with jsonTarget the address asks for a
        presigned link, which lands there when the service answers with JSON. */
    DownloadResponse getSFXStream (const juce::String& accessToken, int soundId, juce::FileOutputStream& destination,
                                   std::function<bool (juce::int64, juce::int64)> progress, juce::String* jsonTarget);

    namespace requests
    {
        Request getPackageList (const juce::String& accessToken);
        Request getPresets (const juce::String& accessToken);
        Request getPopup (const juce::String& accessToken);
        Request getSFXAssets (const juce::String& accessToken, int page, const juce::String& search,
                              const juce::StringArray& categoryIds, const juce::Array<int>& categoryIdGroups,
                              bool onlyNew);
        Request getSFXPreview (const juce::String& accessToken, int soundId, const juce::String& path);
        /** Method, address and header block of the master stream (no span of its own). */
        Request getSFXStream (const juce::String& accessToken, int soundId, bool presigned);
    }
}
