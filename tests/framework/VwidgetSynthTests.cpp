/*
 * These tests follow notes from the synthesiser through its voices into the modules of two graph
 * sets, one for audio and one for modulation. A voice's index selects the processor it plays in
 * each top-level module, so the fixture's two synthesisers can share the sets by using separate
 * index ranges. A note-off also starts a release note, numbered 1024 above the played one, whose
 * own release waits for 100 ms of rendered audio; time therefore advances only when a test
 * renders. The remaining tests cover mixing, the freeing of silent voices, allocation and the
 * choice of the voice to steal.
 */
#include "framework/VoiceGraphSet.h"
#include "framework/VwidgetSynth.h"
#include "framework/VwidgetSynthSound.h"
#include "framework/VwidgetSynthVoice.h"
#include "support/AllocationCounter.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

using vardel::VoiceGraphSet;
using vardel::VwidgetSynth;
using vardel::test::TestProcessor;
using vardel::test::TestVwidget;
using vardel::test::linearSpecs;

namespace
{
    // Indices 0 to 7 belong to the play synthesiser and index 8 to the autoplay one.
    constexpr int numVoices = 9;
    constexpr int channel = 1;

    /** Gives the protected stealing order and the base note-off (no release note) to the tests. */
    class ExposedSynth : public VwidgetSynth
    {
    public:
        using VwidgetSynth::VwidgetSynth;
        using VwidgetSynth::findVoiceToSteal;

        // Tail-off is left on, so a released voice keeps its note number and can still be found as
        // a candidate for stealing.
        void baseNoteOff (int note) { juce::Synthesiser::noteOff (channel, note, 1.0f, true); }
    };

    /** A source module in the audio set wired to output pair 0, a modulation source in the
        modulator set, and a nested module of the source there too. */
    struct SynthFixture : public ::testing::Test
    {
        SynthFixture()
        {
            source = add (audioSet, "Osc0", false);
            modulator = add (modulatorSet, "Lfo0", true);
            // The part of the id before the colon names the parent, Osc0, although that module
            // sits in the other set.
            nested = add (modulatorSet, "Osc0:Adsr0", true);
            // This is the only connection to an output, so what the tests hear is the sum of the
            // source's output levels over the sounding voices.
            audioSet.connectToGraphOutput (audioSet.getNodeId (source), 0, 2);

            for (auto* set : { &audioSet, &modulatorSet })
                set->prepareToPlay (44100.0);

            play.setCurrentPlaybackSampleRate (44100.0);
            autoplay.setCurrentPlaybackSampleRate (44100.0);

            // Preparing resets the processors and JUCE stops every voice on a rate change.
            for (auto* module : { source, modulator, nested })
                for (int v = 0; v < numVoices; ++v)
                    module->processorAt (v).notesOff = module->processorAt (v).resets = 0;
        }

        // The set takes ownership of the module, and the returned pointer stays usable for as long
        // as the set keeps it.
        static TestVwidget* add (VoiceGraphSet& set, const juce::String& id, bool withModulator)
        {
            // The flag is captured by value because the module may call the factory after this
            // function has returned.
            auto module = std::make_unique<TestVwidget> ("Test", id, linearSpecs ({}),
                                                         [withModulator] (vardel::Vwidget& owner)
                                                         {
                                                             auto p = std::make_unique<TestProcessor> (owner);
                                                             if (withModulator)
                                                                 p->addModulator (false);
                                                             return p;
                                                         });
            // The pointer has to be read before the move, which leaves module empty.
            auto* raw = module.get();
            set.addVwidget (std::move (module));
            return raw;
        }

        // The MIDI buffer stays empty, so notes start only through direct calls and rendering does
        // no more than move time and audio forward.
        void render (juce::AudioBuffer<float>& buffer, int start, int length)
        {
            juce::MidiBuffer midi;
            play.renderNextBlock (buffer, midi, start, length);
        }

        // Returns the lowest-numbered voice that holds the note, or nullptr. A voice in its tail
        // still counts, since it keeps its note number until it is freed.
        juce::SynthesiserVoice* voicePlaying (int note) const
        {
            for (int i = 0; i < play.getNumVoices(); ++i)
                if (play.getVoice (i)->getCurrentlyPlayingNote() == note)
                    return play.getVoice (i);

            return nullptr;
        }

