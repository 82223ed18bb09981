/*
 * Holds a catalogue of sound files, each with a normalised text and an embedding, and ranks them
 * against a description. An asset enters from a file or from the JSON cache, passes the
 * collection's list of names, is filed under a category, and becomes searchable once the keyword
 * index and the packed vectors are rebuilt. The collection names therefore have to be loaded
 * before assets or cache. Ranking turns embedding scores and keyword scores into ranks and fuses
 * them. Example presets are kept apart and are searched by embedding alone. The catalogue's state
 * is guarded by a lock that belongs to the owner and is taken again in nested calls.
 */
#include "ml/search/AmbienceCatalogue.h"

#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "ml/search/ResourceFiles.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#ifndef VARDEL_AMBIENCE_COLLECTION_BYTES
 // With size 0 loadCollectionNames accepts only an empty resource, so no names are loaded from the
 // built-in resources and no asset is admitted.
 #define VARDEL_AMBIENCE_COLLECTION_BYTES 0
#endif

namespace vardel::ml
{
namespace
{
    // The maker's own tag and two outside suppliers' tags, as the third part of a file name.
    const juce::StringArray supplierTags { "VRDL", "SNDX", "FLDR" };

    // readCache and writeCacheText share these keys. Renaming the list's key or an entry's key
    // makes existing caches fail the checks in readCache, which sets them aside.
    const juce::Identifier filesEmbeddingsKey ("FilesEmbeddings"), fileNameKey ("fileName"), catIdKey ("catID"),
                           assetNameKey ("assetName"), embeddingsKey ("embeddings"), encoderKey ("Encoder");

    // Maps two spellings to the ID used for the table lookup. The comparison is case-sensitive,
    // and other IDs pass through unchanged.
    juce::String repairCatID (const juce::String& catID)
    {
        if (catID == "AMBROOM") return "AMBRoom";
        if (catID == "AMBUrb")  return "AMBUrbn";
        return catID;
    }

    juce::String catIdOf (const juce::String& baseName)
    {
        // A name without an underscore is returned whole: "AMBRoom_Quiet Hall_VRDL_01" gives
        // "AMBRoom", and "Hall" gives "Hall".
        return baseName.upToFirstOccurrenceOf ("_", false, false);
    }

    juce::String textOfResource (const EmbeddedResource& resource)
    {
        return resource.data == nullptr ? juce::String() : juce::String::fromUTF8 (resource.data, (int) resource.size);
    }

