/*
 * Turns paths from the inbox into entries of the sample tree and gets those into the engine. Lines
 * are expanded to files and added to the tree, then reload() asks the module's gate and passes the
 * paths it grants to loadSamples(). A load that replaces the samples goes on to
 * applySampleSettings() and onLoaded; one that is held off starts the timer, which leads back to
 * reload(). Mutes and selections are matched to engine samples by index alone, so the order of the
 * list must survive the load.
 */
#include "engines/EngineSampleLoader.h"

#include "core/SampleResolution.h"
#include "framework/ModuleParameterIds.h"
#include "constants/StateIds.h"
#include "core/ErrorReport.h"
#include "core/Profiler.h"

#include <filesystem>
#include <functional>

namespace vardel
{
namespace
{
    /** After the last slash or backslash, before the last full stop after it. */
    juce::String sampleNameFor (const juce::String& path)
    {
        // Without a separator both searches give -1, so the name starts at 0; "kits/kick.v2.wav"
        // gives "kick.v2".
        const auto slash = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        const auto name = path.substring (slash + 1);
        const auto dot = name.lastIndexOfChar ('.');
        return dot < 0 ? name : name.substring (0, dot);
    }

    juce::String canonicalPathOf (const juce::File& folder)
    {
        // The error_code overload reports failure without throwing; the plain full path then
        // serves as the key.
        std::error_code error;
        const auto canonical = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        return error ? folder.getFullPathName() : juce::String (canonical.string());
    }
}

const juce::StringArray EngineSampleLoader::readableExtensions { "wav", "bwf", "aif", "aiff", "flac", "ogg" };

EngineSampleLoader::EngineSampleLoader (Vwidget& owner, SamplesTree& tree, VardelSampleOscillatorSound& soundToLoad)
    : module (owner), samples (tree), sound (soundToLoad)
{
}

EngineSampleLoader::~EngineSampleLoader()
{
    stopTimer();
}

juce::Array<juce::File> EngineSampleLoader::findSampleFilesIn (const juce::File& root)
{
    juce::Array<juce::File> found;
    std::set<juce::String> visited;
    bool limitLogged = false;

    auto logLimit = [&] (const juce::String& what) {
        if (! std::exchange (limitLogged, true))
            juce::Logger::writeToLog ("Sample folder scan of " + root.getFullPathName() + " stopped: " + what);
    };

    std::function<void (const juce::File&, int)> scan = [&] (const juce::File& folder, int depth)
    {
        // Keyed by canonical path, so a folder reached again through a link is scanned once and
        // link cycles end here.
        if (! visited.insert (canonicalPathOf (folder)).second)
            return;

        if (depth > folderScanMaximumDepth)
        {
            logLimit ("deeper than " + juce::String (folderScanMaximumDepth) + " folders");
            return;
        }

        auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                               juce::File::FollowSymlinks::noCycles);
        // Sorted because the order in which a file system lists its entries is not guaranteed.
        std::sort (children.begin(), children.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });

        for (const auto& child : children)
        {
            // Checked before each child, so once the limit is hit every enclosing scan stops at
            // its next child too.
            if (found.size() >= folderScanMaximumFiles)
            {
                logLimit (juce::String (folderScanMaximumFiles) + " files");
                return;
            }

            // substring (1) drops the extension's full stop, and the match ignores case: ".WAV" is
            // found as "wav".
            if (child.isDirectory())
                scan (child, depth + 1);
            else if (readableExtensions.contains (child.getFileExtension().substring (1), true))
                found.add (child);
        }
    };

    if (root.isDirectory())
        scan (root, 1);

    return found;
}

