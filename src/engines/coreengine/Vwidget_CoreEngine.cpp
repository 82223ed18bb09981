/*
 * Sets up one sample engine module: its parameter table, the links from parameters to engine
 * settings, and the gate that decides what a note does. The constructor adds the text parameters,
 * initialises the base and then registers callbacks, which store incoming values in atomics on the
 * shared sound's engine or on the module itself. startNote reads the module's atomics to form a
 * decision and hands it to the base, while triggerVoice starts a voice with its envelopes. The
 * voices and the panel are built on request around the same sound.
 */
#include "engines/coreengine/Vwidget_CoreEngine.h"

#include "engines/coreengine/VwidgetGUI_CoreEngine.h"
#include "engines/coreengine/VwidgetProcessor_CoreEngine.h"
#include "engines/SampleEmbeddings.h"
#include "ml/audio/SampleEmbeddingIndex.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "framework/ParameterTable.h"

#include <stdexcept>

namespace vardel
{
namespace
{
    namespace ids = moduleids::CoreEngine;

    // As a juce::NormalisableRange skew this puts the halfway position at about -18, since -96 +
    // 108 * 0.5^(1 / 2.13) = -18, so the upper half of the travel covers just the top 30.
    constexpr float levelSkew = 2.1299915f;
    constexpr float randomInterval = 0.000001f;
    const juce::String currentVersion { "1.1" };

