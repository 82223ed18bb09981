#pragma once

#include "app/EditorDesignSize.h"
#include "core/HostTypeQuery.h"
#include "core/Serialiser.h"
#include "app/TestToneGenerator.h"
#include "app/ThumbnailPeakFifo.h"
#include "preview/SFXPreviewPlayer.h"
#include "framework/VwidgetAudioProcessor.h"
#include "platform/TimedCallback.h"
#include "recorder/OfflineRenderer.h"
#include "capture/RecordingNamer.h"
#include "web/SentryConfig.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

class PackageManager;
class VardelStudio_LookAndFeel;

namespace vardel::ml
{
    class DirectoryWatcher;
    class FactoryAssetsWatcher;
}

/** Holds the message thread between messages while a processor is built on another thread (a
    plug-in host's), from before the module host until the processor's own constructor ends: a
    message the module host posts meanwhile (the start-up preset load) would otherwise reach a
    processor whose own members do not exist yet. */
class ProcessorConstructionHold
{
protected:
    ProcessorConstructionHold();
    void releaseConstructionHold() noexcept { lock.reset(); }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};

/** The one top-level processor of every deliverable: the module host with the product's buses
    and editor, and the services around the sound engine (web client, content packages,
    migrations, search watchers, error reporting and analytics, the recorder thumbnail and the
    offline renderer).

    Members are built in the order declared and destroyed in reverse; the constructor and the
    destructor run on the message thread. A service that fails while the processor is built
    is reported and left out: nothing leaves the constructor. */
class VardelStudioAudioProcessor : private ProcessorConstructionHold,
                                   public vardel::VwidgetAudioProcessor,
                                   public juce::Value::Listener
{
public:
    VardelStudioAudioProcessor();
    ~VardelStudioAudioProcessor() override;

    /** Standalone: a disabled input and the master pair. Plug-ins: an input and the master and
        four engine-tab pairs. Every bus is stereo. */
    static BusesProperties makeBusesProperties (bool standalone);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Audio path (VardelStudioAudioProcessorAudio.cpp).
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The editor that makeEditor makes; null while it is not bound. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    /** Makes the product's editor: bound by the deliverables' entry point (the editor stands
        above this folder). */
    std::function<juce::AudioProcessorEditor* (VardelStudioAudioProcessor&)> makeEditor;
    bool isMidiEffect() const override { return false; }

    //==============================================================================
    // State, editor and service hooks.
    bool isOfflineRendering() const override { return offlineRendering.load(); }
    /** The module host's state load, with the stop of a running render before it, its
        breadcrumbs and trace span, and the recorder tracks named after the loaded preset. */
    bool setState (const juce::ValueTree& newState, const juce::String& presetName) override;
    void handleAnalyticsEvent (const juce::String& eventName) override;
    void valueChanged (juce::Value& value) override;

    /** Refers to themeValue: setting it stores and applies the theme. */
    juce::Value getThemeValue() const { return juce::Value (themeValue); }
    /** Gives the current theme's colours to the shared look-and-feel (posted from other threads). */
    void applyTheme();
    /** The start-up rule of the seasonal theme. */
    void checkSeasonalTheme();

    /** Saves the state and loads it back (after a sign-in). */
    void reloadState();
    /** Replaces the factory-assets watcher by a new one on the current factory assets folder. */
    void startFactoryAssetsWatcher();
    /** After the factory library moved: new package folders, fresh embeddings, a new watcher. */
    void resetFactoryAssetEmbeddings();

    static juce::String getEditorModeName (int mode);

    /** The ten channels the module host renders into from start on: the block's own channels
        where it has them (under Pro Tools only the first of channels that share memory) and the
        spare buffer's for the rest. */
    static void collectModuleHostChannels (juce::AudioBuffer<float>& buffer, int start, juce::AudioBuffer<float>& spare,
                                           bool proTools, float** channels);

    //==============================================================================
    // Offline rendering (VardelStudioAudioProcessorRender.cpp).

    /** Renders seconds of the autoplayed sound into the mix file and, with stems on, four stem
        files. onComplete (renderer thread) gets true when files were written; false at once
        when the processor is not prepared or a render already runs. */
    void performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                  std::function<void (float)> onProgress);
    /** Stops a running render, waiting up to 5000 ms for it. */
    void stopOfflineRendering();

    /** The mix file (track 0) or stem file (tracks 1-4) of a render called fileName, with the
        engine-tab labels as stem names. */
    static juce::File renderFileFor (const juce::String& fileName, int track, const juce::StringArray& labels,
                                     const juce::File& mixFolder, const juce::File& stemFolder);

    //==============================================================================
    std::shared_ptr<PackageManager> getPackageManager() const { return packageManager; }
    juce::Value getEditorModeValue() { return juce::Value (editorModeValue); }
    juce::Value getPresetIconSizeValue() { return juce::Value (presetIconSizeValue); }

    bool isStandaloneProgram() const noexcept { return isStandalone; }
    bool isPreparedToPlay() const noexcept { return isPrepared.load(); }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    bool areStemsEnabled() const noexcept { return stemsEnabled.load(); }
    bool isErrorReportingSetUp() const noexcept { return sentryConfig != nullptr; }
    const vardel::ml::FactoryAssetsWatcher* getFactoryAssetsWatcher() const noexcept { return factoryAssetsWatcher.get(); }
    const vardel::ml::DirectoryWatcher* getTextToPresetWatcher() const noexcept { return textToPresetWatcher.get(); }
    const vardel::OfflineRenderer& getOfflineRenderer() const noexcept { return offlineRenderer; }

    /** Copies the "enable_stems" setting into the stems flag (every second, on the message thread). */
    void refreshStemsSetting();

    /** The width and height the plug-ins store as the last editor size at construction. */
    static constexpr int defaultEditorWidth = vardel::editor_design::width, defaultEditorHeight = vardel::editor_design::height;