    // Sorting keys: a score that is not a number ranks below every other.
    float sortKey (float score) noexcept
    {
        // NaN compares false with everything, which breaks the strict ordering that std::sort and
        // std::partial_sort require. Mapping it to minus infinity restores that ordering and lets
        // NaN scores tie with one another.
        return std::isnan (score) ? -std::numeric_limits<float>::infinity() : score;
    }
}

AmbienceCatalogue::Files AmbienceCatalogue::defaultFiles()
{
    return { getEmbeddingsCacheFile(), getEmbeddingsStatusFile(), resourceLockTimeoutMs };
}

AmbienceCatalogue::Resources AmbienceCatalogue::builtInResources()
{
    return { [] (const char* name) { return lookupResourceByName (name); }, (size_t) VARDEL_AMBIENCE_COLLECTION_BYTES };
}

// cacheLock is built from the member files, since filesToUse has been moved from by then. The
// class must therefore declare files before cacheLock, because members are initialised in order of
// declaration.
AmbienceCatalogue::AmbienceCatalogue (juce::CriticalSection& ownersLock, TextEmbedder& embedderToUse,
                                      std::shared_ptr<const UniversalCategorySystem> categories,
                                      Files filesToUse, Resources resourcesToUse)
    : lock (ownersLock),
      embedder (embedderToUse),
      categoryTable (std::move (categories)),
      files (std::move (filesToUse)),
      resources (std::move (resourcesToUse)),
      cacheLock (getResourceLockFile (files.cache))
{
}

//==============================================================================
void AmbienceCatalogue::loadExamplePresets()
{
    const juce::ScopedLock scope (lock);

    const auto text = resources.lookup ? textOfResource (resources.lookup (examplesResourceName)) : juce::String();
    // Nesting is checked ahead of parsing, so text that is too deep is refused with its own
    // message before the parser sees it.
    if (! isJsonNestingWithin (text, defaultJsonNestingLimit))
        throw std::runtime_error ("TextToAssets: Preset data is nested too deeply");

    juce::var parsed;
    if (const auto result = parseBoundedJson (text, parsed); result.failed())
        throw std::runtime_error (result.getErrorMessage().toStdString());
    if (parsed.isVoid())
        throw std::runtime_error ("TextToAssets: Preset data is void");

    // The failures above throw before this point and leave the earlier examples in place. A
    // document that parses but has no "presets" array empties them without an error.
    const auto* presets = parsed["presets"].getArray();
    examples.clear();
    if (presets == nullptr)
        return;

    examples.resize ((size_t) presets->size());

    for (int i = 0; i < presets->size(); ++i)
    {
        // Indexing a var that is not an object gives a void var, so a malformed element still
        // fills its slot, with an empty soundscape and empty lists.
        const auto& element = presets->getReference (i);
        const auto& preset = element["preset"];
        const auto soundscape = preset["soundscape"].toString();

        juce::Array<juce::var> assets, labels;
        if (const auto* list = preset["assets"].getArray())
            for (const auto& a : *list)
                assets.add (makeAssetText (a.toString(), catIdOf (a.toString())));
        if (const auto* list = preset["labels"].getArray())
            for (const auto& l : *list)
                labels.add (l.toString());

        // The var made below takes shared ownership of the object, so nothing deletes it here.
        // Properties keep the order in which they are set, and that fixes the order in presetJson.
        auto* plan = new juce::DynamicObject();
        plan->setProperty ("soundscape", soundscape);
        plan->setProperty ("assets", assets);
        plan->setProperty ("labels", labels);

        auto& example = examples[(size_t) i];
        example.presetJson = juce::JSON::toString (juce::var (plan), true);

        // A vector of another length (or none) is made again with the loaded encoder.
        const auto stored = readFiniteFloats (element["embedding"]);
        // With no model loaded the dimension is not consulted, and a stored vector of any length
        // is kept.
        if (stored && (! embedder.hasModel() || (int) stored->size() == embedder.getDimension()))
            example.embedding = *stored;
        else
            example.embedding = embedder.embed (soundscape.toStdString());
    }
}

void AmbienceCatalogue::loadCollectionNames()
{
    const juce::ScopedLock scope (lock);

    if (! resources.lookup)
        return;

    const auto resource = resources.lookup (collectionResourceName);
    // The size must match exactly. A missing resource or one of another size leaves the present
    // names untouched, whereas a matching one without an "assetNames" array leaves the set empty.
    if (resource.data == nullptr || resource.size != resources.collectionSize)
        return;

    const auto parsed = parseBoundedJson (textOfResource (resource));
    collectionNames.clear();
    if (const auto* names = parsed["assetNames"].getArray())
        for (const auto& name : *names)
            collectionNames.insert (name.toString());
}

//==============================================================================
juce::String AmbienceCatalogue::normaliseAssetText (const juce::String& text)
{
    // "RXd" is matched with its capitals, so it has to go before the text is lower-cased.
    // "Quiet_Hall_02" becomes "quiet hall". Only the ends are trimmed, so digits removed between
    // two words leave two spaces there.
    return text.replace ("_", " ").replace ("RXd", "").removeCharacters ("0123456789").trim().toLowerCase();
}

juce::String AmbienceCatalogue::makeAssetText (const juce::String& baseName, const juce::String& catID) const
{
    juce::StringArray parts;
    parts.addTokens (baseName, "_", "\"");

    // In a four-part name with a known supplier tag only the second part describes the sound:
    // "AMBRoom_Quiet Hall_VRDL_01" gives "Quiet Hall". Any other form keeps everything after the
    // first underscore, which is nothing when there is no underscore.
    const auto descriptive = parts.size() == 4 && supplierTags.contains (parts[2])
                                 ? parts[1]
                                 : baseName.fromFirstOccurrenceOf ("_", false, false);

    // An unknown CatID gives no category words rather than an error.
    const auto repaired = repairCatID (catID);
    if (categoryTable == nullptr || ! categoryTable->hasCatID (repaired))
        return normaliseAssetText (descriptive);

    // The category's own commas go, so that the one added below is the only separator between
    // category and description. A category "AMBIENCE, ROOM" with "Quiet Hall" would give "ambience
    // room, quiet hall".
    const auto words = categoryTable->getCategory (repaired).removeCharacters (",").toLowerCase();
    return normaliseAssetText (words + ", " + descriptive);
}

// Asks for the ID exactly as given. Spellings that repairCatID would mend are not mended here.
bool AmbienceCatalogue::isKnownCatID (const juce::String& catID) const
{
    return categoryTable != nullptr && categoryTable->hasCatID (catID);
}

// The result is the key shared by records, positions and packed, so a change to the prefix rule
// moves assets between the groups that are ranked separately.
juce::String AmbienceCatalogue::categoryOf (const juce::String& catID)
{
    return catID.startsWith ("AMB") ? "Ambience" : "Other";
}

juce::String AmbienceCatalogue::baseNameOf (const juce::String& path)
{
    // Both separators count on every platform. lastIndexOfChar gives -1 when there is none, so
    // adding 1 starts at the first character. Only the last extension is dropped: "Hall.v2.wav"
    // gives "Hall.v2".
    const auto name = path.substring (std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

//==============================================================================
AmbienceCatalogue::CacheContent AmbienceCatalogue::readCache (const juce::File& file)
{
    CacheContent content;

    // A missing file is no reason to set anything aside: the content is simply empty and not
    // usable.
    if (! file.exists())
        return content;

    // One bad entry rejects the whole cache. The entries read so far are dropped, usable stays
    // false, and the status file goes through keepAside along with the cache.
    const auto setAside = [this, &file, &content]
    {
        keepAside (file);
        keepAside (files.status);
        content.entries.clear();
        return content;
    };

    // exists() is also true for a folder, so that case is settled before any reading.
    if (file.isDirectory())
        return setAside();

    const auto document = readBoundedJsonFile (file);
    // Looking up the key is harmless when the document is not an object, since it gives a void var
    // and hence a null list. The test below relies on that.
    const auto* list = document[filesEmbeddingsKey].getArray();
    if (document.getDynamicObject() == nullptr || list == nullptr || isAnotherEncoders (document, embedder)
        || isMadeWithoutModel (document, *list, embeddingsKey, embedder))
        return setAside();

    content.entries.reserve ((size_t) list->size());
    for (const auto& element : *list)
    {
        const auto& fileName = element[fileNameKey];
        const auto& catID = element[catIdKey];
        const auto& assetName = element[assetNameKey];
        auto vector = readFiniteFloats (element[embeddingsKey]);

        // The vector's length can be checked only against a loaded model. Without one, any vector
        // that readFiniteFloats accepts is taken.
        if (element.getDynamicObject() == nullptr || ! fileName.isString() || ! catID.isString() || ! assetName.isString()
            || ! vector || (embedder.hasModel() && (int) vector->size() != embedder.getDimension()))
            return setAside();

        content.entries.push_back ({ catID.toString(), fileName.toString(), assetName.toString(), std::move (*vector) });
    }

    // Set only after every entry has passed, so that callers can tell an accepted cache from a
    // missing or refused one, whose entries are empty too.
    content.usable = true;
    return content;
}

// These five go together: positions holds indices into assetTexts, and packed mirrors records.
// Clearing one alone would leave the others pointing at the wrong assets. Collection names and
// examples stay.
void AmbienceCatalogue::clearAssets()
{
    const juce::ScopedLock scope (lock);
    records.clear();
    assetTexts.clear();
    positions.clear();
    keywordIndex.reset();
    packed.clear();
}

void AmbienceCatalogue::appendRecord (AssetRecord record)
{
    const auto category = categoryOf (record.catID);
    // The position is taken before the text is added, so it is the index that text will get. If
    // two assets are already present, the new one gets 2. Within a category, entry i of positions
    // and entry i of records describe the same asset, and rankAssets depends on that.
    positions[category].push_back ((uint64_t) assetTexts.size());
    assetTexts.push_back (record.assetName);
    // The move comes last because the lines above still read the record.
    records[category].push_back (std::move (record));
}

// Has to follow each batch of appendRecord calls. Until it runs, the keyword index does not cover
// the new texts and packed is shorter than records.
void AmbienceCatalogue::rebuildKeywordIndex()
{
    if (assetTexts.empty())
        keywordIndex.reset();
    else
        keywordIndex = std::make_unique<KeywordIndex> (assetTexts);

    packed.clear();
    for (const auto& [category, list] : records)
    {
        auto& p = packed[category];
        // The first record sets the dimension for its category. A record of another length keeps
        // its slot, filled with zeros and marked unusable, so that indices still agree with
        // records. With dimension 4, record 2 starts at float 8.
        p.dimension = list.empty() ? 0 : list.front().embedding.size();
        p.values.assign (p.dimension * list.size(), 0.0f);
        p.usable.assign (list.size(), false);
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].embedding.size() != p.dimension)
                continue;
            std::copy (list[i].embedding.begin(), list[i].embedding.end(), p.values.begin() + (std::ptrdiff_t) (i * p.dimension));
            p.usable[i] = true;
        }
    }
}

