/*
 * Turns the sample paths stored in presets into files on this machine, reports those that cannot
 * be found, and proposes folder relinks once a search has found files again. A stored path is
 * first put into local form; a factory path is then re-rooted under the current factory-asset
 * root, while the missing check sends other paths through the shared SampleRelinks table. The
 * report for a preset walks its modules and joins one line per missing path. Relink proposals work
 * on path text alone: missing files vote for pairs of folders, and the strongest pair of a folder
 * may become a candidate.
 */
#include "core/SampleResolution.h"

#include "constants/ContentLibraryKeys.h"
#include "core/DataFolders.h"
#include "constants/ModuleSystemConstants.h"
#include "constants/StateIds.h"
#include "core/XmlText.h"
#include "platform/StoredPaths.h"
#include "core/Profiler.h"

#include <map>

namespace
{
    const juce::String& factoryAssetsName = vardel::constants::contentLibraryKeys().factoryAssetsFolderName;

    // An empty or relative path gives the default File, which never exists, so existence checks
    // count it as missing. The File constructor expects an absolute path and must not see such
    // text.
    juce::File asFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    bool holdsAudioFile (const juce::File& folder)
    {
        // Goes through subfolders and stops at the first audio file; noCycles keeps a symlink that
        // leads back to a parent from making the walk endless.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
            if (vardel::isAudioFile (entry.getFile().getFullPathName()))
                return true;

        return false;
    }