        // The voice must not be null, so callers check the result of voicePlaying first. A voice
        // of another class makes the cast throw std::bad_cast.
        int indexOf (const juce::SynthesiserVoice* voice) const
        {
            return dynamic_cast<const vardel::VwidgetSynthVoice&> (*voice).getVoiceIndex();
        }

        // The sets are declared before the synthesisers that refer to them, so they are built
        // first and destroyed last. The constructor body adds the modules only after the
        // synthesisers exist, so voices have to cope with modules that arrive later.
        VoiceGraphSet audioSet { numVoices }, modulatorSet { numVoices };
        // The numbers are the first voice index and the number of voices.
        ExposedSynth play { audioSet, modulatorSet, 0, 8 };
        ExposedSynth autoplay { audioSet, modulatorSet, 8, 1 };
        TestVwidget* source = nullptr;
        TestVwidget* modulator = nullptr;
        TestVwidget* nested = nullptr;
    };
}

TEST_F (SynthFixture, EachNoteOnStartsTheTopLevelModulesOfOneVoiceIndex)
{
    ASSERT_EQ (play.getNumVoices(), 8);
    ASSERT_EQ (play.getNumSounds(), 1);

    // Eight notes fill all eight voices, so each index must have been started exactly once.
    for (int n = 0; n < 8; ++n)
        play.noteOn (channel, 60 + n, 1.0f);

    for (int v = 0; v < 8; ++v)
    {
        EXPECT_EQ (source->processorAt (v).notesOn, 1) << "voice " << v;
        EXPECT_EQ (modulator->processorAt (v).notesOn, 1) << "voice " << v;
        EXPECT_EQ (nested->processorAt (v).notesOn, 0) << "nested modules get notes through their parent";
        EXPECT_EQ (indexOf (play.getVoice (v)), v);
    }

    EXPECT_EQ (source->processorAt (8).notesOn, 0);
}

TEST_F (SynthFixture, NoteNumbersAboveTheMidiRangeReachTheModulesUnchanged)
{
    // The two numbers share no bits, so this is 64 + 2048 = 2112, which would come out changed if
    // it were cut to seven bits on the way.
    play.noteOn (channel, 64 | 2048, 1.0f);
    EXPECT_EQ (source->processorAt (0).lastNote, 64 | 2048);
}

TEST_F (SynthFixture, TheAutoplayVoiceUsesGraphEightOnly)
{
    autoplay.noteOn (channel, 188, 1.0f);

    EXPECT_EQ (source->processorAt (8).lastNote, 188);

    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (source->processorAt (v).notesOn, 0);
}

TEST_F (SynthFixture, ANoteOffStartsTheReleaseNoteAtOnceAndReleasesIt100msOfAudioLater)
{
    for (int v = 0; v < numVoices; ++v)
        source->processorAt (v).active = true;

    play.noteOn (channel, 60, 1.0f);
    play.noteOff (channel, 60, 1.0f, true);

    EXPECT_EQ (source->processorAt (0).notesOff, 1) << "the played voice is stopped with tail-off";
    EXPECT_EQ (play.getVoice (0)->getCurrentlyPlayingNote(), 60) << "and keeps sounding";

    // 1084 is the played note 60 plus 1024.
    auto* release = voicePlaying (1084);
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (indexOf (release), 1) << "the first free voice";
    EXPECT_EQ (source->processorAt (1).lastNote, 1084);
    EXPECT_TRUE (release->isKeyDown());
    EXPECT_EQ (play.getNumPendingReleases(), 1);

    // 100 ms at 44.1 kHz are 4410 samples: ten blocks of 441, then the next block releases it.
    juce::AudioBuffer<float> buffer (10, 441);

    for (int block = 0; block < 10; ++block)
        render (buffer, 0, 441);

    EXPECT_TRUE (release->isKeyDown());
    render (buffer, 0, 441);
    EXPECT_FALSE (release->isKeyDown());

    EXPECT_EQ (source->processorAt (1).notesOff, 1);
    EXPECT_EQ (play.getNumPendingReleases(), 0);
    // Without this rule each release note would start another one, here 2108, and the chain would
    // go on.
    EXPECT_EQ (voicePlaying (1084 + 1024), nullptr) << "releasing a release note starts nothing";
}