// Both callers hold the lock throughout, so no reader sees the catalogue half replaced. Entries
// whose base name is not in the collection are left out, which means all of them if no names are
// loaded.
void AmbienceCatalogue::replaceCatalogue (const std::vector<AssetRecord>& entries)
{
    clearAssets();
    for (const auto& entry : entries)
        if (collectionNames.count (baseNameOf (entry.fileName)) > 0)
            appendRecord (entry);
    rebuildKeywordIndex();
}

bool AmbienceCatalogue::loadEmbeddingsCache (const juce::File& file)
{
    const juce::ScopedLock scope (lock);

    // A missing file leaves the present catalogue alone. A file that exists but is refused by
    // readCache replaces it with an empty one.
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return false;

    auto content = readCache (file);
    replaceCatalogue (content.entries);
    return content.usable;
}

void AmbienceCatalogue::addAsset (const juce::File& file)
{
    const juce::ScopedLock scope (lock);

    const auto before = assetTexts.size();
    const auto baseName = baseNameOf (file.getFullPathName());
    // Files outside the collection are skipped silently, as are those with an unknown category or
    // too few bytes below. Callers get no sign of it.
    if (categoryTable == nullptr || collectionNames.count (baseName) == 0)
        return;

    const auto catID = repairCatID (catIdOf (baseName));
    if (! categoryTable->hasCatID (catID) || file.getSize() < minimumAssetBytes)
        return;

    // The same text is stored for the keyword index and given to the embedder, so both halves of
    // the ranking describe the asset in the same words.
    const auto text = makeAssetText (baseName, catID);
    appendRecord ({ catID, file.getFullPathName(), text, embedder.embed (text.toStdString()) });

    // rebuildAssets indexes once after all its files.
    if (! rebuilding && assetTexts.size() != before)
        rebuildKeywordIndex();
}

