#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The audio files a bundle of the preset carries: every value in its modules' custom parameters
    (nested modules included, convolution reverbs left out) that names an audio file, one per
    line of a value of several lines, in the order found. */
juce::StringArray findBundledAudioPaths (const juce::ValueTree& preset);

/** Exports a preset bundle (".vspb"): a ZIP archive, stored without compression, holding the
    preset as "Presets/<bundle name>.vsp" and each audio file it plays as
    "Audio Assets/Asset<i>/<legal file name>", with the preset's sample paths pointing at the
    copies. One object serves one export, on the message thread. */
class PresetBundler
{
public:
    struct Asset
    {
        juce::String source;        // the file as found on this machine
        juce::String bundlePath;    // "Asset<i>\<legal file name>", relative to "Audio Assets"
    };

    PresetBundler() = default;

    /** Takes the state tree to export and collects the audio files it names. Throws
        vardel::PresetException for an invalid tree. */
    void initialise (const juce::ValueTree& presetToExport);

    /** Writes the bundle. true: the file was written, and message may hold a warning about
        missing audio files. false: no bundle (an existing file at outputFile is kept) and
        message gives the reason. Nothing is thrown, and the temporary folder is always removed. */
    bool createBundle (const juce::File& outputFile, juce::String& message);

    const std::vector<Asset>& getAssets() const noexcept { return assets; }

    /** Where the bundle is assembled: the temporary folder's "presetbundler<uuid>". */
    juce::File getTemporaryBundleFolder() const;

    /** Largest total size of the audio files, in whole mebibytes. */
    int sizeLimitMB = 1000;

private:
    juce::String resolveSourcePath (const juce::String& storedPath) const;
    bool writeBundle (const juce::File& folder, const juce::File& outputFile, juce::String& message) const;
    void removeTemporaryFolder() const;

    juce::File factoryAssetsFolder;
    juce::String tempFolderName;
    juce::ValueTree preset;
    std::vector<Asset> assets;

    JUCE_DECLARE_NON_COPYABLE (PresetBundler)
};