TEST_F (SynthFixture, TwoNoteOffsFiftyMillisecondsApartAreReleasedTogetherNewestFirst)
{
    for (int v = 0; v < numVoices; ++v)
        source->processorAt (v).active = true;

    juce::AudioBuffer<float> buffer (10, 441);
    const auto renderBlocks = [&] (int count) { for (int i = 0; i < count; ++i) render (buffer, 0, 441); };

    play.noteOn (channel, 60, 1.0f);
    play.noteOn (channel, 62, 1.0f);

    play.noteOff (channel, 60, 1.0f, true);
    // Five blocks of 441 samples are 2205 samples, or 50 ms.
    renderBlocks (5);
    play.noteOff (channel, 62, 1.0f, true);

    auto* first = voicePlaying (1084);
    auto* second = voicePlaying (1086);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // 110 ms after the first note-off: the second one has pushed the release back.
    renderBlocks (6);
    // 110 ms have passed since the first note-off but only 60 ms since the second, and the wait
    // counts from the newest one.
    EXPECT_TRUE (first->isKeyDown());

    // This makes eleven blocks since the second note-off: ten fill the 4410 samples, and the
    // eleventh carries out both releases.
    renderBlocks (5);
    EXPECT_FALSE (first->isKeyDown());
    EXPECT_FALSE (second->isKeyDown());

    const auto& firstProcessor = source->processorAt (indexOf (first));
    const auto& secondProcessor = source->processorAt (indexOf (second));
    // A smaller sequence number means an earlier note-off, so 1086 must be released before 1084.
    EXPECT_LT (secondProcessor.lastNoteOffSequence, firstProcessor.lastNoteOffSequence) << "the later release note goes first";
}

TEST_F (SynthFixture, NotesAboveTheMidiRangeAndAllNotesOffStartNoReleaseNote)
{
    play.noteOn (channel, 188, 1.0f);
    // 188 lies above 127, the highest MIDI note, so no release note 1212 may appear.
    play.noteOff (channel, 188, 1.0f, true);
    EXPECT_EQ (play.getNumPendingReleases(), 0);
    EXPECT_EQ (voicePlaying (188 + 1024), nullptr);

    play.noteOn (channel, 60, 1.0f);
    // Channel 0 stands for all channels in JUCE. The voices stop with tail-off, as after a
    // note-off, yet no release note may follow.
    play.allNotesOff (0, true);
    EXPECT_EQ (play.getNumPendingReleases(), 0);
    EXPECT_EQ (voicePlaying (1084), nullptr);
}

TEST_F (SynthFixture, ANoteOffUnderTheSustainPedalStillStartsTheReleaseNote)
{
    play.noteOn (channel, 60, 1.0f);
    play.handleSustainPedal (channel, true);
    // JUCE marks the key as up but does not stop a voice held by the pedal. The release note
    // follows the key, so it starts now and does not wait for the pedal.
    play.noteOff (channel, 60, 1.0f, true);

    EXPECT_EQ (source->processorAt (0).notesOff, 0) << "the pedal holds the voice";
    EXPECT_TRUE (play.getVoice (0)->isSustainPedalDown());
    EXPECT_NE (voicePlaying (1084), nullptr);
    EXPECT_EQ (play.getNumPendingReleases(), 1);
}

TEST_F (SynthFixture, VoicesAddTheirAudioGraphOutputIntoTheBufferAndSum)
{
    for (int v = 0; v < 8; ++v)
        source->processorAt (v).outputLevel = 0.25f;

    play.noteOn (channel, 60, 1.0f);
    play.noteOn (channel, 64, 1.0f);

    juce::AudioBuffer<float> buffer (10, 256);
    buffer.clear();
    // Covers samples 64 to 191. Two voices at 0.25 give 0.5 there, and the samples on either side
    // must stay at zero.
    render (buffer, 64, 128);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 63), 0.0f) << "nothing before startSample";
    EXPECT_FLOAT_EQ (buffer.getSample (0, 64), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 191), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 192), 0.0f) << "nothing after the rendered range";
    EXPECT_FLOAT_EQ (buffer.getSample (2, 100), 0.0f) << "the source feeds only output pair 0";

    // This buffer has fewer channels than a voice renders, so the voice may write only those that
    // exist.
    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    render (stereo, 0, 64);
    EXPECT_FLOAT_EQ (stereo.getSample (1, 10), 0.5f);
}

