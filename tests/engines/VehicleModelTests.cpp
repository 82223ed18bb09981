/*
 * Checks the vehicle engine's module without its panel: its parameters, the envelopes it nests,
 * solo and mute, which notes it plays, and how a path in its state turns into loaded samples. The
 * parameter and path tests use a bare module. Nesting and solo need a host, since they involve
 * other modules, and the note test drives a set of voices around one module. Values are written
 * through parameters or state properties and the effects are read back at once, with no messages
 * pumped in between.
 */
#include "engines/EngineModelTables.h"
#include "engines/EngineVoices.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "engines/vehicle/VwidgetProcessor_Vehicle.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

namespace vardel::test
{
namespace
{
    using VehicleVoices = EngineVoicesOf<Vwidget_Vehicle, VwidgetProcessor_Vehicle>;

    constexpr float skew = 2.1299915f;
    constexpr float fine = 0.000001f;

    // The fields run id, lowest, highest, interval, skew and default, so a level row covers -96 to
    // 12 in steps of 0.01 and starts at 0.
    SpecRow db (const char* id) { return { id, -96.0f, 12.0f, 0.01f, skew, 0.0f }; }
    SpecRow toggle (const char* id) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }
    SpecRow unit (const char* id, float value = 0.0f) { return { id, 0.0f, 1.0f, fine, 1.0f, value }; }
    SpecRow pan (const char* id) { return { id, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f }; }

    // Lines come out in the order of the module's list. A caller that does not care about that
    // order has to sort them first.
    juce::StringArray nestedOf (Vwidget& module)
    {
        juce::StringArray lines;

        for (auto* nested : module.nestedVwidgets)
            lines.add (nested->getId() + " " + nested->getType());

        return lines;
    }
}

TEST (VehicleModel, ParameterTableCustomParametersAndEngineMode)
{
    Vwidget_Vehicle vehicle ("Vehicle0");

    // MIDIMode is in this table as a number from 0 to 1 and again among the custom parameters
    // below as text. The two share a name but are checked separately.
    expectSpecifications (vehicle, {
        { "Start", 0, 100, 0.1f, 1, 50 }, { "Size", 0, 100, 0.1f, 1, 100 }, { "Rate", 0, 1000, 0.001f, 0.3f, 0 },
        { "Pitch", -24, 24, 0.01f, 0.5f, 0, true }, { "PitchMod", -48, 48, 0, 1, 0 }, { "Width", 0, 1, 0.001f, 0.5f, 0 },
        pan ("Pan"), pan ("PanChan1"), pan ("PanChan2"), pan ("PanChan3"), pan ("PanChan4"),
        db ("Level"), db ("VehicleLevel"), db ("Channel1"), db ("Channel2"), db ("Channel3"), db ("Channel4"),
        { "LevelMod", 0, 1, 0, 1, 0 },
        unit ("StartRand"), unit ("SizeRand"), unit ("RateRand"), unit ("PitchRand"), unit ("WidthRand"), unit ("PanRand"),
        unit ("LevelRand"),
        toggle ("Quench"), toggle ("NOR"), toggle ("Robin"), toggle ("SALoop"), toggle ("AutoRate"), toggle ("PhaseLock"),
        toggle ("PhaseSync"), toggle ("Normalise"), toggle ("MuteUp"), toggle ("MuteDown"), toggle ("Autoplay"),
        unit ("Shape"), { "GrainMax", 1, 400, 1, 1, 25 },
        unit ("Threshold", 0.6f), unit ("Delay", 0.5f), { "Cycles", -12, 12, 1, 1, 1 }, unit ("Smoothing", 0.5f),
        { "Overlap", 5, 50, 0.01f, 1, 5 }, { "Loopsize", 1, 64, 1, 1, 1 }, { "Loop2size", 1, 64, 1, 1, 1 }, db ("Loop2level"),
        unit ("ASpray", 0.5f), unit ("AMix", 0.5f), { "BSize", 0, 4, 0.01f, 1, 1 }, { "BRate", 1, 64, 1, 1, 1 },
        unit ("BSpray", 0.5f), unit ("BMix", 0.5f),
        toggle ("Mute"), toggle ("Solo"), { "MIDIMode", 0, 1, 0, 1, 0 }, { "Distance", 1, 70, 1, 1, 1 },
    });

    juce::StringArray custom;

    // Children of other types are passed over. The joined string fixes the order as well as the
    // values, and an empty value shows as nothing after the equals sign.
    for (const auto& child : vehicle.getState().getChildWithName (ids::CUSTOMPARAMS))
        if (child.hasType (ids::CUSTOMPARAM))
            custom.add (child[ids::id].toString() + "=" + child[ids::value].toString());

    EXPECT_EQ (custom.joinIntoString (" "), "parent=-1 bounds=-1 renderstyle=-1 Selections= SamplePaths= TabIndex=-1 SlotIndex=-1 MIDIMode=All Notes");
    EXPECT_EQ (vehicle.getState()[ids::version].toString(), "1.1");
    // A plain new sound starts with engine type 0, so the vehicle module has to have set this
    // itself.
    EXPECT_EQ (vehicle.getSound().engine.engineType.load(), 2);
    // The table above has 56 rows and the processor binds one fewer, with NOR left out. A new
    // parameter changes both the table and this count.
    EXPECT_EQ (VwidgetProcessor_Vehicle::boundParameterIds.size(), 55);
    EXPECT_FALSE (VwidgetProcessor_Vehicle::boundParameterIds.contains ("NOR"));
}

