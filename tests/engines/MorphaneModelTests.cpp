/*
 * Pins down the Morphane module apart from its sound: its parameter table and saved properties,
 * its nesting in a host, which notes start a voice, and when an analysis is requested. The first
 * two tests use the module directly or in a TestModuleHost, the others through MorphaneVoices.
 * Analysis requests are carried out by way of the message loop, so the last test sets parameters
 * first, pumps messages and then looks at the run count of a ClusterAnalysis it handed to the
 * engine.
 */
#include "engines/EngineModelTables.h"
#include "engines/MorphaneSignals.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vardel::test
{
namespace
{
    constexpr float skew = 2.1299915f;
    constexpr float fine = 0.000001f;

    // These helpers build the rows that repeat in the table, so the calls name just the id and,
    // where it varies, the default value, which is the last field used.
    SpecRow db (const char* id) { return { id, -96.0f, 12.0f, 0.01f, skew, 0.0f }; }
    SpecRow toggle (const char* id, float value = 0.0f) { return { id, 0.0f, 1.0f, 0.0f, 1.0f, value }; }
    SpecRow spread (const char* id, float value) { return { id, 0.0f, 1.0f, fine, 1.0f, value }; }
    SpecRow unit (const char* id, float value = 0.5f) { return { id, 0.0f, 1.0f, 0.001f, 1.0f, value }; }
    SpecRow colour (const char* id) { return { id, 0.0f, 255.0f, 1.0f, 1.0f, 0.0f }; }
}

TEST (MorphaneModel, ParameterTableCustomParametersAndModeNames)
{
    Vwidget_Morphane morphane ("Morphane0");

    expectSpecifications (morphane, {
        { "Start", 0, 100, 0.1f, 1, 2.8f }, unit ("PuckX"), unit ("PuckY"), { "Nearest", 1, 1000, 1, 1, 9 },
        { "Size", 0, 1600, 0.1f, 1, 50 }, { "Rate", 0, 1000, 0.001f, 0.3f, 21 }, { "Pitch", -48, 48, 0.01f, 0.5f, 0, true },
        { "PitchMod", -48, 48, 0, 1, 0 }, { "Width", 0, 1, 0.001f, 0.5f, 1 }, { "Pan", -1, 1, 0, 1, 0 },
        db ("Level"), db ("GranularLevel"), { "LevelMod", 0, 1, 0, 1, 0 },
        spread ("StartRand", 0.11f), spread ("SizeRand", 0.14f), spread ("RateRand", 0.4f), spread ("PitchRand", 0),
        spread ("WidthRand", 0), spread ("PanRand", 0), spread ("LevelRand", 0),
        toggle ("Popcorn", 1), toggle ("Proximity"), { "Radius", 0, 0.5f, 0.001f, 1, 0.1f },
        toggle ("Quench"), toggle ("Robin"), toggle ("SALoop"), toggle ("Normalise"), toggle ("Autoplay"),
        spread ("Shape", 1), { "GrainMax", 1, 400, 1, 1, 25 }, toggle ("Mute"), toggle ("Solo"), toggle ("MIDIMode"),
        toggle ("Segmentation", 0.75f), toggle ("FeatureExtr", 0.33333334f), unit ("Tracking"),
        unit ("Coeff0"), unit ("Coeff1"), unit ("Coeff2"), unit ("Coeff3"), unit ("Coeff4"), unit ("Coeff5"), unit ("Coeff6"),
        unit ("Coeff7"), unit ("SelectX"), unit ("SelectY"), unit ("SelectZ", 1),
        colour ("AAlpha"), colour ("AH"), colour ("AA"),
    });

    // Joined in the order of the state tree, so a property that is added, missing or moved changes
    // the string.
    juce::StringArray custom;

    for (const auto& child : morphane.getState().getChildWithName (ids::CUSTOMPARAMS))
        if (child.hasType (ids::CUSTOMPARAM))
            custom.add (child[ids::id].toString() + "=" + child[ids::value].toString());

    EXPECT_EQ (custom.joinIntoString (" "), "parent=-1 bounds=-1 renderstyle=-1 SamplePaths= TabIndex=-1 SlotIndex=-1");
    EXPECT_EQ (morphane.getNumSampleNames(), 4);
    EXPECT_EQ (morphane.getSampleName (3), "Vehicle");
    // Four names use indices 0 to 3, so 4 is the first one that must throw.
    EXPECT_THROW (morphane.getSampleName (4), std::out_of_range);
    // Three fewer than the 50 rows of the table above.
    EXPECT_EQ (VwidgetProcessor_Morphane::boundParameterIds.size(), 47);
}

TEST (MorphaneModel, NewMorphaneNestsOneEnvelopeAndRestoringTwiceAddsNothing)
{
    ScopedStudioRoot root;
    TestModuleHost host;
    auto* morphane = host.createVwidget (types::Morphane, "");
    ASSERT_NE (morphane, nullptr);
    ASSERT_EQ (morphane->nestedVwidgets.size(), 1u);
    EXPECT_EQ (morphane->nestedVwidgets[0]->getId() + " " + morphane->nestedVwidgets[0]->getType(), "Morphane0:Adsr0 Adsr");

    // The count to hold against after each restore. From here on the module is looked up by id,
    // and the pointer from createVwidget is not used again.
    const auto count = host.getVwidgets().size();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (host.setState (host.getState(), "Again"));
        EXPECT_EQ (host.getVwidgets().size(), count);
        ASSERT_NE (host.getVwidget ("Morphane0"), nullptr);
        EXPECT_EQ (host.getVwidget ("Morphane0")->nestedVwidgets.size(), 1u);
    }

    // Solo reaches the host like any engine's.
    auto* other = host.createVwidget (types::CoreEngine, "");
    // Solo on one engine mutes the other, and muting the soloed engine then clears its own solo.
    host.getVwidget ("Morphane0")->getParameter ("Solo")->setDenormalisedValue (1.0f);
    EXPECT_EQ (other->getParameter ("Mute")->getDenormalisedValue(), 1.0f);
    host.getVwidget ("Morphane0")->getParameter ("Mute")->setDenormalisedValue (1.0f);
    EXPECT_EQ (host.getVwidget ("Morphane0")->getParameter ("Solo")->getDenormalisedValue(), 0.0f);
}