bool AmbienceCatalogue::rebuildAssets (const juce::Array<juce::File>& filesToAdd,
                                       const std::function<void (bool)>& notifyAvailability,
                                       const std::function<bool()>& shouldStop)
{
    // Returns before the first notification and before clearing, so without a model the present
    // catalogue stays available.
    if (! embedder.hasModel())
        return false;

    const juce::ScopedLock scope (lock);
    const auto notify = [&notifyAvailability] (bool available) { if (notifyAvailability) notifyAvailability (available); };

    // The callback runs with the lock held, here and at both ends below, so it must not wait for
    // another thread that needs this lock.
    notify (false);
    clearAssets();

    {
        // Makes addAsset skip its own indexing, which would otherwise rebuild everything once per
        // file. The former value returns at the end of this block, on the early return too.
        const juce::ScopedValueSetter<bool> indexOnce (rebuilding, true);

        for (const auto& file : filesToAdd)
        {
            addAsset (file);

            // Asked after each file, so a stop request still lets the current file finish.
            // Stopping leaves the catalogue empty rather than restoring the earlier one, and the
            // cache file is not written.
            if (shouldStop && shouldStop())
            {
                clearAssets();
                notify (true);
                return false;
            }
        }
    }

    rebuildKeywordIndex();
    // Saving also replaces the catalogue in memory with the merged content of cache and new
    // assets. Availability is announced afterwards whether or not the file could be written.
    const auto saved = saveEmbeddingsCache();
    notify (true);
    return saved;
}

