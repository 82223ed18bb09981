/*
 * Sets up the vehicle engine module and connects its parameters to the shared sample sound. A
 * change of Threshold, Delay or Cycles is stored in the engine and followed by a new cycle
 * analysis; a finished sample load copies all three and asks for one as well. Notes enter at
 * startNote, where the gate weighs the trigger settings, while triggerVoice starts the processor
 * and the nested envelopes. The trigger settings are atomics, written by parameter callbacks and
 * read when a note starts.
 */
#include "engines/vehicle/Vwidget_Vehicle.h"

#include "engines/SampleEmbeddings.h"
#include "engines/vehicle/VwidgetGUI_Vehicle.h"
#include "engines/vehicle/VwidgetProcessor_Vehicle.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "ml/audio/SampleEmbeddingIndex.h"
#include "framework/ParameterTable.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Vehicle;

    // Puts -18 at the middle of a level control. By JUCE's skew rule the value is start + length *
    // p^(1/skew), so p = 0.5 gives -96 + 108 * 0.722 = -18.
    constexpr float levelSkew = 2.1299915f;
    constexpr float fineInterval = 0.000001f;
    constexpr int vehicleEngineMode = 2;
    constexpr int cycleAnalysisKind = 1;
    const juce::String currentVersion { "1.1" };

    ParameterRow level (const char* id) { return { id, -96.0f, 12.0f, 0.01f, levelSkew, 0.0f }; }
    ParameterRow fine (const char* id, float defaultValue = 0.0f) { return { id, 0.0f, 1.0f, fineInterval, 1.0f, defaultValue }; }
    // An interval of 0 means no snapping in a JUCE range, so values between 0 and 1 can occur and
    // a reader has to compare with a threshold, as the NOR callback does.
    ParameterRow toggle (const char* id) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
    ParameterRow pan (const char* id) { return { id, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
}

Vwidget_Vehicle::Vwidget_Vehicle (const juce::String& id)
    : EngineModule (types::Vehicle, id)
{
    setVersion (currentVersion);

    addCustomParameter (ids::Selections, juce::String());
    createSampleList (*addCustomParameter (ids::SamplePaths, juce::String()));
    loader->keepsInbox = true;
    loader->onLoaded = [this] (bool anySample)
    {
        // A loaded preset plays only once its cycles are known.
        if (anySample)
            requestCycleAnalysis();
    };

    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    addCustomParameter (ids::SlotIndex, juce::String ("-1"));
    auto* midiMode = addCustomParameter (ids::MIDIMode, ids::triggerNoteNames[0]);
    midiMode->onChange = [this] (const juce::var& text)
    {
        // A text that is not in the list stores -1. The callback runs only on a change, so the
        // member's initial 0 has to match the default text, which is entry 0.
        midiTriggerIndex.store (ids::triggerNoteNames.indexOf (text.toString()));
    };

    initialise();
    addParameterCallbacks();
    // Must not be 0: the voices' isActive tests this same value and would report them as finished.
    sound->engine.engineType.store (vehicleEngineMode);

    sampleEmbeddingIndex = loadProductSampleEmbeddings();
}

Vwidget_Vehicle::~Vwidget_Vehicle()
{
    // The loader belongs to the base class and outlives this destructor's body, while the callback
    // captures this module; clearing it keeps a late load from calling into a destroyed object.
    loader->onLoaded = nullptr;
}

void Vwidget_Vehicle::addParameterCallbacks()
{
    auto& engine = sound->engine;

    // On the audio thread analyseFirstSample only flags the request for the message thread.
    const auto cycleSetting = [this, &engine] (const char* id, size_t setting)
    {
        addParameterCallback (id, [&engine, setting] (float v)
        {
            // The setting and the kind are stored before the request, so that the analysis finds
            // the new values.
            engine.cycleSettings[setting].store (v);
            engine.analysisKind.store (cycleAnalysisKind);
            engine.analyseFirstSample();
        });
    };

    // These indices are repeated in requestCycleAnalysis, and both places have to agree on which
    // setting sits where.
    cycleSetting (ids::Threshold, 0);
    cycleSetting (ids::Delay, 1);
    cycleSetting (ids::Cycles, 2);

    addSoloAndReportCallbacks (false, autoplay);
    addParameterCallback (ids::NOR, [this] (float v) { releaseTrigger.store (v > switchThreshold); });
}

void Vwidget_Vehicle::requestCycleAnalysis()
{
    auto& engine = sound->engine;
    const std::pair<const char*, size_t> settings[] = { { ids::Threshold, 0 }, { ids::Delay, 1 }, { ids::Cycles, 2 } };

    // All three settings are copied before the single request below, so one load causes one
    // analysis rather than three. A parameter that is not found leaves the engine's value as it
    // was.
    for (const auto& [id, setting] : settings)
        if (auto* parameter = getParameter (id))
            engine.cycleSettings[setting].store (parameter->getDenormalisedValue());

    engine.analysisKind.store (cycleAnalysisKind);
    engine.analyseFirstSample();
}

//==============================================================================
std::vector<ParameterSpec> Vwidget_Vehicle::getParameterSpecs()
{
    // Columns are id, minimum, maximum, interval, skew and default. A skew below 1 gives low
    // values more travel: Rate at half travel is 1000 * 0.5^(1/0.3), about 99 rather than 500. The
    // minimum of Distance, 1, is also its default and the value at which the processor bypasses
    // its filter.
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
    // Every voice gets the same sound, so one engine setting or analysis serves them all.
    return std::make_unique<VwidgetProcessor_Vehicle> (*this, sound);
}

std::unique_ptr<VwidgetGUI> Vwidget_Vehicle::createPanel()
{
    // The panel receives a plain reference, so the sound has to outlive it.
    return std::make_unique<VwidgetGUI_Vehicle> (*this, *sound);
}

//==============================================================================
void Vwidget_Vehicle::triggerVoice (int voiceIndex, int noteFlags, float velocity)
{
    // The processor keeps the autoplay mark (autoplay gating of the grains); the nested
    // envelopes get the bare note.
    startVoiceAndEnvelopes (voiceIndex, noteFlags & (note_flags::noteMask | EngineNoteGate::autoplayFlag), velocity);
    showPlayedSample();
}

void Vwidget_Vehicle::startNote (int voiceIndex, int noteFlags, float velocity)
{
    // Each setting is loaded once and passed by value, so a switch moved during the decision
    // counts from the next note on. The velocity has no part in the decision.
    applyNoteGate (EngineNoteGate::decide (voiceIndex, noteFlags, autoplay.load(), releaseTrigger.load() ? 1 : 0,
                                           midiTriggerIndex.load()),
                   voiceIndex, velocity);
}
}
