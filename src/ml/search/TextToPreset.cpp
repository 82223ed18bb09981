/*
 * Keeps preset tags and their sentence vectors in memory, backed by a JSON cache file, and answers
 * nearest-vector queries through a KD-tree. A thread started by the constructor fills the index
 * once from the file; saveCache() later merges what was added with what the file holds, writes the
 * result and rebuilds the index from it. Names and vectors are parallel lists, and search results
 * are positions in them. The tree covers just the vectors of one length, so its own positions are
 * mapped back. One re-entrant lock guards this state.
 */
#include "ml/search/TextToPreset.h"

#include "analysis/PointListAdaptor.h"
#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "ml/bert/SentenceEncoder.h"
#include "ml/search/SharedInstance.h"

#include <nanoflann.hpp>

#include <algorithm>

namespace vardel::ml
{
namespace
{
    const juce::Identifier presetsKey ("PresetsTagEmbeddings"), presetNameKey ("presetName"), tagsKey ("tags"),
                           embeddingsKey ("embeddings"), encoderKey ("Encoder");
}

// Bundles the nanoflann index with the adaptor it reads. The index keeps a reference to the
// adaptor, so the adaptor is declared first: it is built before the index and destroyed after it.
struct TextToPreset::Tree
{
    using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointListAdaptor, float, size_t>,
                                                       PointListAdaptor, -1, size_t>;

    Tree (const std::vector<std::vector<float>>& points, size_t dimension)
        : adaptor { points },
          kdTree ((int) dimension, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams (10))
    {
        kdTree.buildIndex();
    }

    PointListAdaptor adaptor;
    KdTree kdTree;
};

TextToPreset::Files TextToPreset::defaultFiles()
{
    return { getPresetTagCacheFile(), getPresetTagStatusFile(), getEncoderModelFile(), resourceLockTimeoutMs };
}

// The lock path comes from the member files, not the parameter, which has been moved from by then;
// this works because files is declared before cacheLock.
TextToPreset::TextToPreset (std::unique_ptr<TextEmbedder> embedderToUse, Files filesToUse)
    : juce::Thread ("TTPThread"),
      tokenStripList ({ ".wav", "wav", "vardel", "vrd", "vrdl", "mf", "vs", "mono", "stereo", "ambisonic", "and", "in", "on",
                        "up", "or", "i", "ii", "type1", "type2", "type3", "type4", "type5",
                        // the two outside libraries' names and collection codes
                        "sndx", "sndxpro", "fldr", "fldrrec", "fldrfx" }),
      embedder (std::move (embedderToUse)),
      categoryTable (getSharedUniversalCategorySystem()),
      files (std::move (filesToUse)),
      cacheLock (getResourceLockFile (files.cache))
{
    modelAvailable = files.model.existsAsFile();
    // Started last, because run() at once uses the embedder, the files and the lock.
    startThread();
}

TextToPreset::~TextToPreset()
{
    // The load checks for exit between elements: wait for it rather than kill it.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    // treePoints is declared after tree and would be destroyed before it, so the tree goes first
    // while its points still exist.
    tree.reset();
}

void TextToPreset::run()
{
    if (threadShouldExit())
        return;

    // Held for the whole load, so a thread that takes the lock cannot see a half-filled index;
    // loadCache() takes it again, which a CriticalSection allows.
    const juce::ScopedLock scope (lock);
    if (files.cache.existsAsFile())
        loadCache (files.cache);
    signalThreadShouldExit();
}

// Empties the index but leaves unsavedEntries, so vectors not yet in the file survive a reload.
void TextToPreset::clear()
{
    const juce::ScopedLock scope (lock);
    entries.clear();
    presetNames.clear();
    vectors.clear();
    tree.reset();
    treePoints.clear();
    treeToVector.clear();
}

void TextToPreset::forgetUnsavedEntries()
{
    const juce::ScopedLock scope (lock);
    unsavedEntries.clear();
}

size_t TextToPreset::getTreeSize() const noexcept
{
    return tree == nullptr ? 0 : treePoints.size();
}

// Reads the whole file or nothing: one bad element rejects the rest too. A missing file or an exit
// request gives nothing and leaves the disk alone; an unusable file, or a folder of that name, is
// set aside.
std::optional<std::vector<PresetTagEntry>> TextToPreset::readCache (const juce::File& file, bool stopOnExit)
{
    if (! file.exists())
        return std::nullopt;

    const auto document = file.isDirectory() ? juce::var() : readBoundedJsonFile (file);
    const auto* list = document[presetsKey].getArray();

    std::vector<PresetTagEntry> read;
    // The order matters: isMadeWithoutModel() gets the dereferenced list, so the null check must
    // come before it.
    bool usable = document.getDynamicObject() != nullptr && list != nullptr && ! isAnotherEncoders (document, *embedder)
                  && ! isMadeWithoutModel (document, *list, embeddingsKey, *embedder);

    if (usable)
    {
        read.reserve ((size_t) list->size());
        for (const auto& element : *list)
        {
            if (stopOnExit && juce::Thread::currentThreadShouldExit())
                return std::nullopt;

            const auto* object = element.getDynamicObject();
            const auto& name = element[presetNameKey];
            const auto* tagList = element[tagsKey].getArray();
            // An element without a vector loads with an empty one; any other vector must be
            // finite and, with a model, of its length.
            auto vector = object != nullptr && object->hasProperty (embeddingsKey) ? readFiniteFloats (element[embeddingsKey])
                                                                                   : std::optional<std::vector<float>> (std::vector<float>());
            // With a model of dimension 4, an element with 3 floats rejects the file while one
            // with none passes. Without a model lengths go unchecked, and buildTree() leaves out
            // the odd ones.
            if (object == nullptr || ! name.isString() || tagList == nullptr || ! vector
                || (embedder->hasModel() && ! vector->empty() && (int) vector->size() != embedder->getDimension()))
            {
                usable = false;
                break;
            }

            PresetTagEntry entry { name.toString(), {}, std::move (*vector) };
            for (const auto& tag : *tagList)
            {
                if (! tag.isString())
                {
                    usable = false;
                    break;
                }
                entry.tags.add (tag.toString());
            }
            if (! usable)
                break;
            read.push_back (std::move (entry));
        }
    }

    if (! usable)
    {
        keepAside (file);
        return std::nullopt;
    }
    return read;
}

bool TextToPreset::loadCache (const juce::File& file)
{
    const juce::ScopedLock scope (lock);

    // A missing file leaves the current index as it is; from clear() on, a failed read leaves it
    // empty.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    clear();
    const auto read = readCache (file, true);
    if (! read)
        return false;

    for (const auto& entry : *read)
    {
        vectors.push_back (entry.embedding);
        entries.emplace (entry.presetName, entry);
        presetNames.push_back (entry.presetName);
    }

    buildTree();
    return true;
}

std::optional<juce::StringArray> TextToPreset::readCachedNames()
{
    const juce::ScopedLock scope (lock);

    const auto read = readCache (files.cache, true);
    if (! read)
        return std::nullopt;

    juce::StringArray names;
    for (const auto& entry : *read)
        names.add (entry.presetName);
    return names;
}

void TextToPreset::buildTree()
{
    const juce::ScopedLock scope (lock);

    tree.reset();
    treePoints.clear();
    treeToVector.clear();

    if (presetNames.empty() || vectors.empty())
        return;

    // The tree's dimension is the first non-empty vector's (a preset without a usable tag has
    // none); vectors of another length stay out of it.
    const auto first = std::find_if (vectors.begin(), vectors.end(), [] (const auto& v) { return ! v.empty(); });
    if (first == vectors.end())
        return;
    const auto dimension = first->size();

    // Vector lengths 0, 4, 4, 3 give dimension 4, two tree points and treeToVector { 1, 2 }.
    for (size_t i = 0; i < vectors.size(); ++i)
    {
        if (vectors[i].size() == dimension)
        {
            treePoints.push_back (vectors[i]);
            treeToVector.push_back (i);
        }
    }

    tree = std::make_unique<Tree> (treePoints, dimension);
}

std::vector<size_t> TextToPreset::findNearest (const std::vector<float>& query, size_t k) const
{
    const juce::ScopedLock scope (lock);

    // The search reads as many floats as the tree's dimension from a bare pointer, so a query of
    // another length must stop here.
    if (tree == nullptr || treePoints.empty() || query.size() != treePoints.front().size())
        return {};

    k = std::min (k, treePoints.size());
    std::vector<size_t> found (k);
    std::vector<float> distances (k);
    const auto count = tree->kdTree.knnSearch (query.data(), k, found.data(), distances.data());
    found.resize (count);
    // With treeToVector { 1, 2 }, tree position 0 becomes preset position 1.
    for (auto& f : found)
        f = treeToVector[f];
    return found;
}

// merged must not be the entries member itself, which clear() empties before the copy.
void TextToPreset::setFrom (const std::map<juce::String, PresetTagEntry>& merged)
{
    clear();
    entries = merged;
    for (const auto& [name, entry] : merged)
    {
        presetNames.push_back (name);
        vectors.push_back (entry.embedding);
    }
    buildTree();
}

juce::String TextToPreset::writeCacheText (const std::map<juce::String, PresetTagEntry>& merged) const
{
    juce::Array<juce::var> list;
    for (const auto& [name, entry] : merged)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (presetNameKey, name);
        juce::Array<juce::var> tagList;
        for (const auto& tag : entry.tags)
            tagList.add (tag);
        object->setProperty (tagsKey, tagList);
        object->setProperty (embeddingsKey, floatsToVar (entry.embedding));
        list.add (juce::var (object));
    }