TEST (MorphaneModel, NoteGate)
{
    struct Case
    {
        // The flags carry the note in their low bits, with further bits such as 0x80 for autoplay
        // above them.
        int voice, flags;
        float midiMode;
        bool autoplay;
        int played; // -1: the voice does not start
    };

    constexpr int autoplayNote = 60 | 0x80;
    // The rows come in contrasts. At 2/24 note 61 sounds as 60 while 60 itself does not start;
    // voice 8 starts on the autoplay note only while Autoplay is on; and with Autoplay on, voice 2
    // refuses a plain 64.
    const Case cases[] {
        { 0, 64, 0.0f, false, 64 },
        { 0, 60, 1.0f / 24.0f, false, 60 },
        { 0, 61, 2.0f / 24.0f, false, 60 },
        { 0, 60, 2.0f / 24.0f, false, -1 },
        { 0, 64 | 0x400, 0.0f, false, -1 },
        { 2, 64, 0.0f, true, -1 },
        { 8, autoplayNote, 0.0f, true, 60 },
        { 8, autoplayNote, 0.0f, false, -1 },
    };

    // Nine voices, because the autoplay cases use index 8.
    MorphaneVoices voices ("Morphane", 9, 48000.0, 64, "Morphane0");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + juce::String::toHexString (c.flags) + " " + juce::String (c.midiMode));
        voices.set ("Autoplay", c.autoplay ? 1.0f : 0.0f);
        voices.set ("MIDIMode", c.midiMode);
        // Ends whatever the previous case left held, so isNoteHeld answers for this case alone.
        voices.voice (c.voice).reset();

        // Called on the module itself. The noteOn helper names Vwidget::startNote explicitly and
        // so goes past the gate under test.
        voices.module->startNote (c.voice, c.flags, 1.0f);
        const auto& oscillator = voices.voice (c.voice).getOscillator();
        EXPECT_EQ (oscillator.isNoteHeld(), c.played >= 0);

        if (c.played >= 0)
        {
            // Equal temperament with note 69 at 440 Hz: a played note of 60 gives 440 * 2^(-0.75),
            // about 261.63 Hz.
            EXPECT_NEAR (oscillator.getFrequency(), 440.0f * std::exp2 ((float) (c.played - 69) / 12.0f), 0.01f);
        }
    }

    vardel::test::expectAutoplayIgnoresStopAndObeysReset (voices, 8, autoplayNote);

    // Reset twice ends the grains once; the second only clears the held note.
    voices.voice (0).reset();
    EXPECT_TRUE (voices.voice (0).getOscillator().isStopped());
}

TEST (MorphaneModel, LoadsAnalyseWithTheParameterModesAndAnEmptyListRequestsNothing)
{
    const auto folder = makeTemporaryFolder ("morphane-model");
    const auto tones = ClusterTones::write (folder.getChildFile ("tones.wav"));

    MorphaneVoices voices ("Morphane", 1, 48000.0, 64, "Morphane0");
    auto& engine = voices.engine();
    // The engine takes ownership in the next statement; this plain pointer is kept to read the run
    // count and must not outlive the engine.
    auto* analysis = new ClusterAnalysis();
    engine.setCorpusAnalysis (std::unique_ptr<VardelAudioBufferDSP::CorpusAnalysis> (analysis));

    voices.module->loadSamples ({ tones.getFullPathName() });
    // These follow from the defaults in the table: Segmentation at 0.75 gives 96 and FeatureExtr
    // at 0.33333334 gives 64.
    EXPECT_EQ (engine.segmentationMode.load(), 96);
    EXPECT_EQ (engine.featureMode.load(), 64);
    EXPECT_EQ (engine.analysisKind.load(), 2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return analysis->runs.load() == 1; }, 10000));

    // Several requests before the update runs give one analysis.
    voices.set ("Coeff0", 0.2f);
    voices.set ("Coeff1", 0.3f);
    voices.set ("Tracking", 0.7f);
    EXPECT_FLOAT_EQ (engine.coefficients[1].load(), 0.3f);
    EXPECT_FLOAT_EQ (engine.tracking.load(), 0.7f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return analysis->runs.load() == 2; }, 10000));
    // Waiting for the second run would not reveal a third, so the loop runs for another 100 ms
    // before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (analysis->runs.load(), 2);

    // Display values are stored and flagged, never analysed.
    voices.set ("AH", 51.0f);
    // Stored as a fraction of the range: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ (engine.colourValues[1].load(), 0.2f);
    EXPECT_TRUE (engine.displayDirty.load());

    // An empty list loads nothing: the samples stay, and no analysis is asked for.
    engine.analysisKind.store (1);
    voices.module->loadSamples ({});
    // Gives a request that was queued by mistake the time to run and raise the count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (analysis->runs.load(), 2);
    EXPECT_EQ (engine.samples.size(), 1);
}
}