    ParameterRow level (const char* id) { return { id, -96.0f, 12.0f, 0.01f, levelSkew, 0.0f }; }
    ParameterRow spread (const char* id, float defaultValue = 0.0f) { return { id, 0.0f, 1.0f, randomInterval, 1.0f, defaultValue }; }
    // The interval of 0 means the row itself does not snap to two states, so a reader has to
    // compare the value with a threshold, as the NOR callback does.
    ParameterRow toggle (const char* id) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
}

const juce::StringArray Vwidget_CoreEngine::engineModeNames { "Normal", "Sampler", "Granular", "Vehicle" };

Vwidget_CoreEngine::Vwidget_CoreEngine (const juce::String& id)
    : EngineModule (types::CoreEngine, id)
{
    setVersion (currentVersion);

    addCustomParameter (ids::Selections, juce::String());
    createSampleList (*addCustomParameter (ids::SamplePaths, juce::String()));

    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    addCustomParameter (ids::SlotIndex, juce::String ("-1"));
    auto* midiMode = addCustomParameter (ids::MIDIMode, moduleids::triggerNoteNames[0]);
    // Text that is not in triggerNoteNames is stored as -1, the result of indexOf without a match,
    // and startNote passes that on to the gate.
    midiMode->onChange = [this] (const juce::var& text)
    {
        midiTriggerIndex.store (moduleids::triggerNoteNames.indexOf (text.toString()));
    };

    initialise();
    addParameterCallbacks();

    sampleEmbeddingIndex = loadProductSampleEmbeddings();
}

// Defined here because the header only forward-declares SampleEmbeddingIndex, and the unique_ptr
// needs the complete type to delete it.
Vwidget_CoreEngine::~Vwidget_CoreEngine() = default;

void Vwidget_CoreEngine::addParameterCallbacks()
{
    // The callbacks keep a reference to this engine, not a counted pointer, so the sound must not
    // be replaced or freed while they can still run.
    auto& engine = sound->engine;

    // The cycle settings are kept for the engines that read cycles; the sampler and the
    // granular mode read none, so no analysis is asked for.
    addParameterCallback (ids::Tracking, [&engine] (float v)
    {
        engine.cycleSettings[0].store (v);
        engine.analysisKind.store (1);
    });
    addParameterCallback (ids::Cycles, [&engine] (float v)
    {
        engine.cycleSettings[2].store (v);
        engine.analysisKind.store (1);
    });
    // Doubling and truncating maps 0..1 to three types: 0.3 gives 0, 0.5 up to just below 1 gives
    // 1, and only 1.0 gives 2.
    addParameterCallback (ids::Mode, [&engine] (float v) { engine.engineType.store ((int) (v + v)); });
    // Truncation again: 0.5 * 5 = 2.5 selects index 2, and only a value of 1.0 reaches index 5.
    addVersionedParameterCallback (currentVersion, ids::MIDIMode, [this] (float v) { setMidiModeIndex ((int) (v * 5.0f)); });
    addSoloAndReportCallbacks (false, autoplay);
    addParameterCallback (ids::NOR, [this] (float v) { releaseTrigger.store (v > switchThreshold); });
}

//==============================================================================
std::vector<ParameterSpec> Vwidget_CoreEngine::getParameterSpecs()
{
    // Each row reads id, minimum, maximum, interval, skew, default; a changed range must still fit
    // the arithmetic in addParameterCallbacks, which expects 0..1 for Mode and MIDIMode.
    return makeParameterSpecs ({
        { ids::Start, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
        { ids::Size, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
        { ids::Rate, 0.0f, 1000.0f, 0.001f, 0.3f, 0.0f },
        { ids::Pitch, -48.0f, 48.0f, 0.01f, 0.5f, 0.0f, true },
        { ids::PitchMod, -48.0f, 48.0f, 0.0f, 1.0f, 0.0f },
        { ids::Width, 0.0f, 1.0f, 0.001f, 0.5f, 0.0f },
        { ids::Pan, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        level (ids::Level), level (ids::SamplerLevel), level (ids::GranularLevel), level (ids::VehicleLevel),
        { ids::LevelMod, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        spread (ids::StartRand), spread (ids::SizeRand), spread (ids::RateRand), spread (ids::PitchRand),
        spread (ids::WidthRand), spread (ids::PanRand), spread (ids::LevelRand),
        toggle (ids::Quench), toggle (ids::NOR), toggle (ids::Robin), toggle (ids::SALoop), toggle (ids::AutoRate),
        toggle (ids::PhaseLock), toggle (ids::PhaseSync), toggle (ids::Normalise), toggle (ids::MuteUp),
        toggle (ids::MuteDown), toggle (ids::Autoplay),
        spread (ids::Shape),
        { ids::GrainMax, 1.0f, 400.0f, 1.0f, 1.0f, 25.0f },
        spread (ids::Tracking),
        { ids::Cycles, 500.0f, 20000.0f, 1.0f, 1.0f, 1500.0f },
        spread (ids::Smoothing, 0.5f), spread (ids::Sensitivity, 0.5f),
        { ids::ASize, 0.0f, 25.0f, 0.01f, 1.0f, 5.0f },
        { ids::ARate, 1.0f, 100.0f, 1.0f, 1.0f, 1.0f },
        spread (ids::ASpray, 0.5f), spread (ids::AMix, 0.5f),
        { ids::BSize, 0.0f, 25.0f, 0.01f, 1.0f, 5.0f },
        { ids::BRate, 1.0f, 100.0f, 1.0f, 1.0f, 1.0f },
        spread (ids::BSpray, 0.5f), spread (ids::BMix, 0.5f),
        { ids::Mode, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        toggle (ids::Mute), toggle (ids::Solo),
        { ids::MIDIMode, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        { ids::Distance, 1.0f, 70.0f, 1.0f, 1.0f, 1.0f },
    });
}

std::unique_ptr<VwidgetProcessor> Vwidget_CoreEngine::createProcessor()
{
    // Every voice gets the same sound, so a setting stored by one parameter callback reaches all
    // of them.
    return std::make_unique<VwidgetProcessor_CoreEngine> (*this, sound);
}

std::unique_ptr<VwidgetGUI> Vwidget_CoreEngine::createPanel()
{
    return std::make_unique<VwidgetGUI_CoreEngine> (*this, *sound);
}

juce::String Vwidget_CoreEngine::getSampleName (int index)
{
    if (! juce::isPositiveAndBelow (index, engineModeNames.size()))
        throw std::out_of_range ("CoreEngine: no engine mode " + std::to_string (index));

    return engineModeNames[index];
}

//==============================================================================
void Vwidget_CoreEngine::setMidiModeIndex (int index)
{
    const auto name = juce::isPositiveAndBelow (index, moduleids::triggerNoteNames.size()) ? moduleids::triggerNoteNames[index]
                                                                                          : juce::String();

    // Writing through the parameter's undo manager makes the change undoable where there is one.
    if (auto* midiMode = getCustomParameter (ids::MIDIMode))
        midiMode->node.setProperty (midiMode->property, name, midiMode->undoManager);

    // Stored after the property, so the requested number is kept even when it has no name and an
    // empty string was written.
    midiTriggerIndex.store (index);
}

void Vwidget_CoreEngine::triggerVoice (int voiceIndex, int noteFlags, float velocity)
{
    // The processor keeps the autoplay mark (grain kind, autoplay gating); the nested
    // envelopes get the bare note.
    startVoiceAndEnvelopes (voiceIndex, noteFlags & (note_flags::noteMask | autoplayFlag), velocity);
    showPlayedSample();
}

void Vwidget_CoreEngine::startNote (int voiceIndex, int noteFlags, float velocity)
{
    // Each setting is loaded once, so a parameter that changes during the call cannot give one
    // decision two values of the same setting.
    applyNoteGate (EngineNoteGate::decide (voiceIndex, noteFlags, autoplay.load(), releaseTrigger.load() ? 1 : 0,
                                           midiTriggerIndex.load()),
                   voiceIndex, velocity);
}
}
