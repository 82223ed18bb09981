/*
 * Turns parameter changes into settings of the shared sample engine and decides when its samples
 * are analysed again. Callbacks store into the engine's atomics first and then either mark the
 * display dirty or call requestAnalysis, which leads through an async update to the engine's
 * timerCallback on the message thread. A finished load replays the parameter values through the
 * same callbacks before it asks for an analysis. Notes pass a gate that reads the autoplay and
 * trigger-note settings kept here.
 */
#include "engines/morphane/Vwidget_Morphane.h"

#include "engines/morphane/VwidgetGUI_Morphane.h"
#include "engines/morphane/VwidgetProcessor_Morphane.h"
#include "framework/ModuleParameterIds.h"
#include "framework/NoteFlags.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "framework/ParameterTable.h"

#include <stdexcept>

namespace vardel
{
namespace
{
    namespace ids = moduleids::Morphane;

    // Taken as a JUCE range skew, this puts -18 dB at the middle of the travel: (78 / 108) ^ 2.13
    // is 0.5.
    constexpr float levelSkew = 2.1299915f;
    constexpr float fineInterval = 0.000001f;

    ParameterRow level (const char* id) { return { id, -96.0f, 12.0f, 0.01f, levelSkew, 0.0f }; }
    ParameterRow fine (const char* id, float defaultValue) { return { id, 0.0f, 1.0f, fineInterval, 1.0f, defaultValue }; }
    // Interval 0 leaves the row continuous between 0 and 1, so it also serves values with more
    // than two states, such as Segmentation with its default of 0.75.
    ParameterRow toggle (const char* id, float defaultValue = 0.0f) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, defaultValue }; }
    ParameterRow unit (const char* id, float defaultValue) { return { id, 0.0f, 1.0f, 0.001f, 1.0f, defaultValue }; }
    ParameterRow colour (const char* id) { return { id, 0.0f, 255.0f, 1.0f, 1.0f, 0.0f }; }

    const char* const coefficientIds[] = { ids::Coeff0, ids::Coeff1, ids::Coeff2, ids::Coeff3,
                                           ids::Coeff4, ids::Coeff5, ids::Coeff6, ids::Coeff7 };
}

const std::array<std::pair<const char*, int>, 4> Vwidget_Morphane::engineModeNames {
    { { "Normal", 0 }, { "Sampler", 1 }, { "Granular", 2 }, { "Vehicle", 3 } }
};

Vwidget_Morphane::Vwidget_Morphane (const juce::String& id)
    : EngineModule (types::Morphane, id)
{
    // The sample list comes first because the next line already needs the loader; the callbacks
    // come last, once the sound and the parameters are set up.
    createSampleList (*addCustomParameter (ids::SamplePaths, juce::String()));
    loader->onLoaded = [this] (bool anySample) { afterLoad (anySample); };

    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    addCustomParameter (ids::SlotIndex, juce::String ("-1"));

    initialise();
    addParameterCallbacks();
}

Vwidget_Morphane::~Vwidget_Morphane()
{
    // A pending update would call handleAsyncUpdate on an object being destroyed, and onLoaded
    // holds this, so both are cut before the members go.
    cancelPendingUpdate();
    loader->onLoaded = nullptr;
}

// Requests merge: an AsyncUpdater triggered several times before its callback runs calls it once,
// so the many callbacks replayed after a load do not cause one analysis each.
void Vwidget_Morphane::requestAnalysis()
{
    // triggerAsyncUpdate posts a message, which takes a lock: not for the audio thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else
        analysisRequest.notify();
}

void Vwidget_Morphane::handleAsyncUpdate()
{
    // A request with no loaded sample is dropped.
    if (! sound->engine.samples.isEmpty())
        sound->engine.timerCallback();
}

