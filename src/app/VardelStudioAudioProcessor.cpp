#include "app/VardelStudioAudioProcessor.h"
#include "modules/ModuleRegistry.h"

#include "core/Analytics.h"
#include "web/AnalyticsSuperProperties.h"
#include "core/DataFolders.h"
#include "core/LoginTrace.h"
#include "core/PresetFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsMigrations.h"
#include "core/SettingsStore.h"
#include "app/ThemeSelection.h"
#include "constants/AnalyticsCatalogue.h"
#include "constants/BuildIdentity.h"
#include "content/PackageManager.h"
#include "app/SFXServiceBindings.h"
#include "content/SFXService.h"
#include "content/packages/ContentMigrations.h"
#include "constants/StateIds.h"
#include "ml/FactoryAssetsWatcher.h"
#include "ml/search/DirectoryWatcher.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "web/AnalyticsDest.h"
#include "core/Profiler.h"

#include <iostream>
#include <map>

namespace
{
    constexpr int recorderConfigIntervalMs = 1000;

    bool isLoadedAsStandalone()
    {
        return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    }

    /** A service that fails while the processor is built is reported and left out: a host
        cannot survive an exception from a plug-in's constructor. */
    template <typename Step>
    void runGuarded (const char* what, Step&& step)
    {
        try
        {
            step();
        }
        catch (const std::exception& e)
        {
            std::cout << "Error: " << what << " failed: " << e.what() << std::endl;
            ErrorReport::capture (ErrorReport::Level::error, "processor.startup", juce::String (what) + ": " + e.what());
        }
        catch (...)
        {
            // Catches what does not derive from std::exception; there is no message to add, so the
            // name of the step has to do.
            std::cout << "Error: " << what << " failed" << std::endl;
            ErrorReport::capture (ErrorReport::Level::error, "processor.startup", what);
        }
    }

    juce::StringPairArray breadcrumbData (std::initializer_list<std::pair<const char*, juce::String>> pairs)
    {
        juce::StringPairArray data;
        for (const auto& [key, value] : pairs)
            data.set (key, value);
        return data;
    }

    std::vector<std::unique_ptr<juce::AnalyticsDestination>> makeAnalyticsDestinations()
    {
        const auto& catalogue = vardel::constants::analyticsCatalogue();
        std::vector<std::unique_ptr<juce::AnalyticsDestination>> destinations;

        // Both projects get a destination of their own with their own credentials, while event
        // numbers are turned into names by one shared catalogue.
        for (const auto* project : { &catalogue.projectA, &catalogue.projectB })
            destinations.push_back (std::make_unique<VardelAnalytics::Mixpanel::AnalyticsDest> (
                project->analyticsProjectId, project->analyticsProjectToken, project->analyticsBasicCredential,
                [] (int event) { return vardel::constants::getAnalyticsEventName (event); }, getUserDataFolder()));

        return destinations;
    }
}

//==============================================================================
ProcessorConstructionHold::ProcessorConstructionHold()
{
    // A host may construct the processor on another thread. The message thread is then held off,
    // unless this thread already has the lock; on the message thread itself, or without a message
    // manager, there is nothing to hold.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager != nullptr && ! messageManager->isThisTheMessageThread() && ! messageManager->currentThreadHasLockedMessageManager())
        lock = std::make_unique<juce::MessageManagerLock>();
}

