#pragma once

#include "analysis/SampleEngine.h"
#include "engines/LiveGrains.h"
#include "core/ResourceLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace vardel
{
    /** Base of the engines' sounds: plays every note on every channel. */
    class VardelSynthesiserSound : public juce::SynthesiserSound
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<VardelSynthesiserSound>;

        ~VardelSynthesiserSound() override = default;
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
        virtual void prepareSound() {}
        /** The engine of a sample sound; none here. */
        virtual SampleEngine* getSampleEngine() { return nullptr; }
    };

    /** The loaded samples of one engine module, shared by its model (loads), its processors
        (render) and its views (display). Readers enter the lock around each block or paint and
        skip their work while it is closed; it is closed from construction until a load opens it. */
    class VardelSampleOscillatorSound : public VardelSynthesiserSound,
                                        public ResourceLock
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<VardelSampleOscillatorSound>;

        /** Told on the message thread after the samples were replaced. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void samplesLoaded (Ptr sound) = 0;
        };

        /** One entry per sample; a file that is not given (or cannot be read) gets an empty
            record that plays nothing. */
        struct LoadResult
        {
            /** False when a reader kept the lock past its time-out: the old samples stay. */
            bool replaced = false;
            /** The files that could not be read, in order. */
            juce::StringArray unreadable;
            /** No file could be read: nothing was replaced and the old samples stay. */
            bool nothingReadable = false;
        };

        VardelSampleOscillatorSound();
        ~VardelSampleOscillatorSound() override;

        SampleEngine* getSampleEngine() override { return &engine; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        /** The loader (message thread): reads every file into a new joined buffer with one
            record each, then swaps them in and opens the lock. When no file can be read it
            changes nothing. */
        LoadResult loadSampleFiles (const juce::Array<juce::File>& files);

        /** Stops the analysis, closes the lock (left closed) and empties the samples. */
        void clearSamples();

        juce::String name { "Default" };
        SampleEngine engine;
        /** The engine's sounding grains for the views, published by the voices. */
        LiveGrainPublisher liveGrains;

        static constexpr int initialChannels = 2;
        static constexpr int initialFrames = 4;

    private:
        juce::ListenerList<Listener> listeners;
        juce::AudioFormatManager formats;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelSampleOscillatorSound)
    };
}