juce::String AmbienceCatalogue::writeCacheText (const std::map<juce::String, std::vector<AssetRecord>>& merged) const
{
    juce::Array<juce::var> list;
    // The map iterates in key order, so "Ambience" entries are written before "Other" ones,
    // whatever order they were added in.
    for (const auto& [category, entries] : merged)
    {
        for (const auto& entry : entries)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty (fileNameKey, entry.fileName);
            object->setProperty (catIdKey, entry.catID);
            object->setProperty (assetNameKey, entry.assetName);
            object->setProperty (embeddingsKey, floatsToVar (entry.embedding));
            list.add (juce::var (object));
        }
    }

    auto* root = new juce::DynamicObject();
    // Without a loaded model there is no encoder to name, so the key is left out.
    if (embedder.hasModel())
        root->setProperty (encoderKey, embedder.getModelStamp().toVar());
    root->setProperty (filesEmbeddingsKey, list);
    return juce::JSON::toString (juce::var (root), false, 15);
}

bool AmbienceCatalogue::saveEmbeddingsCache()
{
    const juce::ScopedLock scope (lock);

    const auto& file = files.cache;
    file.getParentDirectory().createDirectory();

    // Other processes merge into the same file: read, merge and replace under their shared lock.
    const platform::InterProcessFileLock::Scoped shared (cacheLock, files.lockTimeoutMs);

    std::map<juce::String, std::vector<AssetRecord>> merged;
    // The loop extends the life of the temporary content that readCache returns, so its entries
    // can be moved out one by one. A refused cache contributes nothing, and the file is then
    // written from the records alone.
    for (auto& entry : readCache (file).entries)
        merged[categoryOf (entry.catID)].push_back (std::move (entry));
    for (const auto& [category, list] : records)
        for (const auto& record : list)
            merged[category].push_back (record);

    // Without the shared lock the && stops before the file is touched, and the method reports
    // false.
    const auto written = shared.isLocked() && replaceFileContent (file, writeCacheText (merged)) == FileReplacementResult::written;

    // What the file now holds (or, after a failed save, what it held and what was added).
    std::vector<AssetRecord> flat;
    for (auto& [category, list] : merged)
        for (auto& record : list)
            flat.push_back (std::move (record));
    replaceCatalogue (flat);

    return written;
}