VardelStudioAudioProcessor::VardelStudioAudioProcessor()
    : vardel::VwidgetAudioProcessor (makeBusesProperties (isLoadedAsStandalone()), vardel::ModuleRegistry::get(),
                                     StartupLoad::initPresetWhenBuilt),
      host (HostTypeQuery::current()),
      underPluginval (host == HostTypeQuery::Host::pluginval),
      lookAndFeel (getSharedLookAndFeel()),
      serialiser (vardel::Serialiser::getDefaultFile(), vardel::Serialiser::versionKey, vardel::Serialiser::defaultText),
      webManager (*this),
      isStandalone (isLoadedAsStandalone())
{
    chunkMidi.ensureSize (4096);
    weakSelf = this;
    webManager.isErrorReportingSetUp = [this] { return isErrorReportingSetUp(); };
    webManager.makeSFXService = [] (WebManager& web) { return std::make_shared<SFXService> (web, vardel::makeSFXServiceBindings()); };
    thumbnailTimer.callback = [this]
    {
        if (const auto wait = thumbnailPeakFifo.drainIntoThumbnail(); wait != thumbnailTimer.getTimerInterval())
            thumbnailTimer.startTimer (wait);
    };
    thumbnailTimer.startTimer (ThumbnailPeakFifo::drainIntervalMs);

    vardel_studio::LoginTrace::milestone ("processor.membersConstructed");
    buildServices();
    // The start-up load is posted only now that the processor is whole; the hold kept the
    // message thread from reaching it half built in the meantime.
    beginStartupLoad();
    releaseConstructionHold();
}

// The order matters: the web client comes first because error reporting and analytics read its
// user, and the package manager comes before the migrations that work on it. A guarded step that
// throws ends there and the next one still runs, so members such as packageManager and
// sentryConfig may stay null and have to be checked where they are used.
void VardelStudioAudioProcessor::buildServices()
{
    runGuarded ("web client warm-up", [this] { webManager.warmup(); });

    // Runs under pluginval are left out of error reporting, and of analytics further down.
    if (! underPluginval)
        runGuarded ("error reporting", [this] { setUpErrorReporting(); });

    runGuarded ("factory assets watcher", [this] { startFactoryAssetsWatcher(); });
    thumbnailFormatManager.registerBasicFormats();

    runGuarded ("theme", [this]
    {
        theme_selection::setDefaultLookAndFeel (lookAndFeel.get());
        themeValue = theme_selection::readStartupTheme (SettingsStore::getInstance());
        // Runs on the key just read and may replace it, so the analytics property and the colours
        // below are taken from the result.
        checkSeasonalTheme();
        theme_selection::setAnalyticsTheme (getTheme (themeValue.toString()));
        applyTheme();
        // Added last, so the start-up assignments above are not stored and reported as if the user
        // had changed the theme.
        themeValue.addListener (this);
    });

    runGuarded ("preset icon size", [this] { setUpPresetIconSize(); });

    // A plug-in starts with the default editor size; the standalone program keeps the size it
    // stored.
    if (! isStandalone)
        storeLastEditorSize (defaultEditorWidth, defaultEditorHeight);

    // Has to be set before setUpAnalytics, which does nothing beyond adding destinations for a
    // signed-out user. shutDownServices uses it again for the end of the session.
    userSignedIn = webManager.getUser()->isSignedIn();

    if (! underPluginval)
        runGuarded ("analytics", [this] { setUpAnalytics(); });

    runGuarded ("package manager", [this] { packageManager = std::make_shared<PackageManager> (webManager, juce::String(), PackageDirectories()); });

    runGuarded ("migrations", [this]
    {
        auto* settings = &SettingsStore::getInstance();
        // The actions are given plain pointers and run within this step, in which the package
        // manager and the settings are alive. Nothing is executed until run() is called, after all
        // five have been added.
        serialiser.addAction (std::make_unique<SerialiseBasicRegistry> (packageManager.get()));
        serialiser.addAction (std::make_unique<SerialiseDIZadozedManifest> (packageManager.get()));
        serialiser.addAction (std::make_unique<SerialiseFactoryContent> (packageManager.get()));
        serialiser.addAction (std::make_unique<AddWelcomeScreenSetting> (settings));
        serialiser.addAction (std::make_unique<EnableReactAAG> (settings));
        serialiser.run();
    });

    runGuarded ("preset watcher", [this]
    {
        textToPresetWatcher = std::make_unique<vardel::ml::DirectoryWatcher> (getFactoryPresetFolder().getFullPathName());
    });

    editorModeValue.addListener (this);
    runGuarded ("new icon count", [this] { countDownNewIconOpens(); });
    recorderConfigTimer.startTimer (recorderConfigIntervalMs);
}

