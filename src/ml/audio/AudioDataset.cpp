/*
 * Gathers the WAV files whose name starts with a known category ID, computes an embedding for each
 * and keeps the result in a JSON file. The constructor sorts the ID table and then starts the
 * thread. run() tries the stored file first; when that does not load, or its paths differ from the
 * folder's, it moves the file out of the way, builds anew and saves. The map in memory has no
 * lock, so other threads may read it once the thread has ended.
 */
#include "ml/audio/AudioDataset.h"

#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "ml/audio/AudioFeatureExtractor.h"
#include "ml/search/ResourceFiles.h"
#include "ml/search/SharedInstance.h"

#include <algorithm>
#include <cmath>

namespace vardel::ml
{
namespace
{
    // AudioFeatureExtractor places its mel bands for this same rate, so the two have to change
    // together.
    constexpr double targetRate = 48000.0;
}

AudioDataset::Config AudioDataset::defaultConfig()
{
    // Always the product data folder's own, not the relocatable factory root.
    return { getProductDataFolder().getChildFile ("Factory Assets"), getAudioDatasetFile(),
             [] (const juce::File& file)
             {
                 // Each call makes its own manager, so calls share no state. A file that no
                 // registered format can read gives a null reader, which build() handles.
                 juce::AudioFormatManager formats;
                 formats.registerBasicFormats();
                 return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
             },
             30000 };
}

AudioDataset::AudioDataset (Config configToUse)
    : juce::Thread ("AudioDatasetThread"),
      config (std::move (configToUse)),
      fileLock (getResourceLockFile (config.datasetFile))
{
    for (size_t i = 0; i < universalCategoryCount; ++i)
        knownCatIDs[i] = universalCategoryRows[i].catID;
    // isKnownCatID() does a binary search and needs this order. The sort has to come before
    // startThread(), as run() reads the table without a lock.
    std::sort (knownCatIDs.begin(), knownCatIDs.end());

    startThread();
}

AudioDataset::~AudioDataset()
{
    // Stops are honoured between files; the save is never cut off.
    signalThreadShouldExit();
    // -1 waits without limit, because run() uses members that are destroyed after this.
    waitForThreadToExit (-1);
}

std::shared_ptr<AudioDataset> AudioDataset::getSharedInstance()
{
    static SharedInstance<AudioDataset> holder;
    return holder.get();
}

// Takes the text before the first underscore: "ABC_one.wav" gives "ABC". Without an underscore the
// whole name is taken, extension included. Two spellings are mapped to a fixed ID, so
// "FOLEYFeet_01.wav" gives "FOLYFeet".
std::string AudioDataset::catIdFromFileName (const std::string& fileName)
{
    const auto prefix = fileName.substr (0, fileName.find ('_'));
    if (prefix == "FOLEYFeet")
        return "FOLYFeet";
    if (prefix.size() >= 7 && prefix.find ("CMPTKey") != std::string::npos)
        return "CMPTKey";
    return prefix;
}

bool AudioDataset::isKnownCatID (const std::string& catID) const
{
    return std::binary_search (knownCatIDs.begin(), knownCatIDs.end(), catID);
}

juce::Array<juce::File> AudioDataset::findFactoryWavFiles() const
{
    juce::Array<juce::File> files;
    if (! config.scannedFolder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (config.scannedFolder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (file.getFileExtension().equalsIgnoreCase (".wav") && isKnownCatID (catIdFromFileName (file.getFileName().toStdString())))
            files.add (file);
    }
    return files;
}

std::set<std::string> AudioDataset::collectStoredPaths() const
{
    std::set<std::string> paths;
    for (const auto& [catID, entries] : dataset)
        for (const auto& entry : entries)
            paths.insert (entry.path);
    return paths;
}

// Compares full paths and nothing else: an added, removed or renamed file makes the sets differ,
// new content under an old path does not.
bool AudioDataset::isDatasetStale() const
{
    std::set<std::string> current;
    for (const auto& file : findFactoryWavFiles())
        current.insert (file.getFullPathName().toStdString());
    return current != collectStoredPaths();
}

bool AudioDataset::loadDatasetFile()
{
    dataset.clear();

    const auto document = readBoundedJsonFile (config.datasetFile);
    if (document["Version"].toString().toStdString() != version)
        return false;

    const auto* list = document["Dataset"].getArray();
    if (list == nullptr && document.getDynamicObject() != nullptr && document.getDynamicObject()->hasProperty ("Dataset"))
        return false;

    // Rows go into a local map first, so a bad row further down leaves dataset empty and not half
    // filled.
    std::map<std::string, std::vector<Entry>> read;
    if (list != nullptr)
    {
        for (const auto& element : *list)
        {
            const auto& catID = element["CatID"];
            const auto& path = element["Path"];
            const auto embedding = readFiniteFloats (element["Embedding"]);

            // Anything but texts and finite numbers is not this dataset's file.
            if (element.getDynamicObject() == nullptr || ! catID.isString() || ! path.isString() || ! embedding)
                return false;

            read[catID.toString().toStdString()].push_back ({ path.toString().toStdString(), *embedding });
        }
    }

    dataset = std::move (read);
    return true;
}

bool AudioDataset::saveDatasetFile()
{
    if (! config.datasetFile.getParentDirectory().isDirectory())
        return false;

    juce::Array<juce::var> list;
    for (const auto& [catID, entries] : dataset)
    {
        for (const auto& entry : entries)
        {
            // The var made from this pointer counts references and frees the object.
            auto* object = new juce::DynamicObject();
            object->setProperty ("CatID", juce::String (catID));
            // The path is UTF-8, as toStdString() made it. If it came back altered, it would not
            // match the scan and the next run would rebuild.
            object->setProperty ("Path", juce::String::fromUTF8 (entry.path.c_str()));
            object->setProperty ("Embedding", floatsToVar (entry.embedding));
            list.add (juce::var (object));
        }
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("Version", juce::String (version));
    root->setProperty ("Dataset", list);

    // Taken after the list is built, to hold the lock for less time. Without the lock nothing is
    // written and the result is false.
    const platform::InterProcessFileLock::Scoped shared (fileLock, config.lockTimeoutMs);
    return shared.isLocked()
           && replaceFileContent (config.datasetFile, juce::JSON::toString (juce::var (root), false, 15)) == FileReplacementResult::written;
}

bool AudioDataset::deleteDatasetFile()
{
    return ! config.datasetFile.existsAsFile() || config.datasetFile.deleteFile();
}

// At most three seconds, from the middle when the file is longer than ten seconds, else from the
// start. At 48000 Hz, 960000 samples (20 s) give count 144000 and start 480000 - 72000 = 408000;
// 96000 samples (2 s) give 0 and 96000. The rate must be above zero.
std::pair<juce::int64, juce::int64> AudioDataset::excerptOf (juce::int64 length, double rate)
{
    const auto count = std::min (length, (juce::int64) std::floor (3.0 * rate));
    const auto start = (double) length / rate > 10.0 ? length / 2 - count / 2 : 0;
    return { start, count };
}

// Reads the left channel only. build() lets rates up to 768000 through, so count is at most
// 2304000 and fits an int.
juce::AudioBuffer<float> AudioDataset::readExcerpt (juce::AudioFormatReader& reader)
{
    const auto rate = reader.sampleRate;
    const auto [start, count] = excerptOf (reader.lengthInSamples, rate);

    // A few zeros past the end, which the interpolator may look at.
    juce::AudioBuffer<float> excerpt (1, (int) count + 8);
    excerpt.clear();
    reader.read (&excerpt, 0, (int) count, start, true, false);

    // Whole hertz are compared, so 48000.4 counts as equal. The resize keeps the samples and drops
    // the eight padding zeros.
    if ((int) rate == (int) targetRate)
    {
        excerpt.setSize (1, (int) count, true);
        return excerpt;
    }

    // Three seconds at 44100 Hz are 132300 samples, which give 132300 * 48000 / 44100 = 144000.
    // The interpolator's ratio is input samples per output sample, here 0.91875.
    const auto produced = (int) std::floor ((double) count * targetRate / rate);
    juce::AudioBuffer<float> resampled (1, produced);
    juce::LagrangeInterpolator interpolator;
    interpolator.process (rate / targetRate, excerpt.getReadPointer (0), resampled.getWritePointer (0), produced);
    return resampled;
}

// Appends to dataset, which has to be empty on entry or paths would be entered twice.
void AudioDataset::build()
{
    const AudioFeatureExtractor extractor;

    for (const auto& file : findFactoryWavFiles())
    {
        const auto catID = catIdFromFileName (file.getFileName().toStdString());
        const auto path = file.getFullPathName().toStdString();

        std::unique_ptr<juce::AudioFormatReader> reader;
        // An exception while opening counts as no reader, so that one file does not end the scan.
        try
        {
            reader = config.openReader ? config.openReader (file) : nullptr;
        }
        catch (...)
        {
            reader.reset();
        }

        // An unreadable file, or one at a rate that cannot be right, is kept with no embedding,
        // so that it does not make every later run rebuild.
        const auto rate = reader != nullptr ? reader->sampleRate : 0.0;
        // The range test is written as a negation so that a NaN rate is refused too.
        if (reader == nullptr || ! (rate >= lowestRate && rate <= highestRate) || reader->lengthInSamples < 0)
        {
            dataset[catID].push_back ({ path, {} });
            if (threadShouldExit())
                break;
            continue;
        }

        if (threadShouldExit())
            break;

        dataset[catID].push_back ({ path, extractor.computeEmbedding (readExcerpt (*reader)) });
        reader.reset();

        if (threadShouldExit())
            break;
    }
}

void AudioDataset::run()
{
    try
    {
        if (config.datasetFile.existsAsFile() || config.datasetFile.isDirectory())
        {
            const auto loaded = ! config.datasetFile.isDirectory() && loadDatasetFile();
            if (loaded && ! isDatasetStale())
                return;

            // A file that is not this dataset's is kept aside; a stale or other version is deleted.
            const auto document = config.datasetFile.isDirectory() ? juce::var() : readBoundedJsonFile (config.datasetFile);
            // The right version with rows that did not load means damaged content, which is kept
            // aside. A stale file did load, so this is false and it is deleted.
            const auto unreadable = ! loaded && document["Version"].toString().toStdString() == version;
            const auto isForeign = document.getDynamicObject() == nullptr;

            // A stale file has already filled the map. If the old file cannot be moved or deleted,
            // the run ends here with an empty dataset.
            dataset.clear();
            if (unreadable || isForeign ? ! keepAside (config.datasetFile) : ! deleteDatasetFile())
                return;
        }

        // A stop makes build() return early and the part done is still saved; its missing paths
        // make the next run rebuild.
        build();
        saveDatasetFile();
    }
    catch (...)
    {
        // Nothing leaves the thread; the next run starts over.
    }
}
}
