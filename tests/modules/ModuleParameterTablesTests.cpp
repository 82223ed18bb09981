/*
 * Holds the expected parameters of the module types as data and checks freshly created modules
 * against them. The main test builds a module from each table entry through ModuleRegistry,
 * compares specifications and live parameters row by row, then looks at the custom values in the
 * module's state. Row order counts, because specs, parameters and rows are read with the same
 * index. A second test works out what the volume skew means in decibels. Changing a module's
 * parameters means changing its table here too.
 */
#include "constants/StateIds.h"
#include "modules/ModuleRegistry.h"
#include "framework/VwidgetFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Row
{
    const char* id;
    // An interval of 0 means no snapping. A skew below 1 gives the low end more travel: for Freq,
    // 0.1 to 100 with skew 0.5, mid travel is 0.1 + 99.9 * 0.25, about 25.1.
    float start, end, interval, skew, defaultValue;
    // When set, the skew works outwards from the centre of the range. Pitch, -48 to 48 with skew
    // 0.5, reaches 48 * 0.25 = 12 at three quarters of the travel. Rows that leave it out get
    // false.
    bool symmetricSkew = false;
};

struct ModuleTable
{
    const char* type;
    // The id can decide the parameters: an AudioOut called Master has two more rows than one
    // called master, and a MacroSlider names its parameter after its id.
    const char* id;
    std::vector<Row> rows;
    // Lists only what the type adds; the three custom parameters that the modules have in common
    // are counted separately in the test.
    std::vector<std::pair<const char*, juce::var>> ownCustomParameters;
};

const Row volume { "Volume", -96.0f, 12.0f, 0.01f, 2.1299915f, 0.0f };
// Snaps to 0 or 1 with an interval of 1, unlike the engine's own Mute, which comes from
// engineToggle with interval 0.
const Row mute { "Mute", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };
const Row amp { "Amp", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f };
// Same range and skew as volume, under a different id.
Row engineLevel (const char* id) { return { id, -96.0f, 12.0f, 0.01f, 2.1299915f, 0.0f }; }
// Runs from 0 to 1 in steps of a millionth. The default is 0 unless given, as in Smoothing with
// 0.5.
Row engineSpread (const char* id, float defaultValue = 0.0f) { return { id, 0.0f, 1.0f, 0.000001f, 1.0f, defaultValue }; }
// A switch by use only: with interval 0 the range itself also accepts values between 0 and 1.
Row engineToggle (const char* id) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }

// Rows must stand in the order in which the module declares its parameters. A name may occur both
// as a row and as a custom value, as MIDIMode does in TriggerButton: the row is a number from 0 to
// 1, the custom value the text C3.
const std::vector<ModuleTable> tables {
    { "AudioOut", "AudioOut1", { volume, mute }, {} },
    { "AudioOut", "master", { volume, mute }, {} },
    { "AudioOut", "Master", { volume, mute, { "Autoplay", 0, 1, 0, 1, 0 }, { "FXActivation", 0, 1, 0, 1, 0 } },
      { { "AutoplayVisibility", true } } },
    { "Sine", "Sine0", { amp }, {} },
    { "Sawtooth", "Sawtooth0", { amp }, {} },
    { "Pan", "Pan0", { { "Pan", -100, 100, 0, 1, 0 } }, {} },
    { "MoogVcf", "MoogVcf0",
      { { "Cutoff", 20, 9000, 0.00001f, 0.25f, 20 }, { "Resonance", 0, 0.6f, 0, 1, 0 }, { "Bypass", 0, 1, 1, 1, 0 } }, {} },
    { "Lfo", "Lfo0", { { "Freq", 0.1f, 100, 0.0001f, 0.5f, 1 } }, {} },
    { "Saturation", "Saturation0",
      { { "PreGain", -30, 30, 0, 1, 0 }, { "PostGain", -30, 30, 0, 1, 0 }, { "Mix", 0, 1, 0, 1, 1 }, { "Type", 0, 4, 1, 1, 0 },
        { "LowCutFreq", 20, 1000, 1, 0.5f, 20 }, { "HighCutFreq", 1000, 20000, 1, 0.5f, 20000 } },
      {} },
    { "SAFilter", "SAFilter0", { { "Distance", 10, 70, 1, 1, 10 }, { "Bypass", 0, 1, 1, 1, 0 } }, { { "TabIndex", juce::String ("-1") } } },
    { "Filter", "Filter0",
      { { "Mode", 0, 5, 1, 1, 0 }, { "Cutoff", 20, 20000, 0.00001f, 0.25f, 20000 }, { "Resonance", 0, 1, 0, 1, 0 },
        { "Drive", 1, 10, 0, 1, 1 }, { "Mix", 0, 1, 0, 1, 1 }, { "Bypass", 0, 1, 1, 1, 0 } },
      {} },
    { "MacroControls", "MacroControls0", { { "Macro0", 0, 1, 0, 1, 0 }, { "Macro1", 0, 1, 0, 1, 0 }, { "Macro2", 0, 1, 0, 1, 0 } }, {} },
    { "MacroSlider", "MacroSlider4", { { "MacroSlider4", 0, 1, 0, 1, 0.5f } }, { { "editableLabel", juce::String ("Macro Label") } } },
    { "Adsr", "Adsr0",
      { { "Attack", 0.001f, 5, 0.0001f, 0.25f, 0.001f }, { "Sustain", 0, 1, 0, 1, 1 }, { "Decay", 0.001f, 5, 0.0001f, 0.25f, 0.001f },
        { "Release", 0.001f, 5, 0.0001f, 0.25f, 1.5f } },
      { { "TabIndex", juce::String ("-1") } } },
    { "ScaledAdsr", "Tab1CoreEngine0:ScaledAdsr0",
      { { "Attack", 0.001f, 5, 0.0001f, 0.25f, 0.001f }, { "Sustain", 0, 1, 0, 1, 1 }, { "Decay", 0.001f, 5, 0.0001f, 0.25f, 0.001f },
        { "Release", 0.001f, 5, 0.0001f, 0.25f, 0.025f }, { "Amount", -1, 1, 0, 1, 0 } },
      { { "TabIndex", juce::String ("-1") } } },
    { "ConvolutionReverb", "ConvolutionReverb0",
      { { "Mix", 0, 1, 0, 1, 0 }, { "Predelay", 0, 500, 1, 0.5f, 0 }, { "WetGain", -30, 30, 0, 1, 0 }, { "Bypass", 0, 1, 1, 1, 0 } },
      { { "ImpulsePath", juce::String() } } },
    { "PhaseVocoder", "PhaseVocoder0",
      { { "GeneralParam", 0, 1, 0, 1, 0.5f }, { "Mode", 0, 2, 0, 1, 1 }, { "WindowType", 0, 4, 1, 1, 1 } }, {} },
    { "TriggerButton", "TriggerButton0", { { "MIDIMode", 0, 1, 0, 1, 0 }, { "OnClick", 0, 1, 0, 1, 0 } },
      { { "Label", juce::String ("Trigger") }, { "MIDIMode", juce::String ("C3") } } },
    { "XYPad", "XYPad0", { { "posX", 0, 1, 0, 1, 0.5f }, { "posY", 0, 1, 0, 1, 0.5f }, { "onClick", 0, 1, 0, 1, 0 }, { "toggleOn", 0, 1, 0, 1, 0 } },
      { { "editableLabelX", juce::String ("X-axis") }, { "editableLabelY", juce::String ("Y-axis") }, { "editableLabelV", juce::String ("Velocity") } } },
    { "XYPadPolar", "XYPadPolar0", { { "posX", 0, 1, 0, 1, 0.5f }, { "posY", 0, 1, 0, 1, 0.5f }, { "onClick", 0, 1, 0, 1, 0 }, { "toggleOn", 0, 1, 0, 1, 0 } },
      { { "editableLabelX", juce::String ("X-Linear Axis") }, { "editableLabelY", juce::String ("Y-Linear Axis") },
        { "editableLabelW", juce::String ("Dist Decr") }, { "editableLabelZ", juce::String ("Dist Incr") }, { "editableLabelV", juce::String ("Velocity") } } },
    { "CoreEngine", "CoreEngine0",
      { { "Start", 0, 100, 0.1f, 1, 50 }, { "Size", 0, 100, 0.1f, 1, 100 }, { "Rate", 0, 1000, 0.001f, 0.3f, 0 },
        { "Pitch", -48, 48, 0.01f, 0.5f, 0, true }, { "PitchMod", -48, 48, 0, 1, 0 }, { "Width", 0, 1, 0.001f, 0.5f, 0 },
        { "Pan", -1, 1, 0, 1, 0 }, engineLevel ("Level"), engineLevel ("SamplerLevel"), engineLevel ("GranularLevel"),
        engineLevel ("VehicleLevel"), { "LevelMod", 0, 1, 0, 1, 0 }, engineSpread ("StartRand"), engineSpread ("SizeRand"),
        engineSpread ("RateRand"), engineSpread ("PitchRand"), engineSpread ("WidthRand"), engineSpread ("PanRand"),
        engineSpread ("LevelRand"), engineToggle ("Quench"), engineToggle ("NOR"), engineToggle ("Robin"), engineToggle ("SALoop"),
        engineToggle ("AutoRate"), engineToggle ("PhaseLock"), engineToggle ("PhaseSync"), engineToggle ("Normalise"),
        engineToggle ("MuteUp"), engineToggle ("MuteDown"), engineToggle ("Autoplay"), engineSpread ("Shape"),
        { "GrainMax", 1, 400, 1, 1, 25 }, engineSpread ("Tracking"), { "Cycles", 500, 20000, 1, 1, 1500 },
        engineSpread ("Smoothing", 0.5f), engineSpread ("Sensitivity", 0.5f), { "ASize", 0, 25, 0.01f, 1, 5 },
        { "ARate", 1, 100, 1, 1, 1 }, engineSpread ("ASpray", 0.5f), engineSpread ("AMix", 0.5f), { "BSize", 0, 25, 0.01f, 1, 5 },
        { "BRate", 1, 100, 1, 1, 1 }, engineSpread ("BSpray", 0.5f), engineSpread ("BMix", 0.5f), { "Mode", 0, 1, 0, 1, 0 },
        engineToggle ("Mute"), engineToggle ("Solo"), { "MIDIMode", 0, 1, 0, 1, 0 }, { "Distance", 1, 70, 1, 1, 1 } },
      { { "Selections", juce::String() }, { "SamplePaths", juce::String() }, { "TabIndex", juce::String ("-1") },
        { "SlotIndex", juce::String ("-1") }, { "MIDIMode", juce::String ("All Notes") } } },
};
}