//==============================================================================
float AmbienceCatalogue::denseScore (const float* vector, const float* query, size_t n) noexcept
{
    // Eight running sums, so that the additions need not wait for one another.
    float sums[8] = {};
    // With n = 19 the first loop covers 0 to 15 in two steps of eight, and the second adds 16 to
    // 18 to the first sum. Both pointers must have n floats behind them, as nothing here checks.
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t j = 0; j < 8; ++j)
            sums[j] += vector[i + j] * query[i + j];
    for (; i < n; ++i)
        sums[0] += vector[i] * query[i];
    // Float addition rounds differently in another order, so regrouping these sums can change the
    // last digits of a score.
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

float AmbienceCatalogue::denseScore (const std::vector<float>& vector, const std::vector<float>& query)
{
    // Vectors that cannot be compared score 0 instead of raising an error.
    if (query.empty() || vector.size() != query.size())
        return 0.0f;
    return denseScore (vector.data(), query.data(), query.size());
}

std::vector<float> AmbienceCatalogue::computeDenseScores (const juce::String& category, const std::vector<float>& query) const
{
    const juce::ScopedLock scope (lock);

    std::vector<float> scores;
    const auto found = records.find (category);
    if (found == records.end())
        return scores;

    const auto& list = found->second;
    const auto side = packed.find (category);
    // The packed copy is used only while it matches records. It can lag when an asset has been
    // appended but not yet indexed, or have another dimension than the query. The loop at the end
    // then scores each record from its own vector.
    if (side != packed.end() && side->second.usable.size() == list.size() && side->second.dimension == query.size() && ! query.empty())
    {
        const auto& p = side->second;
        // Records marked unusable keep this 0, the same score that the slower path gives a vector
        // of the wrong length.
        scores.resize (list.size(), 0.0f);
        for (size_t i = 0; i < list.size(); ++i)
            if (p.usable[i])
                scores[i] = denseScore (p.values.data() + i * p.dimension, query.data(), p.dimension);
        return scores;
    }

    scores.reserve (list.size());
    for (const auto& record : list)
        scores.push_back (denseScore (record.embedding, query));
    return scores;
}

std::vector<float> AmbienceCatalogue::computeFractionalRanks (const std::vector<float>& scores)
{
    // Each score carries its index, so that ranks can be written back in the original order after
    // sorting.
    std::vector<std::pair<float, size_t>> sorted;
    sorted.reserve (scores.size());
    for (size_t i = 0; i < scores.size(); ++i)
        sorted.emplace_back (sortKey (scores[i]), i);

    // Equal scores share their rank, so their order among themselves does not matter.
    std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<float> ranks (scores.size(), 0.0f);
    for (size_t start = 0; start < sorted.size();)
    {
        auto end = start + 1;
        while (end < sorted.size() && sorted[end].first == sorted[start].first)
            ++end;

        // A run of equal scores gets the average of the places it fills. For 0.9, 0.5, 0.5, 0.1
        // the middle run has start 1 and end 3, so its rank is 2 + 1/2 = 2.5, and the ranks are 1,
        // 2.5, 2.5 and 4.
        const auto rank = (float) (start + 1) + (float) (end - start - 1) / 2.0f;
        for (auto i = start; i < end; ++i)
            ranks[sorted[i].second] = rank;
        start = end;
    }
    return ranks;
}

std::vector<float> AmbienceCatalogue::fuseRanks (const std::vector<float>& dense, const std::vector<float>& keyword, float k, float w)
{
    // Keyword scores are matched to the dense ones by index. Missing ones count as 0 and surplus
    // ones are cut off, so the loop below cannot run past the end.
    auto aligned = keyword;
    aligned.resize (dense.size(), 0.0f);

    const auto denseRanks = computeFractionalRanks (dense);
    const auto keywordRanks = computeFractionalRanks (aligned);
    const auto keywordWeight = 1.0f - w;

    std::vector<float> fused (dense.size());
    // Ranks start at 1, so a k of 0 or more cannot divide by zero. With k = 1 and w = 0.8, dense
    // rank 1 and keyword rank 3 give 0.4 + 0.05 = 0.45, ahead of ranks 2 and 1 with about 0.367.
    // If no keyword matches, the equal scores share one rank and the dense order decides.
    for (size_t i = 0; i < dense.size(); ++i)
        fused[i] = w / (k + denseRanks[i]) + keywordWeight / (k + keywordRanks[i]);
    return fused;
}