    auto* root = new juce::DynamicObject();
    // No model, no stamp: isMadeWithoutModel() goes by its absence.
    if (embedder->hasModel())
        root->setProperty (encoderKey, embedder->getModelStamp().toVar());
    root->setProperty (presetsKey, list);
    return juce::JSON::toString (juce::var (root), false, 15);
}

bool TextToPreset::saveCache()
{
    const juce::ScopedLock scope (lock);

    vectors.clear();
    tree.reset();

    // The lock file lies beside the cache, so the folder must exist before the lock is taken.
    files.cache.getParentDirectory().createDirectory();

    // Other instances merge into the same file: read, merge and replace under their shared lock.
    const platform::InterProcessFileLock::Scoped shared (cacheLock, files.lockTimeoutMs);

    std::map<juce::String, PresetTagEntry> merged;
    // Not stoppable: a read cut short would look like an empty file, and the write would then drop
    // the presets it held.
    if (const auto read = readCache (files.cache, false))
        for (const auto& entry : *read)
            merged[entry.presetName] = entry;
    for (const auto& [name, entry] : entries)
        merged[name] = entry;

    // Without the lock the file is not written; the short circuit skips the replacement.
    const auto written = shared.isLocked()
                         && replaceFileContent (files.cache, writeCacheText (merged)) == FileReplacementResult::written;

    // The index describes what the file now holds, or after a failure what it held and what was added.
    setFrom (merged);
    if (written)
        unsavedEntries.clear();
    return written;
}

std::shared_ptr<TextToPreset> getSharedTextToPreset()
{
    static SharedInstance<TextToPreset> holder;
    return holder.get ([] { return std::make_shared<TextToPreset> (std::make_unique<SentenceEncoder>()); });
}
}