    juce::StringArray splitLines (const juce::String& text)
    {
        // "\r\n", "\r" and "\n" all end a line. The empty set of quote characters keeps quotation
        // marks inside a path as plain text.
        auto lines = juce::StringArray::fromTokens (text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'), "\n", "");
        lines.removeEmptyStrings();
        return lines;
    }

    juce::String checkStoredPath (const juce::String& path)
    {
        return checkSamplePaths (path, path.contains (factoryAssetsName));
    }

    // A path as text: its root ("/", "\", "D:" or nothing) and its components.
    struct PathText
    {
        explicit PathText (const juce::String& path)
        {
            // A backslash is used only when the path holds no "/". "D:\Old\Kicks\a.wav" gets the
            // root "D:", the parts Old, Kicks and a.wav, and is rebuilt with backslashes.
            separator = path.containsChar ('\\') && ! path.containsChar ('/') ? '\\' : '/';
            auto rest = path;

            if (path.length() >= 2 && path[1] == ':')
            {
                root = path.substring (0, 2);
                rest = path.substring (2);
            }
            else if (path.startsWithChar ('/') || path.startsWithChar ('\\'))
            {
                root = juce::String::charToString (path[0]);
            }

            parts.addTokens (rest, "/\\", "");
            parts.removeEmptyStrings();
        }

        bool isRootAfter (int levels) const { return parts.size() - levels <= 0; }

        // Rebuilds the path without its last components: one level up from "D:\Old\Kicks\a.wav" is
        // "D:\Old\Kicks". When no part is left, the result is the bare root.
        juce::String ancestor (int levels) const
        {
            auto text = root;
            for (int i = 0; i < parts.size() - levels; ++i)
            {
                // A root that is itself the separator gets no second one, so "/Old" does not
                // become "//Old".
                if (text.isNotEmpty() && ! text.endsWithChar (separator))
                    text += juce::String::charToString (separator);
                text += parts[i];
            }
            return text;
        }

        juce::String name() const { return parts.isEmpty() ? juce::String() : parts[parts.size() - 1]; }

        juce::String root;
        juce::StringArray parts;
        juce::juce_wchar separator = '/';
    };

    // Counts equal components from the end, ignoring case: "D:\Old\Kicks\a.wav" and
    // "/New/kicks/A.wav" share two.
    int countMatchingTrailingComponents (const PathText& a, const PathText& b)
    {
        int score = 0;
        while (score < a.parts.size() && score < b.parts.size()
               && a.parts[a.parts.size() - 1 - score].equalsIgnoreCase (b.parts[b.parts.size() - 1 - score]))
            ++score;
        return score;
    }

    struct Vote
    {
        juce::String to;
        int votes = 0;
        // Stays true only while every vote matched by file name alone, which is the weakest
        // evidence for a moved folder.
        bool nameOnly = true;
    };

    struct VoteGroup
    {
        juce::String from;
        std::vector<Vote> votes;
    };

    // Searches ignoring case and keeps the spelling seen first. The returned reference holds only
    // until the next addition to the same vector, which may move the items.
    template <typename Item>
    Item& findOrAdd (std::vector<Item>& items, const juce::String& key, juce::String Item::* field)
    {
        for (auto& item : items)
            if ((item.*field).equalsIgnoreCase (key))
                return item;

        items.emplace_back();
        items.back().*field = key;
        return items.back();
    }
}

juce::String reRootFactoryPath (const juce::String& localPath)
{
    // The tail keeps the factory folder's own name, so the samples path it is appended to stands
    // for the parent of that folder.
    const auto at = localPath.indexOfIgnoreCase (factoryAssetsName);
    const auto tail = at < 0 ? juce::String() : localPath.substring (at);

    auto root = readSamplesPath();
    if (! root.endsWithChar ('/') && ! root.endsWithChar ('\\'))
        root += juce::File::getSeparatorString();

    return root + tail;
}

juce::String toWindowsDataPath (const juce::String& path)
{
    return vardel::platform::toLocalPath (path);
}

juce::File resolveStoredSamplePath (const juce::String& storedPath)
{
    const auto local = toWindowsDataPath (storedPath);
    if (! storedPath.contains (factoryAssetsName))
        return asFile (local);

    return asFile (reRootFactoryPath (local));
}

juce::Array<juce::File> loadFiles (const juce::StringArray& storedPaths)
{
    ProfilerScope scope ("samples.resolve");
    juce::Array<juce::File> files;

    for (const auto& path : storedPaths)
    {
        const auto file = resolveStoredSamplePath (path);

        // The folder test comes last because it may have to walk a whole tree.
        if (file.existsAsFile() || (file.isDirectory() && holdsAudioFile (file)))
            files.add (file);
    }

    return files;
}

juce::String checkSamplePaths (const juce::String& storedPath, bool isFactoryPath)
{
    if (storedPath.isEmpty())
        return {};

    if (Profiler::isEnabled())
        Profiler::getInstance().addToCounter ("missingSamples.pathsChecked", 1);

    const auto local = toWindowsDataPath (storedPath);

    if (isFactoryPath)
    {
        const auto candidate = reRootFactoryPath (local);
        return asFile (candidate).exists() ? juce::String() : candidate + "\n";
    }

    // The report names the stored path, not where a relink would have taken it.
    return asFile (SampleRelinks::getInstance().resolve (local)).exists() ? juce::String() : local + "\n";
}

juce::String findMissingSamplesInState (const juce::ValueTree& state)
{
    namespace ids = vardel::ids;
    juce::String fromSamplePaths, fromSamples;

    for (const auto& module : state.getChildWithName (ids::VWIDGETS))
    {
        const auto type = module.getProperty (ids::type).toString();
        if (! module.hasType (ids::VWIDGET) || (type != "CoreEngine" && type != "Morphane"))
            continue;

        const auto customParameters = module.getChildWithName (ids::CUSTOMPARAMS);

        // A module without this child gives an invalid tree, whose property reads as empty text
        // and so adds no lines.
        const auto samplePaths = customParameters.getChildWithProperty (ids::id, "SamplePaths");
        for (const auto& line : splitLines (samplePaths.getProperty (ids::value).toString()))
            fromSamplePaths += checkStoredPath (line);

        for (const auto& sample : customParameters.getChildWithName (ids::SAMPLES))
            fromSamples += checkStoredPath (sample.getProperty (ids::path).toString());
    }

    // The two reports are not joined: one missing SamplePaths line in any module hides the SAMPLES
    // report of all modules.
    return fromSamplePaths.isNotEmpty() ? fromSamplePaths : fromSamples;
}

juce::String findMissingSamples (const juce::File& presetFile)
{
    ProfilerScope scope ("missingSamples");
    // Relinks saved by another instance are picked up once per preset, before the paths are
    // resolved against the table.
    SampleRelinks::getInstance().reloadIfChanged();

    juce::String error;
    const auto xml = vardel::parseXmlFile (presetFile, error);
    if (xml == nullptr || error.isNotEmpty())
        return {};

    return findMissingSamplesInState (juce::ValueTree::fromXml (*xml));
}

std::vector<SampleRelink> findRelinkCandidates (const juce::StringArray& missingPaths, const juce::StringArray& foundPaths)
{
    // Lower-case keys make the lookup ignore case; found files with the same name stay together as
    // rivals.
    std::map<juce::String, juce::StringArray> foundByName;
    for (const auto& found : foundPaths)
        foundByName[PathText (found).name().toLowerCase()].add (found);

    // The number of missing files directly in each folder, used at the end to judge matches by
    // name alone.
    std::map<juce::String, int> missingPerParent;
    for (const auto& missing : missingPaths)
        if (SampleRelinks::isAbsolutePath (missing))
            ++missingPerParent[PathText (missing).ancestor (1)];

    std::vector<VoteGroup> groups;

    for (const auto& missing : missingPaths)
    {
        if (! SampleRelinks::isAbsolutePath (missing) || missing.contains (factoryAssetsName))
            continue;

        const PathText missingPath (missing);
        const auto sameName = foundByName.find (missingPath.name().toLowerCase());
        if (sameName == foundByName.end())
            continue;

        // The found file sharing the most trailing components wins; on a tie the earlier one in
        // the input stays.
        int bestScore = 0;
        juce::String best;
        for (const auto& found : sameName->second)
        {
            const int score = countMatchingTrailingComponents (missingPath, PathText (found));
            if (score > bestScore)
            {
                bestScore = score;
                best = found;
            }
        }

        if (bestScore == 0)
            continue;

        // Dropping the shared tail leaves the folders that differ: "D:/Old/Kicks/a.wav" found as
        // "/New/Kicks/a.wav" scores 2 and gives "D:/Old" to "/New". For "/Kicks/a.wav" two levels
        // would leave just the root, so the level falls to 1 and the pair is "/Kicks" to
        // "/New/Kicks".
        int level = bestScore;
        while (level > 1 && missingPath.isRootAfter (level))
            --level;

        const auto from = missingPath.ancestor (level);
        const auto to = PathText (best).ancestor (level);
        // A file lying directly in a root is skipped, since its relink would cover the whole root;
        // equal folders leave nothing to relink.
        if (missingPath.isRootAfter (level) || from.equalsIgnoreCase (to))
            continue;

        auto& vote = findOrAdd (findOrAdd (groups, from, &VoteGroup::from).votes, to, &Vote::to);
        ++vote.votes;
        vote.nameOnly = vote.nameOnly && bestScore == 1;
    }

    std::vector<SampleRelink> candidates;
    for (const auto& group : groups)
    {
        // A group is created together with its first vote, so front() is valid. On equal votes the
        // pair proposed first stays.
        const Vote* chosen = &group.votes.front();
        for (const auto& vote : group.votes)
            if (vote.votes > chosen->votes)
                chosen = &vote;

        const auto parent = missingPerParent.find (group.from);
        const int missingInFolder = parent == missingPerParent.end() ? 0 : parent->second;
        // Name-only matches need two votes, or one when the folder misses a single file. With
        // a.wav and b.wav missing and only a.wav found elsewhere, 1 < 2 drops the pair.
        if (chosen->nameOnly && chosen->votes < std::min (missingInFolder, 2))
            continue;

        candidates.push_back ({ group.from, chosen->to });
    }

    return candidates;
}