void EngineSampleLoader::addSamplesFromPaths (const juce::String& text)
{
    // Emptying the inbox below calls back here with nothing in it.
    if (text.isEmpty())
        return;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.isEmpty())
            continue;

        const auto local = toWindowsDataPath (line);
        // juce::File expects an absolute path; other text becomes an empty File, which is no
        // directory and so takes the single-file branch.
        const auto folder = juce::File::isAbsolutePath (local) ? juce::File (local) : juce::File();

        if (folder.isDirectory())
        {
            for (const auto& file : findSampleFilesIn (folder))
                samples.addOrReplaceSample (file.getFileNameWithoutExtension(), file.getFullPathName());
        }
        else
        {
            // The name comes from the converted path, but the line is stored as it was given;
            // loadSamples() resolves it.
            samples.addOrReplaceSample (sampleNameFor (local), line);
        }
    }

    // Cleared only after all lines are in the tree.
    if (auto* inbox = module.getCustomParameter (moduleids::CoreEngine::SamplePaths); inbox != nullptr && ! keepsInbox)
        inbox->node.setProperty (inbox->property, juce::String(), inbox->undoManager);

    reload();
}

void EngineSampleLoader::reload()
{
    if (const auto paths = module.requestSampleLoad (samples.getSamplePaths()))
        loadSamples (*paths);
}

void EngineSampleLoader::loadSamples (const juce::StringArray& paths)
{
    ProfilerScope scope ("samples.load");
    ++loadCount;

    if (Profiler::isEnabled())
        Profiler::getInstance().addToCounter ("samples.load", 1);

    // This load supersedes a retry still waiting from an earlier one.
    stopTimer();

    // One file per SAMPLE, so that selections and mutes stay with their own SAMPLE.
    juce::Array<juce::File> files;

    for (const auto& path : paths)
        files.add (resolveStoredSamplePath (path));

    // With no file to read, the samples that were loaded stay loaded.
    if (files.isEmpty())
        return;

    const auto result = sound.loadSampleFiles (files);
    // Comes before the early returns, so unreadable files are reported even when the loaded
    // samples stay.
    reportUnreadable (result.unreadable);

    if (result.nothingReadable)
        return;

    // Files were readable but the swap did not happen, so settings and onLoaded wait for the
    // retry.
    if (! result.replaced)
    {
        startTimer (retryIntervalMs);
        return;
    }

    applySampleSettings();

    if (onLoaded)
        onLoaded (! sound.engine.samples.isEmpty());
}

void EngineSampleLoader::applySampleSettings()
{
    auto& engine = sound.engine;
    const auto& tree = samples.tree;

    for (int i = 0; i < tree.getNumChildren(); ++i)
        engine.setSampleMuted (i, (bool) tree.getChild (i)[ids::mute]);

    const auto stored = samples.getSampleSelections();
    std::vector<SampleEngine::Span> selections;
    selections.reserve (stored.size());

    for (const auto& range : stored)
        selections.emplace_back (range.getStart(), range.getEnd());

    // The engine takes the stored ranges first; the loop below reads back what it made of them, so
    // this order matters.
    engine.updateSelectionRanges (selections);

    // A sample that could not be read keeps its stored selection.
    std::vector<juce::Range<int>> clipped;

    for (int j = 0; j < engine.samples.size(); ++j)
    {
        // An entry is pushed for each engine sample, keeping later selections at their own index.
        if (engine.getSampleLength (j) <= 0 && j < (int) stored.size())
        {
            clipped.push_back (stored[(size_t) j]);
            continue;
        }

        const auto [start, end] = engine.getSelectionRangeInSample (j);
        clipped.push_back ({ start, end });
    }

    samples.setSampleSelections (clipped);
}

void EngineSampleLoader::reportUnreadable (const juce::StringArray& paths)
{
    // The set lives as long as the loader, so retries and reloads report a path once.
    for (const auto& path : paths)
        if (path.isNotEmpty() && reportedPaths.insert (path).second)
            ErrorReport::capture (ErrorReport::Level::warning, "samples", "Sample file cannot be read: " + path);
}

void EngineSampleLoader::timerCallback()
{
    // A juce::Timer repeats until stopped; this makes it one-shot, and loadSamples() starts it
    // again if needed.
    stopTimer();
    reload();
}
}