TEST_F (SynthFixture, AVoiceWhoseModulesAllFallSilentIsFreedAndEveryModuleReset)
{
    play.noteOn (channel, 60, 1.0f);
    auto* voice = play.getVoice (0);

    juce::AudioBuffer<float> buffer (2, 128);
    render (buffer, 0, 128);
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60) << "active modules keep the voice";

    play.noteOff (channel, 60, 1.0f, true);
    EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60) << "the tail is rendered first";

    // Silence is noticed while rendering: the note-off alone left the voice in place, and this
    // block frees it.
    render (buffer, 0, 128);

    EXPECT_EQ (voice->getCurrentlyPlayingNote(), -1);
    EXPECT_FALSE (voice->isVoiceActive());
    EXPECT_EQ (source->processorAt (0).resets, 1);
    EXPECT_EQ (modulator->processorAt (0).resets, 1);
    EXPECT_EQ (nested->processorAt (0).resets, 1) << "nested modules are reset with the voice";
    // Voice 1 is in use by then, as the note-off above started its release note there, and freeing
    // voice 0 must not disturb it.
    EXPECT_EQ (nested->processorAt (1).resets, 0) << "only for that voice index";
}

TEST_F (SynthFixture, OneActiveTopLevelModuleKeepsTheVoiceAfterItsNoteOff)
{
    // Only the modulator stays active. It makes no sound itself, but one active top-level module
    // in either set is enough to hold the voice.
    modulator->processorAt (0).activeAfterNoteOff = true;

    play.noteOn (channel, 60, 1.0f);
    play.noteOff (channel, 60, 1.0f, true);

    juce::AudioBuffer<float> buffer (2, 128);
    render (buffer, 0, 128);
    // A second block shows that the voice is held lasting and not merely freed one block late.
    render (buffer, 0, 128);

    EXPECT_EQ (play.getVoice (0)->getCurrentlyPlayingNote(), 60);
    // Modules are reset together when their voice is freed, so a source that has fallen silent is
    // not reset on its own.
    EXPECT_EQ (source->processorAt (0).resets, 0);
}

TEST_F (SynthFixture, AStopWithoutTailOffResetsAndFreesTheVoiceAtOnce)
{
    play.noteOn (channel, 60, 1.0f);
    // Nothing is rendered after this call, so the reset and the freeing must happen inside
    // stopNote.
    play.getVoice (0)->stopNote (1.0f, false);

    EXPECT_EQ (play.getVoice (0)->getCurrentlyPlayingNote(), -1);
    EXPECT_EQ (nested->processorAt (0).resets, 1);
}

TEST_F (SynthFixture, ARenderLongerThanTheVoiceBufferGoesThroughItInPieces)
{
    source->processorAt (0).outputLevel = 0.25f;
    play.noteOn (channel, 60, 1.0f);

    // With a voice buffer of 4096 samples this takes three pieces, 4096, 4096 and 100. The last
    // sample, 8291, lies in the third, so checking it shows that every piece was placed at its own
    // offset.
    constexpr int length = 2 * 4096 + 100;
    juce::AudioBuffer<float> buffer (12, length);
    buffer.clear();
    // Calls the voice directly, so that the full length reaches it in one piece.
    play.getVoice (0)->renderNextBlock (buffer, 0, length);

    EXPECT_FLOAT_EQ (buffer.getSample (0, length - 1), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (11, 5), 0.0f) << "channels beyond the voice's ten stay as they were";
}