void VardelStudioAudioProcessor::setUpErrorReporting()
{
    const auto folder = getProductDataFolder();
    auto config = std::make_unique<SentryConfig> (vardel::constants::deploymentConfiguration().errorReportDsn, folder, folder,
                                                  vardel::constants::buildIdentity().versionNumber);
    config->initialise();
    // Reporting closes in the destructor, while the web client still holds the account.
    setErrorReportSecretsSource ([user = webManager.getUser()]
    {
        return juce::StringArray { user->getAccessToken(), user->getRefreshToken(), user->getLanguageModelKey() };
    });
    setSentryUser (webManager.getUser()->getUserEmail());
    setSentryTag ("plugin.host", juce::PluginHostType().getHostDescription());
    setSentryTag ("plugin.wrapper", getWrapperTypeDescription (wrapperType));
    // Handed to the member last: if anything above throws, sentryConfig stays null, and
    // valueChanged and shutDownServices leave reporting alone.
    sentryConfig = std::move (config);
}

void VardelStudioAudioProcessor::setUpPresetIconSize()
{
    auto size = SettingsStore::getInstance().getValue (settings_keys::presetIconSize).toString();

    // A missing or unknown setting becomes "large". The corrected value is not written back,
    // because the listener that stores it is added afterwards.
    if (size != "compact" && size != "large")
        size = "large";

    presetIconSizeValue = size;
    presetIconSizeValue.addListener (this);
}

void VardelStudioAudioProcessor::setUpAnalytics()
{
    // Destinations are added before the first event is logged, and for signed-out users as well.
    addAnalyticsDestinationsOnce (makeAnalyticsDestinations);

    if (! userSignedIn)
        return;

    const auto user = webManager.getUser();
    // The user's identity is set before the session event is logged, so that event can already
    // carry it.
    updateAnalyticsSuperProperties ({ user->getExternalId(), user->getUserEmail(), user->getDateJoined() });
    logSessionStarted (getWindowSizeAnalyticsProperties());
    logEarlyActivation (user->getDateJoined(), webManager.getUserCacheFolder().getChildFile (".early-activation"));
}

void VardelStudioAudioProcessor::countDownNewIconOpens()
{
    auto& settings = SettingsStore::getInstance();
    const int opens = (int) settings.getValue (settings_keys::num_opens_new_icon_aag);
    // Counts down by one for each processor built and stops at 0: 3 becomes 2, and 0 stays 0. A
    // missing setting reads as 0.
    settings.setValue (settings_keys::num_opens_new_icon_aag, juce::jmax (0, opens - 1));
}

//==============================================================================
VardelStudioAudioProcessor::~VardelStudioAudioProcessor()
{
    shutDownServices();
}

// Work that uses members ends before those members are closed or destroyed: first the render, then
// the package installers, then the jobs of both pools. Listeners and timers are removed while the
// object is still whole, so no callback reaches a half-destroyed processor.
void VardelStudioAudioProcessor::shutDownServices()
{
    // A render still running uses members that go before the renderer does.
    offlineRenderer.stopThread (5000);

    webManager.setShuttingDown();
    // Its installers read and reload the web client's package list: they end before the client goes.
    packageManager.reset();
    // Queued jobs are removed and running ones are not interrupted; the negative time-out waits
    // for them as long as they take. A job that does not finish would therefore block the
    // destructor.
    webManager.getThreadPool().removeAllJobs (false, -1);
    jobPool.removeAllJobs (false, -1);

    // The last processor leaves JUCE without a default look-and-feel of ours.
    themeValue.removeListener (this);

    // A count of 1 means that this processor holds the last share. With a second instance loaded,
    // the default has to stay for that one.
    if (lookAndFeel != nullptr && lookAndFeel.use_count() == 1)
        theme_selection::setDefaultLookAndFeel (nullptr);

    if (sentryConfig != nullptr)
        sentryConfig->close();

    // The same two conditions as for the start event, so a session that was not reported as
    // started is not reported as ended.
    if (userSignedIn && ! underPluginval)
        logSessionEnded (getWindowSizeAnalyticsProperties());

    editorModeValue.removeListener (this);
    presetIconSizeValue.removeListener (this);
    recorderConfigTimer.stopTimer();
    thumbnailTimer.stopTimer();
}

