#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "framework/SamplesTree.h"
#include "framework/Vwidget.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <set>

namespace vardel
{
    /** The sample-loading flow of an engine module, on the message thread: the "SamplePaths"
        inbox, reloads of the SAMPLES list through the module's load gate, the load itself
        (one record per SAMPLE, in order) and the mute flags and selections carried into the
        engine afterwards. */
    class EngineSampleLoader : private juce::Timer
    {
    public:
        static constexpr int folderScanMaximumDepth = 16;
        static constexpr int folderScanMaximumFiles = 1000;
        /** How soon a load that a reader held off is tried again. */
        static constexpr int retryIntervalMs = 500;

        EngineSampleLoader (Vwidget& module, SamplesTree& samples, VardelSampleOscillatorSound& sound);
        ~EngineSampleLoader() override;

        /** The inbox: each line a file or a folder; folders give every audio file below them. */
        void addSamplesFromPaths (const juce::String& text);
        /** Loads the SAMPLES list, unless the load gate holds it back. */
        void reload();
        /** The "samples.load" step; an empty list, or one with no readable file, leaves the
            loaded samples as they are (the unreadable files are reported). */
        void loadSamples (const juce::StringArray& paths);
        /** Mute flags and clipped selections from the SAMPLES list into the engine, and the
            clipped selections back into the list. */
        void applySampleSettings();

        /** The audio files below a folder, sorted by path within each folder: links that lead
            back into a folder already visited are skipped, and the scan stops at depth 16 or
            after 1000 files. */
        static juce::Array<juce::File> findSampleFilesIn (const juce::File& folder);
        /** The extensions the loader reads here. */
        static const juce::StringArray readableExtensions;

        int getLoadCount() const noexcept { return loadCount; }

        /** Leaves the "SamplePaths" text in place after reading it. */
        bool keepsInbox = false;
        /** After every load that replaced the samples, with whether any sample is loaded now. */
        std::function<void (bool)> onLoaded;

    private:
        void timerCallback() override;
        void reportUnreadable (const juce::StringArray& paths);

        Vwidget& module;
        SamplesTree& samples;
        VardelSampleOscillatorSound& sound;
        std::set<juce::String> reportedPaths;
        int loadCount = 0;
    };
}