private:
    class RecorderConfigTimer : public juce::Timer
    {
    public:
        explicit RecorderConfigTimer (VardelStudioAudioProcessor& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override { owner.refreshStemsSetting(); }

    private:
        VardelStudioAudioProcessor& owner;
    };

    void buildServices();
    void setUpErrorReporting();
    void setUpPresetIconSize();
    void setUpAnalytics();
    void countDownNewIconOpens();
    void shutDownServices();

    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, juce::MidiBuffer& midi,
                       bool onRenderThread);
    void feedThumbnail (const juce::AudioBuffer<float>& rendered, int numSamples);
    void renderFinished (const std::vector<juce::File>& files, bool autoplayWasOn, const std::function<void (bool)>& onComplete);

    /** The host as detected when the processor was built (read by the audio path, which must not ask). */
    const HostTypeQuery::Host host;
    const bool underPluginval;

    RecorderConfigTimer recorderConfigTimer { *this };
    std::unique_ptr<vardel::ml::FactoryAssetsWatcher> factoryAssetsWatcher;

public:
    /** The process-wide product look-and-feel, JUCE's default while this processor holds it. */
    const std::shared_ptr<VardelStudio_LookAndFeel> lookAndFeel;

private:
    std::shared_ptr<PackageManager> packageManager;
    vardel::Serialiser serialiser;
    std::unique_ptr<vardel::ml::DirectoryWatcher> textToPresetWatcher;

public:
    /** The editor takes a reference to it. */
    WebManager webManager;

private:
    std::unique_ptr<SentryConfig> sentryConfig;
    juce::AudioBuffer<float> outputBuffer;
    const bool isStandalone;

public:
    /** The standalone output routing writes the channel pair; the audio settings page asks for tones. */
    TestToneGenerator testTone;

private:
    std::atomic<bool> stemsEnabled { false };
    juce::Value editorModeValue;

public:
    /** The current theme key. */
    juce::Value themeValue;
    /** Whether the seasonal theme may be chosen. */
    juce::Value seasonalThemeUnlocked;

private:
    juce::Value presetIconSizeValue;

public:
    /** The recorder area binds two of its values to this one; the processor never reads it. */
    juce::Value recorderAreaValue;

    /** What the level meter of the perform views reads: the master pair's block peak,
        smoothed per sample with the attack (rising) and release (falling) coefficients. The
        audio path writes currentLevel; the meter reads it on the message thread. */
    struct LevelMeterSource
    {
        /** Audio thread: takes one block of the master pair (right may be null). */
        void process (const float* left, const float* right, int numSamples) noexcept;

        std::vector<float> levels;
        double sampleRate = 44100.0;
        double constant = -0.142;
        float attackMs = 50.0f;
        float releaseMs = 500.0f;
        float attackCoefficient = std::exp (-0.142f / 50.0f);
        float releaseCoefficient = std::exp (-0.142f / 500.0f);
        int numChannels = 1;
        std::atomic<float> currentLevel { 0.0f };
    };

    LevelMeterSource levelMeterSource;
    SFXPreviewPlayer sfxPreviewPlayer;
    SFXPreviewPlayer& getSFXPreviewPlayer() noexcept { return sfxPreviewPlayer; }

private:
    juce::AudioThumbnailCache thumbnailCache { 1 };
    juce::AudioFormatManager thumbnailFormatManager;

public:
    /** The live picture of the recording or render in the recorder area. */
    juce::AudioThumbnail recorderThumbnail { ThumbnailPeakFifo::samplesPerRecord, thumbnailFormatManager, thumbnailCache };

private:
    ThumbnailPeakFifo thumbnailPeakFifo { recorderThumbnail, vardel::VwidgetAudioProcessor::numOutputs };
    // Drains into the two members above, which outlive it: a host that destroys the processor
    // on a thread of its own waits in the timer's destructor for a drain under way.
    vardel::TimedCallback thumbnailTimer;
    int lastRecorderTake = -1;
    juce::AudioBuffer<float> thumbnailMixBuffer;
    vardel::OfflineRenderer offlineRenderer;

public:
    /** Names offline renders. */
    RecordingNamer recordingNamer;
    /** Sends a change message when a render starts or ends. */
    juce::ChangeBroadcaster offlineRenderBroadcaster;

private:
    std::atomic<bool> offlineRendering { false };
    std::atomic<bool> offlineRenderStopRequested { false };
    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    std::atomic<bool> isPrepared { false };
    juce::MidiBuffer chunkMidi;
    bool userSignedIn = false;
    /** Made on the message thread, copied by the renderer thread's completion. */
    juce::WeakReference<vardel::VwidgetAudioProcessor> weakSelf;

public:
    /** Background jobs of the editor's text-to-preset queries. */
    juce::ThreadPool jobPool { 1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudioAudioProcessor)
};

/** Unlocks and selects the seasonal theme inside the seasonal period; false outside it. */
bool unlockSeasonalTheme (VardelStudioAudioProcessor& processor);