//==============================================================================
juce::AudioProcessor::BusesProperties VardelStudioAudioProcessor::makeBusesProperties (bool forStandalone)
{
    const auto stereo = juce::AudioChannelSet::stereo();

    if (forStandalone)
        return BusesProperties().withInput ("Input", stereo, false).withOutput ("MasterOutput", stereo, true);

    auto buses = BusesProperties().withInput ("Input", stereo, true).withOutput ("MasterOutput", stereo, true);

    // withOutput returns an extended copy, so the result has to be assigned back.
    for (const auto* tab : { "Tab1", "Tab2", "Tab3", "Tab4" })
        buses = buses.withOutput (tab, stereo, true);

    return buses;
}

bool VardelStudioAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Applies to both kinds of program: there is nothing to play into without a main output.
    if (layouts.outputBuses.isEmpty() || layouts.getMainOutputChannelSet().isDisabled())
        return false;

    // The standalone program takes whatever channel count the device offers, for example a main
    // output of 6 channels.
    if (isStandalone)
        return true;

    if (layouts.inputBuses.size() != 1 || layouts.getMainInputChannelSet().isDisabled())
        return false;

    // Since the main input may not be disabled, this makes it stereo, as it does the master
    // output. The tabs may be switched off one by one: stereo master and Tab1 with the other three
    // disabled is accepted, but a mono tab is refused.
    auto disabledOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set.isDisabled() || set == juce::AudioChannelSet::stereo();
    };

    return std::all_of (layouts.inputBuses.begin(), layouts.inputBuses.end(), disabledOrStereo)
        && std::all_of (layouts.outputBuses.begin(), layouts.outputBuses.end(), disabledOrStereo);
}

void VardelStudioAudioProcessor::refreshStemsSetting()
{
    const bool enabled = (bool) SettingsStore::getInstance().getValue (settings_keys::enable_stems);

    if (enabled != stemsEnabled.load())
        stemsEnabled = enabled;
}

//==============================================================================
juce::AudioProcessorEditor* VardelStudioAudioProcessor::createEditor()
{
    vardel_studio::TraceSpan span ("createEditor");
    // The editor comes from a function bound from outside. While it is unbound the host gets a
    // null pointer, which means there is no editor.
    return makeEditor != nullptr ? makeEditor (*this) : nullptr;
}

bool VardelStudioAudioProcessor::setState (const juce::ValueTree& newState, const juce::String& presetName)
{
    ProfilerScope scope ("setState");

    {
        ProfilerScope stopScope ("stopOfflineRender");
        // A render reads the state that is about to be replaced, so it is stopped before the base
        // class touches anything.
        stopOfflineRendering();
    }

    addSentryBreadcrumb (sentryBreadcrumbInfo, "State Load", "State load started", breadcrumbData ({ { "preset_name", presetName } }));

    vardel_studio::TraceSpan span ("processor.setState");
    if (vardel_studio::LoginTrace::isEnabled())
        span.attributes.set ("state", presetName);

    // The base class does the loading; a failure is passed on through the result, and the steps
    // below run in either case.
    const bool result = vardel::VwidgetAudioProcessor::setState (newState, presetName);
    span.addElapsed ("vwidget_setState");

    addSentryBreadcrumb (sentryBreadcrumbInfo, "State Load", "State load finished",
                         breadcrumbData ({ { "preset_name", presetName }, { "state_load_success", result ? "true" : "false" } }));

    {
        ProfilerScope namesScope ("recorderNames");
        // Asked for after the load instead of using presetName, so the recorders carry the name
        // the processor now reports.
        const auto currentName = getCurrentPresetName();
        auto& recorder = getRecorder();

        for (int track = 0; track < recorder.getNumTrackRecorders(); ++track)
            recorder.getTrackRecorder (track)->getNamer().setPresetName (currentName);

        const auto labels = getParameterManager().getCustomDataList (vardel::ids::C_E_LABELS.toString());

        // Recorder numbers for the tabs start at 1 and the labels at 0. For a preset "Rain" whose
        // second label is "Low", tab 2 records under "Rain_Low".
        for (int tab = 1; tab <= 4; ++tab)
            recorder.setRecorderName (tab, currentName + "_" + labels[tab - 1]);
    }

    return result;
}