TEST (VehicleModel, NewVehicleNestsItsEnvelopesAndRestoringTwiceAddsNothing)
{
    // Declared before the host so that it is destroyed after it.
    ScopedStudioRoot root;
    TestModuleHost host;
    auto* vehicle = host.createVwidget (types::Vehicle, "");
    ASSERT_NE (vehicle, nullptr);
    ASSERT_EQ (vehicle->getId(), "Vehicle0");
    EXPECT_EQ (nestedOf (*vehicle).joinIntoString ("; "), "Vehicle0:Adsr0 Adsr; Vehicle0:Adsr1 ScaledAdsr");

    const auto count = host.getVwidgets().size();

    // The second round restores a state that itself came from a restore, so envelopes that pile up
    // with each pass would show as a growing count or a longer list.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (host.setState (host.getState(), "Again"));
        EXPECT_EQ (host.getVwidgets().size(), count);
        // Looked up again because a restore may replace the module, which would leave the earlier
        // pointer dangling.
        auto* restored = host.getVwidget ("Vehicle0");
        ASSERT_NE (restored, nullptr);
        auto nested = nestedOf (*restored);
        // The order after a restore is not part of the check, so both sides are compared sorted.
        nested.sort (false);
        EXPECT_EQ (nested.joinIntoString ("; "), "Vehicle0:Adsr0 Adsr; Vehicle0:Adsr1 ScaledAdsr");
    }
}

TEST (VehicleModel, SoloInTheVehicleMutesTheOtherEnginesThroughTheHost)
{
    ScopedStudioRoot root;
    TestModuleHost host;
    auto* vehicle = host.createVwidget (types::Vehicle, "");
    auto* other = host.createVwidget (types::CoreEngine, "");
    ASSERT_NE (other, nullptr);

    // Solo works by writing the other engine's Mute parameter, and switching it off has to take
    // that mute back.
    vehicle->getParameter ("Solo")->setDenormalisedValue (1.0f);
    EXPECT_EQ (other->getParameter ("Mute")->getDenormalisedValue(), 1.0f);
    vehicle->getParameter ("Solo")->setDenormalisedValue (0.0f);
    EXPECT_EQ (other->getParameter ("Mute")->getDenormalisedValue(), 0.0f);

    vehicle->getParameter ("Solo")->setDenormalisedValue (1.0f);
    // Solo and Mute exclude each other within one vehicle: muting it while it is soloed drops the
    // solo.
    vehicle->getParameter ("Mute")->setDenormalisedValue (1.0f);
    EXPECT_EQ (vehicle->getParameter ("Solo")->getDenormalisedValue(), 0.0f);
}