TEST_F (SynthFixture, NotesAndRenderingAllocateNothingOnceTheGraphsHaveRendered)
{
    for (int v = 0; v < 8; ++v)
        source->processorAt (v).outputLevel = 0.25f;

    juce::AudioBuffer<float> buffer (10, 512);
    const juce::MidiBuffer empty;

    // Every graph renders once first: JUCE sizes its own buffers then. (Blocks split by MIDI
    // events are shown in the voice tests.)
    for (int n = 0; n < 8; ++n)
        play.noteOn (channel, 40 + n, 1.0f);

    play.renderNextBlock (buffer, empty, 0, 512);
    // Frees the eight voices without a tail, so the counted part starts with all of them available
    // and already warmed up.
    play.allNotesOff (0, false);

    size_t allocations = 0;
    {
        // Only the work inside this scope is counted. The checks come after it, since a test macro
        // may allocate memory of its own.
        vardel::test::AllocationCounter counter;

        for (int block = 0; block < 20; ++block)
        {
            // Notes start in blocks 0, 5, 10 and 15 and are released two blocks later. Block 5
            // starts 60 + 5 = 65, and block 7 releases 60 + 7 - 2 = 65.
            if (block % 5 == 0)
                play.noteOn (channel, 60 + block, 1.0f);

            if (block % 5 == 2)
                play.noteOff (channel, 60 + block - 2, 1.0f, true);

            buffer.clear();
            play.renderNextBlock (buffer, empty, 0, 512);
        }

        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    // The last note-off comes in block 17, and the three blocks from there on hold 1536 samples,
    // well short of the 4410 a release waits for.
    EXPECT_GT (play.getNumPendingReleases(), 0) << "the note-offs started release notes";
    // A level of 1.0 takes four voices at 0.25 each.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f) << "the last note and the three release notes still held";
}

TEST (VwidgetSynthVoice, PlaysOnlyTheModuleSynthesisersSound)
{
    // Accepts every note and channel, so a refusal can only come from the type of the sound.
    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    vardel::VwidgetSynthVoice voice (0, {});
    vardel::VwidgetSynthSound own;
    OtherSound other;

    // The sounds live on the stack and are reference-counted, so they are passed as plain
    // pointers. A counting pointer would try to delete them when it let go.
    EXPECT_TRUE (voice.canPlaySound (&own));
    EXPECT_FALSE (voice.canPlaySound (&other));
}

//==============================================================================
namespace
{
    // One row of the table below: what happens to the eight held notes before a voice is chosen
    // for newNote, and which note the chosen voice must be playing.
    struct StealCase
    {
        const char* name;
        bool preferSameNote;
        std::vector<int> releasedNotes;
        // When true, the pedal goes down before the note-offs, so the released notes have their
        // keys up but are still held by the pedal.
        bool sustainBeforeRelease;
        int newNote;
        int expectedStolenNote;
    };

    // Eight held notes 40..80 started in this order; 40 (lowest) and 80 (highest) are protected while held.
    const std::vector<StealCase> stealCases {
        { "same note first when preferred",          true,  {},       false, 60, 60 },
        { "otherwise the oldest unprotected voice",  false, {},       false, 60, 45 },
        { "a released voice before a held one",      false, { 70 },   false, 60, 70 },
        { "a released top note loses protection",    false, { 80 },   false, 60, 80 },
        { "a sustained voice after released ones",   false, { 55 },   true,  60, 55 },
        { "the lowest note protected over the top",  false, {},       false, 40, 45 },
    };
}

TEST_F (SynthFixture, StealingFollowsTheOrderOfProtectedAndReleasedVoices)
{
    // The order sets the age of the voices. 40 is the oldest but protected as the lowest note,
    // which is why 45 is the one taken when nothing has been released.
    const int notes[] = { 40, 45, 50, 55, 60, 65, 70, 80 };

    for (const auto& c : stealCases)
    {
        SCOPED_TRACE (c.name);
        // Empties all eight voices, so that each case starts its notes afresh and in the same
        // order of age.
        play.allNotesOff (0, false);
        play.handleSustainPedal (channel, false);

        for (auto note : notes)
            play.noteOn (channel, note, 1.0f);

        if (c.sustainBeforeRelease)
            play.handleSustainPedal (channel, true);

        // The base note-off starts no release note. One started here would need a voice while all
        // eight are taken, and would change the picture before the choice is made.
        for (auto note : c.releasedNotes)
            play.baseNoteOff (note);

        play.setPreferSameNoteVoice (c.preferSameNote);
        // The voice is only chosen and no new note is started, so it still reports its old note,
        // which identifies it.
        auto* stolen = play.findVoiceToSteal (play.getSound (0).get(), channel, c.newNote);
        ASSERT_NE (stolen, nullptr);
        EXPECT_EQ (stolen->getCurrentlyPlayingNote(), c.expectedStolenNote);
    }
}

TEST_F (SynthFixture, OnlyLowAndTopLeftMeansTheTopNoteIsTaken)
{
    // Uses indices 0 and 1 of the same sets as the play synthesiser, which has no notes in this
    // test.
    ExposedSynth two { audioSet, modulatorSet, 0, 2 };
    two.setCurrentPlaybackSampleRate (44100.0);
    two.setPreferSameNoteVoice (false);
    two.noteOn (channel, 40, 1.0f);
    two.noteOn (channel, 80, 1.0f);

    auto* stolen = two.findVoiceToSteal (two.getSound (0).get(), channel, 60);
    ASSERT_NE (stolen, nullptr);
    // Both voices are held and protected, 40 as the lowest and 80 as the highest. One has to go,
    // and the lowest note is kept.
    EXPECT_EQ (stolen->getCurrentlyPlayingNote(), 80);
}