TEST (ModuleParameterTables, SpecificationsParametersAndCustomValuesFollowTheTables)
{
    for (const auto& table : tables)
    {
        SCOPED_TRACE (juce::String (table.type) + " " + table.id);
        const auto module = vardel::ModuleRegistry::create (table.type, table.id);
        // ASSERT ends the whole test, so the tables after a failing one are not checked in that
        // run; EXPECT failures let it continue.
        ASSERT_NE (module, nullptr);

        const auto specs = module->getParameterSpecs();
        ASSERT_EQ (specs.size(), table.rows.size());
        // Both counts are checked first because the loop indexes specs and parameters by row. They
        // also catch a parameter that the table does not list.
        ASSERT_EQ (module->getParameters().size(), table.rows.size());

        for (size_t i = 0; i < table.rows.size(); ++i)
        {
            const auto& row = table.rows[i];
            SCOPED_TRACE (row.id);
            EXPECT_EQ (specs[i].id, row.id);
            // The display name is the id itself, so both are compared with the same text.
            EXPECT_EQ (specs[i].name, row.id);
            EXPECT_FLOAT_EQ (specs[i].range.start, row.start);
            EXPECT_FLOAT_EQ (specs[i].range.end, row.end);
            EXPECT_FLOAT_EQ (specs[i].range.interval, row.interval);
            EXPECT_FLOAT_EQ (specs[i].range.skew, row.skew);
            EXPECT_EQ (specs[i].range.symmetricSkew, row.symmetricSkew);
            EXPECT_FLOAT_EQ (specs[i].defaultValue, row.defaultValue);

            // The parameters are made in table order and start at their defaults.
            const auto& parameter = *module->getParameters()[i];
            EXPECT_EQ (parameter.getParameterID(), row.id);
            EXPECT_FLOAT_EQ (parameter.getDenormalisedValue(), row.defaultValue);
            // The live parameter carries its own range, so its skew is compared as well as the one
            // in the specification.
            EXPECT_FLOAT_EQ (parameter.getNormalisableRange().skew, row.skew);
        }

        for (const auto& [id, value] : table.ownCustomParameters)
        {
            const auto* custom = module->getCustomParameter (id);
            // Prevents reading a value through a null pointer when the module lacks the custom
            // parameter.
            ASSERT_NE (custom, nullptr) << id;
            EXPECT_EQ (custom->getValue(), value) << id;
        }

        int customCount = 0;
        // If the state has no CUSTOMPARAMS child, getChildWithName returns an invalid tree with no
        // children, and the count stays 0.
        for (const auto& child : module->getState().getChildWithName (vardel::ids::CUSTOMPARAMS))
            customCount += child.hasType (vardel::ids::CUSTOMPARAM) ? 1 : 0;

        // Three are common to the modules, the rest come from the table: CoreEngine lists five and
        // must have 8, Sine lists none and must have 3. An unlisted extra fails here.
        EXPECT_EQ (customCount, 3 + (int) table.ownCustomParameters.size());
    }
}

TEST (ModuleParameterTables, VolumeSkewPutsMinusEighteenDecibelsAtMidTravel)
{
    const auto module = vardel::ModuleRegistry::create ("AudioOut", "AudioOut2");
    // With skew 2.13, half travel gives 0.5 ^ (1 / 2.13), about 0.722 of the 108 dB span. That is
    // 78 dB above -96, so -18.
    EXPECT_NEAR (module->getParameter ("Volume")->getNormalisableRange().convertFrom0to1 (0.5f), -18.0f, 0.01f);
}
