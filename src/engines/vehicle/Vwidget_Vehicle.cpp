#include "engines/vehicle/Vwidget_Vehicle.h"

#include "engines/EngineNoteGate.h"
#include "engines/SampleEmbeddings.h"
#include "engines/vehicle/VwidgetProcessor_Vehicle.h"
#include "framework/ModuleParameterIds.h"
#include "framework/ModuleTypes.h"
#include "ml/audio/SampleEmbeddingIndex.h"
#include "modules/MissingPanel.h"
#include "modules/ParameterTable.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Vehicle;

    constexpr float levelSkew = 2.1299915f;
    constexpr float fineInterval = 0.000001f;
    constexpr float switchThreshold = 0.5f;
    constexpr int vehicleEngineMode = 2;
    constexpr int cycleAnalysisKind = 1;
    const juce::String currentVersion { "1.1" };

    ParameterRow level (const char* id) { return { id, -96.0f, 12.0f, 0.01f, levelSkew, 0.0f }; }
    ParameterRow fine (const char* id, float defaultValue = 0.0f) { return { id, 0.0f, 1.0f, fineInterval, 1.0f, defaultValue }; }
    ParameterRow toggle (const char* id) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
    ParameterRow pan (const char* id) { return { id, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
}

Vwidget_Vehicle::Vwidget_Vehicle (const juce::String& id)
    : Vwidget (types::Vehicle, id)
{
    setVersion (currentVersion);

    addCustomParameter (ids::Selections, juce::String());
    auto* samplePaths = addCustomParameter (ids::SamplePaths, juce::String());

    samplesTree = createSamplesTree();
    jassert (samplesTree != nullptr);
    loader = std::make_unique<EngineSampleLoader> (*this, *samplesTree, *sound);
    loader->keepsInbox = true;
    loader->onLoaded = [this] (bool anySample)
    {
        // A loaded preset plays only once its cycles are known.
        if (anySample)
            requestCycleAnalysis();
    };

    samplesTree->onSampleAdded = [this] (SamplesTree::Sample& sample)
    {
        sample.onMuteChanged = [this, &sample]
        {
            sound->engine.setSampleMuted (sample.getIndex(), (bool) sample.node.getProperty (sample.mute.getPropertyID()));
        };
    };
    samplesTree->onSampleRemoved = [this] (int) { loader->reload(); };
    samplesTree->onParentChanged = [this] (juce::ValueTree&) { loader->reload(); };
    samplePaths->onChange = [this] (const juce::var& text) { loader->addSamplesFromPaths (text.toString()); };

    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    addCustomParameter (ids::SlotIndex, juce::String ("-1"));
    auto* midiMode = addCustomParameter (ids::MIDIMode, ids::triggerNoteNames[0]);
    midiMode->onChange = [this] (const juce::var& text)
    {
        midiTriggerIndex.store (ids::triggerNoteNames.indexOf (text.toString()));
    };

    initialise();
    addParameterCallbacks();
    sound->engine.engineType.store (vehicleEngineMode);

    sampleEmbeddingIndex = loadProductSampleEmbeddings();
}

Vwidget_Vehicle::~Vwidget_Vehicle()
{
    listeners.clear();

    samplesTree->onSampleAdded = nullptr;
    samplesTree->onSampleRemoved = nullptr;
    samplesTree->onParentChanged = nullptr;
    loader->onLoaded = nullptr;

    if (auto* samplePaths = getCustomParameter (ids::SamplePaths))
        samplePaths->onChange = nullptr;
}

void Vwidget_Vehicle::addParameterCallbacks()
{
    auto& engine = sound->engine;

    // On the audio thread analyseFirstSample only flags the request for the message thread.
    const auto cycleSetting = [this, &engine] (const char* id, size_t setting)
    {
        addParameterCallback (id, [&engine, setting] (float v)
        {
            engine.cycleSettings[setting].store (v);
            engine.analysisKind.store (cycleAnalysisKind);
            engine.analyseFirstSample();
        });
    };

    cycleSetting (ids::Threshold, 0);
    cycleSetting (ids::Delay, 1);
    cycleSetting (ids::Cycles, 2);

    addParameterCallback (ids::Solo, [this] (float v) { onSolo (v); });
    addParameterCallback (ids::Mute, [this] (float v)
    {
        auto* solo = getParameter (ids::Solo);

        if (v > switchThreshold && solo != nullptr && solo->getDenormalisedValue() > switchThreshold)
            solo->setDenormalisedValue (0.0f);
    });
    addParameterCallback (ids::NOR, [this] (float v) { releaseTrigger.store (v > switchThreshold); });
    addParameterCallback (ids::Autoplay, [this] (float v)
    {
        callListeners ([this, v] (Listener& l) { l.autoplayChanged (*this, v); });
        autoplay.store (v > switchThreshold);
    });
    addParameterCallback (ids::SALoop, [this] (float v)
    {
        callListeners ([this, v] (Listener& l) { l.loopChanged (*this, v); });
    });
}

void Vwidget_Vehicle::requestCycleAnalysis()
{
    auto& engine = sound->engine;
    const std::pair<const char*, size_t> settings[] = { { ids::Threshold, 0 }, { ids::Delay, 1 }, { ids::Cycles, 2 } };

    for (const auto& [id, setting] : settings)
        if (auto* parameter = getParameter (id))
            engine.cycleSettings[setting].store (parameter->getDenormalisedValue());

    engine.analysisKind.store (cycleAnalysisKind);
    engine.analyseFirstSample();
}

#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void Vwidget_Vehicle::callListeners (const std::function<void (Listener&)>& call)
{
    listeners.call (call);
}
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif

void Vwidget_Vehicle::onSolo (float value)
{
    const auto* mute = getParameter (ids::Mute);
    const auto muted = mute != nullptr && mute->getDenormalisedValue() > switchThreshold;
    const auto previous = std::exchange (previousSolo, value);

    const bool engaged = value > switchThreshold && previous <= switchThreshold;
    const bool released = ! engaged && ! muted && value <= switchThreshold && previous > switchThreshold;

    if (engaged || released)
        callListeners ([this, engaged] (Listener& l) { engaged ? l.soloEngaged (*this) : l.soloReleased (*this); });
}

//==============================================================================
std::vector<ParameterSpec> Vwidget_Vehicle::getParameterSpecs()
{
    return makeParameterSpecs ({
        { ids::Start, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
        { ids::Size, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
        { ids::Rate, 0.0f, 1000.0f, 0.001f, 0.3f, 0.0f },
        { ids::Pitch, -24.0f, 24.0f, 0.01f, 0.5f, 0.0f, true },
        { ids::PitchMod, -48.0f, 48.0f, 0.0f, 1.0f, 0.0f },
        { ids::Width, 0.0f, 1.0f, 0.001f, 0.5f, 0.0f },
        pan (ids::Pan), pan (ids::PanChan1), pan (ids::PanChan2), pan (ids::PanChan3), pan (ids::PanChan4),
        level (ids::Level), level (ids::VehicleLevel),
        level (ids::Channel1), level (ids::Channel2), level (ids::Channel3), level (ids::Channel4),
        { ids::LevelMod, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        fine (ids::StartRand), fine (ids::SizeRand), fine (ids::RateRand), fine (ids::PitchRand),
        fine (ids::WidthRand), fine (ids::PanRand), fine (ids::LevelRand),
        toggle (ids::Quench), toggle (ids::NOR), toggle (ids::Robin), toggle (ids::SALoop), toggle (ids::AutoRate),
        toggle (ids::PhaseLock), toggle (ids::PhaseSync), toggle (ids::Normalise), toggle (ids::MuteUp),
        toggle (ids::MuteDown), toggle (ids::Autoplay),
        fine (ids::Shape),
        { ids::GrainMax, 1.0f, 400.0f, 1.0f, 1.0f, 25.0f },
        fine (ids::Threshold, newModuleThreshold), fine (ids::Delay, 0.5f),
        { ids::Cycles, -12.0f, 12.0f, 1.0f, 1.0f, 1.0f },
        fine (ids::Smoothing, 0.5f),
        { ids::Overlap, 5.0f, 50.0f, 0.01f, 1.0f, 5.0f },
        { ids::Loopsize, 1.0f, 64.0f, 1.0f, 1.0f, 1.0f },
        { ids::Loop2size, 1.0f, 64.0f, 1.0f, 1.0f, 1.0f },
        level (ids::Loop2level),
        fine (ids::ASpray, 0.5f), fine (ids::AMix, 0.5f),
        { ids::BSize, 0.0f, 4.0f, 0.01f, 1.0f, 1.0f },
        { ids::BRate, 1.0f, 64.0f, 1.0f, 1.0f, 1.0f },
        fine (ids::BSpray, 0.5f), fine (ids::BMix, 0.5f),
        toggle (ids::Mute), toggle (ids::Solo),
        { ids::MIDIMode, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        { ids::Distance, 1.0f, 70.0f, 1.0f, 1.0f, 1.0f },
    });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Vehicle::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Vehicle> (*this, sound);
}

std::unique_ptr<VwidgetGUI> Vwidget_Vehicle::createPanel()
{
    throwMissingPanel (getType());
}

//==============================================================================
void Vwidget_Vehicle::triggerVoice (int voiceIndex, int noteFlags, float velocity)
{
    // The processor keeps the autoplay mark (autoplay gating of the grains); the nested
    // envelopes get the bare note.
    Vwidget::startNote (voiceIndex, noteFlags & (0x7F | EngineNoteGate::autoplayFlag), velocity);

    for (auto* nested : nestedVwidgets)
        nested->startNote (voiceIndex, noteFlags & 0x7F, velocity);

    playedSample.store (sound->engine.currentSample.load());
    playedSampleNotifier.notify();
}

void Vwidget_Vehicle::startNote (int voiceIndex, int noteFlags, float velocity)
{
    const auto decision = EngineNoteGate::decide (voiceIndex, noteFlags, autoplay.load(), releaseTrigger.load() ? 1 : 0,
                                                  midiTriggerIndex.load());

    switch (decision.action)
    {
        case EngineNoteGate::Action::trigger: triggerVoice (voiceIndex, decision.noteFlags, velocity); break;
        case EngineNoteGate::Action::stop: stopEngineVoice (voiceIndex, velocity); break;
        case EngineNoteGate::Action::reset: resetEngineVoice (voiceIndex); break;
        case EngineNoteGate::Action::none: break;
    }
}

void Vwidget_Vehicle::stopNote (int voiceIndex, float velocity)
{
    if (voiceIndex != EngineNoteGate::autoplayVoice)
        stopEngineVoice (voiceIndex, velocity);
}

void Vwidget_Vehicle::resetVoice (int voiceIndex)
{
    if (voiceIndex != EngineNoteGate::autoplayVoice)
        resetEngineVoice (voiceIndex);
}

bool Vwidget_Vehicle::isVoiceActive (int voiceIndex)
{
    auto* envelope = nestedVwidgets.empty() ? nullptr : nestedVwidgets.front();

    if (envelope == nullptr || ! envelope->isVoiceActive (voiceIndex))
        return false;

    auto* processor = processors[voiceIndex];
    return processor != nullptr && processor->isActive();
}

void Vwidget_Vehicle::restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host)
{
    Vwidget::restoreState (moduleNode, host);
    loader->reload();
}

void Vwidget_Vehicle::linkNestedVwidgets (IVwidgetHost& host)
{
    const auto link = [this, &host] (Vwidget& envelope)
    {
        if (envelope.getType() == types::Adsr)
            host.addModulation (envelope.getId(), 0, getId(), ids::LevelMod, 1.0f, 1);
        else if (envelope.getType() == types::ScaledAdsr)
            host.addModulation (envelope.getId(), 0, getId(), ids::PitchMod, 1.0f, 1);
    };

    if (nestedVwidgets.empty())
    {
        for (const auto* type : { &types::Adsr, &types::ScaledAdsr })
        {
            if (auto* envelope = host.createNestedVwidget (*type, getId(), types::Adsr, 0))
            {
                addNestedVwidget (envelope);
                link (*envelope);
            }
        }

        return;
    }

    for (auto* nested : nestedVwidgets)
        if (nested != nullptr)
            link (*nested);
}
}