void Vwidget_Morphane::afterLoad (bool anySample)
{
    // Every callback runs once with the current values, so the analysis settings are in force.
    for (const auto& parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    if (anySample)
    {
        // The kind is stored before the request, so that the analysis finds it when the update
        // arrives.
        sound->engine.analysisKind.store (corpusAnalysisKind);
        requestAnalysis();
    }
}

void Vwidget_Morphane::addParameterCallbacks()
{
    // engine refers to the sound's own engine, so lambdas that capture it by reference stay valid
    // after this function returns, for as long as the sound lives. Loop indices such as k must be
    // captured by value.
    auto& engine = sound->engine;

    addParameterCallback (ids::Tracking, [this, &engine] (float v)
    {
        engine.cycleSettings[0].store (v);
        engine.cycleSettings[2].store (1.0f);
        engine.tracking.store (v);
        requestAnalysis();
    });

    for (size_t k = 0; k < std::size (coefficientIds); ++k)
    {
        addParameterCallback (coefficientIds[k], [this, &engine, k] (float v)
        {
            engine.coefficients[k].store (v);
            requestAnalysis();
        });
    }

    std::atomic<float>* const selections[] = { &engine.selectX, &engine.selectY, &engine.selectZ };
    const char* const selectionIds[] = { ids::SelectX, ids::SelectY, ids::SelectZ };

    for (size_t k = 0; k < 3; ++k)
    {
        // target copies the pointer because the selections array ends with this function. A new
        // selection changes what is displayed, not the analysis, so no request follows.
        addParameterCallback (selectionIds[k], [&engine, target = selections[k]] (float v)
        {
            target->store (v);
            engine.displayDirty.store (true);
        });
    }

    const char* const colourIds[] = { ids::AAlpha, ids::AH, ids::AA };

    for (size_t k = 0; k < 3; ++k)
    {
        addParameterCallback (colourIds[k], [&engine, k] (float v)
        {
            engine.colourValues[k].store (v / 255.0f);
            engine.displayDirty.store (true);
        });
    }

    addParameterCallback (ids::Segmentation, [this, &engine] (float v)
    {
        // Truncated to a whole mode: the default 0.75 gives 96.
        engine.segmentationMode.store ((int) (128.0f * v));
        engine.analysisKind.store (corpusAnalysisKind);
        requestAnalysis();
    });
    addParameterCallback (ids::FeatureExtr, [this, &engine] (float v)
    {
        // The default 0.33333334 gives 64; the next lower float would come out just under 64 and
        // truncate to 63.
        engine.featureMode.store ((int) (192.0f * v));
        engine.analysisKind.store (corpusAnalysisKind);
        requestAnalysis();
    });
    // 0.5 gives index 12 and 1 gives 24; startNote reads it at the next note.
    addParameterCallback (ids::MIDIMode, [this] (float v) { triggerNoteIndex.store ((int) (24.0f * v)); });
    addSoloAndReportCallbacks (true, autoplayEnabled);
}

//==============================================================================
std::vector<ParameterSpec> Vwidget_Morphane::getParameterSpecs()
{
    // The numbers of a row are lowest value, highest value, interval, skew and default.
    return makeParameterSpecs ({
        { ids::Start, 0.0f, 100.0f, 0.1f, 1.0f, 2.8f },
        unit (ids::PuckX, 0.5f), unit (ids::PuckY, 0.5f),
        { ids::Nearest, 1.0f, 1000.0f, 1.0f, 1.0f, 9.0f },
        { ids::Size, 0.0f, 1600.0f, 0.1f, 1.0f, 50.0f },
        { ids::Rate, 0.0f, 1000.0f, 0.001f, 0.3f, 21.0f },
        { ids::Pitch, -48.0f, 48.0f, 0.01f, 0.5f, 0.0f, true },
        { ids::PitchMod, -48.0f, 48.0f, 0.0f, 1.0f, 0.0f },
        { ids::Width, 0.0f, 1.0f, 0.001f, 0.5f, 1.0f },
        { ids::Pan, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        level (ids::Level), level (ids::GranularLevel),
        { ids::LevelMod, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        fine (ids::StartRand, 0.11f), fine (ids::SizeRand, 0.14f), fine (ids::RateRand, 0.4f), fine (ids::PitchRand, 0.0f),
        fine (ids::WidthRand, 0.0f), fine (ids::PanRand, 0.0f), fine (ids::LevelRand, 0.0f),
        toggle (ids::Popcorn, 1.0f), toggle (ids::Proximity),
        { ids::Radius, 0.0f, 0.5f, 0.001f, 1.0f, 0.1f },
        toggle (ids::Quench), toggle (ids::Robin), toggle (ids::SALoop), toggle (ids::Normalise), toggle (ids::Autoplay),
        fine (ids::Shape, 1.0f),
        { ids::GrainMax, 1.0f, 400.0f, 1.0f, 1.0f, 25.0f },
        toggle (ids::Mute), toggle (ids::Solo), toggle (ids::MIDIMode),
        toggle (ids::Segmentation, 0.75f), toggle (ids::FeatureExtr, 0.33333334f),
        unit (ids::Tracking, 0.5f),
        unit (ids::Coeff0, 0.5f), unit (ids::Coeff1, 0.5f), unit (ids::Coeff2, 0.5f), unit (ids::Coeff3, 0.5f),
        unit (ids::Coeff4, 0.5f), unit (ids::Coeff5, 0.5f), unit (ids::Coeff6, 0.5f), unit (ids::Coeff7, 0.5f),
        unit (ids::SelectX, 0.5f), unit (ids::SelectY, 0.5f), unit (ids::SelectZ, 1.0f),
        colour (ids::AAlpha), colour (ids::AH), colour (ids::AA),
    });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Morphane::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Morphane> (*this, sound);
}

std::unique_ptr<VwidgetGUI> Vwidget_Morphane::createPanel()
{
    return std::make_unique<VwidgetGUI_Morphane> (*this, *sound);
}

juce::String Vwidget_Morphane::getSampleName (int index)
{
    // Negative indices fail this test too, so -1 and 4 both throw, while 3 returns "Vehicle".
    if (! juce::isPositiveAndBelow (index, (int) engineModeNames.size()))
        throw std::out_of_range ("Morphane: no engine mode " + std::to_string (index));

    return engineModeNames[(size_t) index].first;
}

//==============================================================================
void Vwidget_Morphane::triggerVoice (int voiceIndex, int noteFlags, float velocity)
{
    startVoiceAndEnvelopes (voiceIndex, noteFlags & note_flags::noteMask, velocity);
}

void Vwidget_Morphane::startNote (int voiceIndex, int noteFlags, float velocity)
{
    // No release-trigger setting here: release-trigger words never play.
    applyNoteGate (EngineNoteGate::decide (voiceIndex, noteFlags, autoplayEnabled.load(), -1, triggerNoteIndex.load()),
                   voiceIndex, velocity);
}
}
