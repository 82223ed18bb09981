#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <set>

/** The master files of streamed sound effects on disk, and their pitched variants.

    Layout: root/<asset id>/<file name> is a ready file, "<file name>.part" the file being
    written and "<file name>.unclaimed" an empty marker saying no drag has used the ready file
    yet. Unclaimed files are pruned once they take more than unclaimedLimitBytes; claimed ones
    stay. No operation throws: failures give an empty File, nullptr or false.

    Safe to call from any thread; claim and the deletion phase of prune are exclusive, so a
    file being claimed is never deleted. The other operations expect each asset's files to be
    written by one job at a time. */
class SFXMasterFileStore
{
public:
    using RootProvider = std::function<juce::File()>;
    using AssetId = juce::int64;

    static constexpr juce::int64 unclaimedLimitBytes = (juce::int64) 1 << 30;

    /** The program's temporary folder (private to the user) joined with "sfx_drag". */
    static juce::File defaultRootProvider();

    explicit SFXMasterFileStore (RootProvider rootProvider = defaultRootProvider);

    /** A legal file name for a master: the display name without characters that files cannot
        carry, trimmed; "sound_<id>" when nothing (or only dots) is left; ".wav" appended unless
        it ends in ".wav", ".mp3" or ".flac". */
    static juce::String fileNameFor (AssetId assetId, const juce::String& displayName);

    /** The variant's name: the master's name without extension + "_PITCH" + the speed in
        percent + ".wav" (Rain.wav at +12 gives Rain_PITCH200.wav). 0 semitones gives the
        display name itself, which the lookups then treat as the master. */
    static juce::String pitchedFileName (AssetId assetId, const juce::String& displayName, int semitones);

    juce::File fileFor (AssetId assetId, const juce::String& name) const;
    juce::File partFile (AssetId assetId, const juce::String& name) const;
    juce::File unclaimedMarkerFor (AssetId assetId, const juce::String& name) const;

    /** The ready file when it is a file holding at least one byte, else an empty File. */
    juce::File existingFile (AssetId assetId, const juce::String& name) const;

    /** A fresh (truncated) stream on the part file, its folder created; nullptr on failure. */
    std::unique_ptr<juce::FileOutputStream> openPartStream (AssetId assetId, const juce::String& name) const;

    /** Makes a finished download the ready file. A part of another size than expected is
        deleted. The ready file is left unclaimed. */
    juce::File commitPart (AssetId assetId, const juce::String& name, juce::int64 expectedBytes) const;

    /** Makes a finished render the ready file (replacing one that exists); an empty or failed
        part is deleted. The ready file is left unclaimed. */
    juce::File commitRendered (AssetId assetId, const juce::String& name) const;

    void markUnclaimed (AssetId assetId, const juce::String& name) const;

    /** Keeps the ready file for good. False when there is no ready file or its marker could not
        be removed. */
    bool claim (AssetId assetId, const juce::String& name);

    /** Deletes the oldest unclaimed ready files not in keep until they take at most
        unclaimedLimitBytes, never the newest one; emptied asset folders go too. Returns the
        number of bytes removed. */
    juce::int64 prune (const std::set<AssetId>& keep);

private:
    juce::File assetFolder (AssetId assetId) const;

    RootProvider rootProvider;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (SFXMasterFileStore)
};