TEST (VehicleModel, NoteGate)
{
    // flags holds the note number in its low bits with marker bits above it, and plays says
    // whether the voice should hold the note afterwards.
    struct Case
    {
        int voice, flags;
        bool nor;
        const char* midiMode;
        bool autoplay;
        bool plays;
    };

    constexpr int autoplayNote = 60 | 0x80;
    // C#3 is note 61 here, so 60 and 62 are refused, while an unknown name lets notes through as
    // All Notes does. A note with 0x400 plays only with NOR on, and one without it only with NOR
    // off. With Autoplay on, the ordinary note on voice 1 is refused and the marked note on voice
    // 8 plays. With it off, the marked note is refused.
    const Case cases[] {
        { 0, 64, false, "All Notes", false, true },
        { 3, 61, false, "C#3", false, true },
        { 3, 60, false, "C#3", false, false },
        { 3, 62, false, "C#3", false, false },
        { 0, 58, false, "no such note", false, true },
        { 0, 60 | 0x400, false, "All Notes", false, false },
        { 0, 60, true, "All Notes", false, false },
        { 0, 62 | 0x400, true, "All Notes", false, true },
        { 1, 60, false, "All Notes", true, false },
        { 8, autoplayNote, false, "All Notes", true, true },
        { 8, autoplayNote, false, "All Notes", false, false },
    };

    // Nine voices give indices 0 to 8, and the autoplay cases use the last.
    VehicleVoices voices ("Vehicle", 9, 48000.0, 64, "Vehicle0");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + juce::String::toHexString (c.flags) + " " + c.midiMode);
        voices.set ("NOR", c.nor ? 1.0f : 0.0f);
        voices.set ("Autoplay", c.autoplay ? 1.0f : 0.0f);
        voices.module->getCustomParameter ("MIDIMode")->node.setProperty (ids::value, c.midiMode, nullptr);
        // Cases share voices, so a note still held from an earlier case would make a refused one
        // look as if it played.
        voices.voice (c.voice).reset();

        voices.module->startNote (c.voice, c.flags, 1.0f);
        const auto& oscillator = voices.voice (c.voice).getOscillator();
        EXPECT_EQ (oscillator.isNoteHeld(), c.plays);

        // A chosen trigger note plays as note 60.
        if (c.plays && juce::String (c.midiMode) != "All Notes")
        {
            // Two cases get here, with notes 61 and 58. At their own pitch they would sound near
            // 277.18 and 233.08 Hz, so 261.63 shows that both were moved to note 60.
            EXPECT_NEAR (oscillator.getFrequency(), 261.63f, 0.01f);
        }
    }

    vardel::test::expectAutoplayIgnoresStopAndObeysReset (voices, 8, autoplayNote);
}

TEST (VehicleModel, SamplePathsStayInTheStateAndFoldersBecomeSamples)
{
    const auto folder = makeTemporaryFolder ("vehicle-paths");
    writeSineWav (folder.getChildFile ("front.wav"), 48000.0, 2, 0.3, 60.0);
    writeSineWav (folder.getChildFile ("rear.wav"), 48000.0, 2, 0.3, 60.0);

    Vwidget_Vehicle vehicle ("Vehicle0");
    auto* inbox = vehicle.getCustomParameter ("SamplePaths");
    // Writing the property is the whole trigger: the folder is scanned and its files are loaded
    // before this call returns.
    inbox->node.setProperty (inbox->property, folder.getFullPathName(), nullptr);

    EXPECT_EQ (inbox->getValue().toString(), folder.getFullPathName());
    EXPECT_EQ (vehicle.getSamplesTree()->getSamplePaths().size(), 2);
    EXPECT_EQ (vehicle.getSound().engine.samples.size(), 2);
    // Both files of the folder arrive in a single load.
    EXPECT_EQ (vehicle.getSampleLoader().getLoadCount(), 1);

    // The same text again starts no scan and no load.
    inbox->node.setProperty (inbox->property, folder.getFullPathName(), nullptr);
    // A ValueTree reports no change when a property is set to an equal value, so nothing
    // downstream runs.
    EXPECT_EQ (vehicle.getSampleLoader().getLoadCount(), 1);
}
}