// Writes the whole state to memory and reads it back, which takes it through the same path as a
// state restored by the host.
void VardelStudioAudioProcessor::reloadState()
{
    juce::MemoryBlock block;
    getStateInformation (block);
    setStateInformation (block.getData(), (int) block.getSize());
}

void VardelStudioAudioProcessor::handleAnalyticsEvent (const juce::String& eventName)
{
    static const std::map<juce::String, std::function<void()>> actions {
        { "midiMappedEvent", [] { logAnalyticsEvent (31); } },
        { "midiUnmappedEvent", [] { logAnalyticsEvent (32); } },
    };

    // Names that are not in the table are ignored, so callers may pass on events that have no
    // analytics number.
    const auto action = actions.find (eventName);

    if (action != actions.end())
        action->second();
}

juce::String VardelStudioAudioProcessor::getEditorModeName (int mode)
{
    switch (mode)
    {
        case 0:  return "Perform Mode";
        case 1:  return "Edit Mode";
        case 2:  return "Content Library";
        default: return "Unknown";
    }
}

void VardelStudioAudioProcessor::applyTheme()
{
    theme_selection::applyTheme (themeValue.toString(), lookAndFeel);
}

void VardelStudioAudioProcessor::checkSeasonalTheme()
{
    theme_selection::checkSeasonalTheme (themeValue, seasonalThemeUnlocked, SettingsStore::getInstance());
}

// Does not touch the look-and-feel: changing themeValue leads to valueChanged, which stores,
// applies and reports the new theme.
bool unlockSeasonalTheme (VardelStudioAudioProcessor& processor)
{
    return theme_selection::unlockSeasonalTheme (processor.themeValue, processor.seasonalThemeUnlocked, SettingsStore::getInstance());
}

// JUCE passes a temporary Value that shares the source, not the member itself, so the members are
// recognised by their source and not by address.
void VardelStudioAudioProcessor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (themeValue))
    {
        const auto key = themeValue.toString();
        theme_selection::storeChangedTheme (key, SettingsStore::getInstance());
        applyTheme();
        theme_selection::reportChangedTheme (getTheme (key));
    }
    else if (value.refersToSameSourceAs (editorModeValue))
    {
        // The tag is set just when error reporting was set up; under pluginval, or after a failed
        // start, the pointer is null.
        if (sentryConfig != nullptr)
            setSentryTag ("editor.mode", getEditorModeName ((int) value.getValue()));
    }
    else if (value.refersToSameSourceAs (presetIconSizeValue))
    {
        SettingsStore::getInstance().setValue (settings_keys::presetIconSize, value.toString());
    }
}

void VardelStudioAudioProcessor::startFactoryAssetsWatcher()
{
    // The new watcher is built before the old one is released. If building it throws, the old one
    // stays in place.
    factoryAssetsWatcher = std::make_unique<vardel::ml::FactoryAssetsWatcher> (getFactoryAssetsFolder());
}

void VardelStudioAudioProcessor::resetFactoryAssetEmbeddings()
{
    // The local copy keeps the manager alive during the change. It is null when its start-up step
    // failed, and the embeddings are then still reset.
    if (auto manager = packageManager)
    {
        auto directories = manager->getDirectories();
        // Just the factory assets folder is replaced; the registry path and the other directories
        // are passed back as they were.
        directories.factoryAssets = getFactoryAssetsFolder();
        manager->setDirectories (manager->getRegistryPath(), directories, true);
    }

    try
    {
        // The cache and its status go before the new watcher starts, so it does not begin with the
        // old results. If either deletion throws an AssetException, the restart is skipped and the
        // current watcher stays; other exceptions reach the caller.
        deleteEmbeddingsCache();
        deleteEmbeddingsStatus();
        startFactoryAssetsWatcher();
    }
    catch (const vardel::AssetException& e)
    {
        std::cout << e.what() << std::endl;
    }
}

