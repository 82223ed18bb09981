/*
 * Runs one offline render at a time, from request to result. performOfflineRendering raises
 * offlineRendering, switches autoplay on and hands a filled request to offlineRenderer;
 * renderFinished, reached through the request's completion or directly when the start fails, takes
 * both back and passes the files to the recorder. stopOfflineRendering sets
 * offlineRenderStopRequested, which makes renderFinished drop the files. renderFileFor names each
 * track's file, with track 0 as the mix and the tracks above it as stems.
 */
#include "app/VardelStudioAudioProcessor.h"

#include "core/DataFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "constants/StateIds.h"

// Offline rendering of the current sound into the mix file and the stem files.

namespace
{
    constexpr int stopTimeoutMs = 5000;
    constexpr int numStemTabs = 4;

    /** A label as part of a file name: nothing that leads out of its folder. */
    juce::String legalStemName (const juce::String& label)
    {
        // "../Lead" becomes "_/Lead", and createLegalFileName then drops the slash: "_Lead".
        return juce::File::createLegalFileName (label.replace ("..", "_")).trim();
    }

    /** Stem names for tabs 1-4: the tab labels, "stem0".."stem3" for missing ones, each distinct. */
    juce::StringArray makeStemNames (const juce::StringArray& labels)
    {
        juce::StringArray names;

        for (int tab = 1; tab <= numStemTabs; ++tab)
        {
            // StringArray gives an empty string for an index past its end, so a short label list
            // falls through to the "stem" name.
            auto name = legalStemName (labels[tab - 1]);

            if (name.isEmpty())
                name = "stem" + juce::String (tab - 1);

            if (names.contains (name))
                name << " " << tab;

            names.add (name);
        }

        return names;
    }
}

juce::File VardelStudioAudioProcessor::renderFileFor (const juce::String& fileName, int track, const juce::StringArray& labels,
                                                      const juce::File& mixFolder, const juce::File& stemFolder)
{
    if (track <= 0)
        return mixFolder.getChildFile (fileName);

    const auto stemNames = makeStemNames (labels);
    // Tracks count from 1 and names from 0; a track above 4 takes the fourth name.
    const auto& stem = stemNames[juce::jlimit (0, numStemTabs - 1, track - 1)];

    // The stem name goes before the last "_" part: Take_3.wav with Wind gives Take_Wind_3.wav.
    const int lastUnderscore = fileName.lastIndexOfChar ('_');
    // Both halves keep the underscore, at index 4 in Take_3.wav: "Take_" and "_3.wav". That sets
    // the stem name off on either side.
    const auto head = lastUnderscore >= 0 ? fileName.substring (0, lastUnderscore + 1) : fileName;
    const auto tail = lastUnderscore >= 0 ? fileName.substring (lastUnderscore) : fileName;

    return stemFolder.getChildFile (head + stem + tail);
}

void VardelStudioAudioProcessor::performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                                          std::function<void (float)> onProgress)
{
    // A refused call reports false at once, before any state has changed.
    if (! isPrepared.load() || offlineRendering.load() || offlineRenderer.isThreadRunning() || offlineRenderer.busy.load() != 0)
    {
        if (onComplete)
            onComplete (false);

        return;
    }

    offlineRendering = true;
    offlineRenderStopRequested = false;
    offlineRenderBroadcaster.sendChangeMessage();

    // Read before autoplay is switched on, since renderFinished needs the earlier state to restore
    // it.
    const bool autoplayWasOn = isAutoplayActive();
    setAutoplayNoteOnly (true);

    auto& settings = SettingsStore::getInstance();
    recordingNamer.setPresetName (getCurrentPresetName());
    recordingNamer.setPattern (settings.getValue (settings_keys::dnd_filename_format).toString());

    const int numTracks = (bool) settings.getValue (settings_keys::enable_stems) ? numOutputs : 1;
    const auto mixFolder = getMixRecordingsFolder();
    const auto stemFolder = getStemRecordingsFolder();
    const auto labels = getParameterManager().getCustomDataList (vardel::ids::C_E_LABELS.toString());

    vardel::OfflineRenderer::Request request;
    request.processor = this;
    request.outputFolder = getDragAndDropFolder();
    request.fileName = recordingNamer.getNextFreeFile (mixFolder);
    request.sampleRate = currentSampleRate;
    request.numTracks = numTracks;
    request.numChannels = channelsPerOutput;
    request.bitsPerSample = 24;
    request.blockSize = preparedBlockSize;
    request.durationSeconds = seconds;
    // Labels and folders are captured by value, so labels edited during the render do not change
    // the names of later tracks.
    request.trackFileFor = [labels, mixFolder, stemFolder] (const juce::String& name, int track)
    {
        return renderFileFor (name, track, labels, mixFolder, stemFolder);
    };
    // onComplete is copied, not moved, because a failed start needs it again below.
    request.onComplete = [this, autoplayWasOn, onComplete] (const std::vector<juce::File>& files)
    {
        renderFinished (files, autoplayWasOn, onComplete);
    };
    request.midiEvents.emplace();
    request.onProgress = std::move (onProgress);

    thumbnailPeakFifo.restart (currentSampleRate);

    if (! offlineRenderer.startRender (std::move (request)))
        renderFinished ({}, autoplayWasOn, onComplete);
}

void VardelStudioAudioProcessor::renderFinished (const std::vector<juce::File>& written, bool autoplayWasOn,
                                                 const std::function<void (bool)>& onComplete)
{
    // A stopped render is no take: what it wrote is not offered.
    const auto files = offlineRenderStopRequested.load() ? std::vector<juce::File>() : written;
    const double length = offlineRenderer.secondsRendered.load();

    // Cleared before the broadcast, so that listeners asking for the state find the render over.
    offlineRendering = false;
    offlineRenderBroadcaster.sendChangeMessage();

    if (autoplayWasOn != isAutoplayActive())
        setAutoplayNoteOnly (autoplayWasOn);

    if (! files.empty())
    {
        // The recorder is updated on the message thread, by which time the processor may be gone;
        // hence the weak reference and the copied files and length.
        juce::MessageManager::callAsync ([weak = weakSelf, files, length]
        {
            if (auto* processor = weak.get())
            {
                // The result goes in before the state that announces it.
                processor->getRecorder().setRenderResult (files, length);
                processor->getRecorder().setState (vardel::Recorder::renderResult);
            }
        });
    }

    // Called on the current thread without waiting for the message above, so the recorder may not
    // have the files yet.
    if (onComplete)
        onComplete (! files.empty());
}

void VardelStudioAudioProcessor::stopOfflineRendering()
{
    // Set before the thread is stopped, so that a completion arriving during the wait already sees
    // it.
    if (offlineRendering.load())
        offlineRenderStopRequested = true;

    if (offlineRenderer.busy.load() == 1 || offlineRenderer.isThreadRunning())
        if (offlineRenderer.stopThread (stopTimeoutMs))
            offlineRenderer.busy = 0;
}