std::vector<std::pair<float, int>> AmbienceCatalogue::selectTopCandidates (std::vector<std::pair<float, int>> pairs)
{
    // The count is capped at the number of pairs, since partial_sort needs its middle iterator
    // inside the range. Only that many are put in order, and the order among equal scores is
    // unspecified.
    const auto count = std::min (maximumCandidates, pairs.size());
    const auto better = [] (const auto& a, const auto& b) { return sortKey (a.first) > sortKey (b.first); };
    std::partial_sort (pairs.begin(), pairs.begin() + (std::ptrdiff_t) count, pairs.end(), better);
    pairs.resize (count);
    return pairs;
}

std::vector<AssetRecord> AmbienceCatalogue::rankAssets (const juce::String& cleanedDescription, const std::vector<float>& query,
                                                        const juce::String& category)
{
    const juce::ScopedLock scope (lock);

    const auto found = records.find (category);
    if (keywordIndex == nullptr || found == records.end())
        return {};

    const auto& categoryRecords = found->second;
    const auto dense = computeDenseScores (category, query);

    // Gives the reference below an object that outlives the statement, without copying the
    // positions in the usual case.
    static const std::vector<uint64_t> none;
    const auto positionsFound = positions.find (category);
    const auto& categoryPositions = positionsFound == positions.end() ? none : positionsFound->second;

    const auto keyword = keywordIndex->getScores (cleanedDescription, categoryPositions);
    // The embedding order carries 0.8 of the weight and the keyword order the remaining 0.2.
    const auto fused = fuseRanks (dense, keyword, 1.0f, 0.8f);

    std::vector<std::pair<float, int>> pairs;
    pairs.reserve (fused.size());
    for (size_t i = 0; i < fused.size(); ++i)
        pairs.emplace_back (fused[i], (int) i);

    std::vector<AssetRecord> ranked;
    std::set<juce::String> taken;
    for (const auto& [score, i] : selectTopCandidates (std::move (pairs)))
    {
        const auto& record = categoryRecords[(size_t) i];
        // Assets with the same text count once, and the best placed one wins. Numbered takes such
        // as "Hall_01" and "Hall_02" share a text because digits are removed. Duplicates use up
        // candidate places, so fewer than maximumAssetsPerCategory may come back.
        if (! taken.insert (record.assetName).second)
            continue;

        // A copy, so the result stays valid when the catalogue changes after the lock is released.
        ranked.push_back (record);
        if (ranked.size() == maximumAssetsPerCategory)
            break;
    }
    return ranked;
}

juce::StringArray AmbienceCatalogue::findNearestExamples (const std::vector<float>& query) const
{
    const juce::ScopedLock scope (lock);

    // Points at the examples' own strings to avoid copying them while sorting. The pointers hold
    // because examples is not changed under the lock, and the chosen strings are copied into the
    // result.
    std::vector<std::pair<float, const juce::String*>> scored;
    for (const auto& example : examples)
        scored.emplace_back (sortKey (denseScore (example.embedding, query)), &example.presetJson);

    const auto better = [] (const auto& a, const auto& b)
    {
        // Equal scores are ordered by preset text, the greater first, so the same query gives the
        // same list whatever order the examples were loaded in.
        return a.first != b.first ? a.first > b.first : a.second->compare (*b.second) > 0;
    };
    const auto count = std::min (maximumExamples, scored.size());
    std::partial_sort (scored.begin(), scored.begin() + (std::ptrdiff_t) count, scored.end(), better);

    juce::StringArray best;
    for (size_t i = 0; i < count; ++i)
        best.add (*scored[i].second);
    return best;
}
}
