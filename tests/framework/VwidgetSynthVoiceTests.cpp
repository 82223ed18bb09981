#include "constants/ModuleTypes.h"
#include "modules/ModuleRegistry.h"
#include "support/AllocationCounter.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vardel::test
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int preparedBlock = 512;

    /** Keeps its voice busy from note-on to note-off, writing a level that tells the note;
        release notes (above 127) only pass by. */
    class HoldProcessor : public TestProcessor
    {
    public:
        using TestProcessor::TestProcessor;

        void noteOn (int note, float velocity, int voice) override
        {
            TestProcessor::noteOn (note, velocity, voice);
            active = note < 128;
            outputLevel = levelOf (note);
        }

        static float levelOf (int note) { return (float) note / 256.0f; }
    };

    /** The product's modules and "Hold" (the oscillator and the filter alone free a voice after a block). */
    const VwidgetFactory::Registry& registry()
    {
        static const VwidgetFactory::Registry entries = []
        {
            auto all = ModuleRegistry::get();
            all["Hold"] = [] (const juce::String& id) -> std::unique_ptr<Vwidget>
            {
                return std::make_unique<TestVwidget> ("Hold", id, std::vector<ParameterSpec>(),
                                                      [] (Vwidget& owner) { return std::make_unique<HoldProcessor> (owner); });
            };
            return all;
        }();
        return entries;
    }

    struct Event
    {
        int note;
        int offset;
        bool on;
    };

    struct Block
    {
        int length;
        std::vector<Event> events;
    };

    void fillMidi (juce::MidiBuffer& midi, const Block& block)
    {
        midi.clear();

        for (const auto& event : block.events)
            midi.addEvent (event.on ? juce::MidiMessage::noteOn (1, event.note, 0.9f)
                                    : juce::MidiMessage::noteOff (1, event.note), event.offset);
    }

    /** Sine (-> Filter) -> "Master", with "Hold" keeping the voices busy when asked. */
    std::unique_ptr<TestModuleHost> makeHost (bool withFilter, bool held, int prepared = preparedBlock)
    {
        auto host = std::make_unique<TestModuleHost> (registry());
        auto* sine = host->createVwidget (types::Sine, "");

        if (sine == nullptr)
            return {};

        sine->getParameter ("Amp")->setDenormalisedValue (0.5f);

        if (withFilter)
        {
            auto* filter = host->createVwidget (types::Filter, "");

            if (filter == nullptr)
                return {};

            host->connectVwidgets (sine->getId(), filter->getId());
            host->connectVwidgets (filter->getId(), "Master");
        }
        else
        {
            host->connectVwidgets (sine->getId(), "Master");
        }

        if (held)
            host->createVwidget ("Hold", "");

        host->prepareToPlay (sampleRate, prepared);
        return host;
    }

    /** Renders the blocks one after another and returns the first output channel, end to end. */
    std::vector<float> renderChannelZero (TestModuleHost& host, const std::vector<Block>& blocks)
    {
        std::vector<float> output;

        for (const auto& block : blocks)
        {
            juce::AudioBuffer<float> buffer (10, block.length);
            juce::MidiBuffer midi;
            fillMidi (midi, block);
            host.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block.length);
        }

        return output;
    }

    /** The same events cut into the given block lengths (events keep their absolute position). */
    std::vector<Block> recut (const std::vector<Block>& blocks, const std::vector<int>& lengths)
    {
        std::vector<Event> absolute;
        int total = 0;

        for (const auto& block : blocks)
        {
            for (auto event : block.events)
            {
                event.offset += total;
                absolute.push_back (event);
            }

            total += block.length;
        }

        std::vector<Block> cut;
        int start = 0;

        for (size_t i = 0; start < total; ++i)
        {
            const auto length = juce::jmin (lengths[i % lengths.size()], total - start);
            Block block { length, {} };

            for (auto event : absolute)
                if (event.offset >= start && event.offset < start + length)
                    block.events.push_back ({ event.note, event.offset - start, event.on });

            cut.push_back (block);
            start += length;
        }

        return cut;
    }
}

class SynthVoiceAllocationTest : public ::testing::TestWithParam<int> {};

// At the host's prepared size, and prepared below the voices' render quantum (the host then
// renders every block in chunks of that size).
INSTANTIATE_TEST_SUITE_P (PreparedBlockSizes, SynthVoiceAllocationTest, ::testing::Values (preparedBlock, 16));

TEST_P (SynthVoiceAllocationTest, NotesAtAnyOffsetInBlocksOfAnyLengthAllocateNothing)
{
    const auto host = makeHost (true, true, GetParam());
    ASSERT_NE (host, nullptr);
    juce::AudioBuffer<float> buffer (10, preparedBlock);
    juce::MidiBuffer midi;

    // Warm-up: every voice renders once and is released again.
    Block notesOn { preparedBlock, {} }, notesOff { preparedBlock, {} };

    for (int note = 40; note < 48; ++note)
    {
        notesOn.events.push_back ({ note, 0, true });
        notesOff.events.push_back ({ note, 0, false });
    }

    const std::vector<Block> blocks {
        { 512, { { 60, 0, true }, { 64, 7, true }, { 67, 100, true }, { 60, 333, false } } },
        { 480, { { 64, 7, false }, { 72, 100, true }, { 76, 333, true } } },
        { 64, { { 62, 0, true }, { 67, 7, false } } },
        { 17, { { 65, 7, true } } },
        { 17, {} },
        { 64, { { 72, 33, false }, { 69, 40, true } } },
        { 480, { { 76, 100, false } } },
        { 512, { { 62, 7, false }, { 65, 100, false }, { 69, 333, false } } },
    };

    // A thread of its own stands in for the audio thread (the host opens files and reads
    // settings only on the message thread). Counts and levels are checked after it ends.
    constexpr int rounds = 3;
    std::vector<size_t> allocations (rounds * blocks.size(), 0);
    std::vector<float> peaks (allocations.size(), 0.0f);

    std::thread audio ([&]
    {
        for (const auto* warmUp : { &notesOn, &notesOff })
        {
            buffer.setSize (10, warmUp->length, false, false, true);
            fillMidi (midi, *warmUp);
            host->processBlock (buffer, midi);
        }

        for (size_t i = 0; i < allocations.size(); ++i)
        {
            const auto& block = blocks[i % blocks.size()];
            // The buffer keeps its storage: only the host's processing is counted.
            buffer.setSize (10, block.length, false, false, true);
            fillMidi (midi, block);
            {
                AllocationCounter counter;
                host->processBlock (buffer, midi);
                allocations[i] = counter.getCount();
            }
            peaks[i] = buffer.getMagnitude (0, 0, block.length);
        }
    });
    audio.join();

    for (size_t i = 0; i < allocations.size(); ++i)
        EXPECT_EQ (allocations[i], 0u) << "block " << i << " of " << blocks[i % blocks.size()].length << " samples";

    for (size_t i = 0; i < allocations.size(); ++i)
        if (blocks[i % blocks.size()].length == 480)
        {
            EXPECT_GT (peaks[i], 0.0f) << "the held notes sound in block " << i;
        }
}

// The voices' graphs must be ready from preparation on: the first note of each voice, and
// the first after the host's modules change, allocate nothing.
TEST (SynthVoiceAllocationFirstNotes, EveryVoicesFirstNoteAllocatesNothingAfterPreparingAndAfterEachChange)
{
    const auto host = makeHost (true, true);
    ASSERT_NE (host, nullptr);
    juce::AudioBuffer<float> buffer (10, preparedBlock);
    juce::MidiBuffer midi;

    // One note per voice graph, so every voice plays for the first time.
    Block chordOn { preparedBlock, {} }, chordOff { preparedBlock, {} };

    for (int note = 48; note < 48 + VwidgetAudioProcessor::numVoiceGraphs; ++note)
    {
        chordOn.events.push_back ({ note, (note - 48) * 40, true });
        chordOff.events.push_back ({ note, (note - 48) * 40, false });
    }

    const std::vector<const Block*> blocks { &chordOn, &chordOn, &chordOff, &chordOff };

    const auto playOnAudioThread = [&] (const char* phase)
    {
        std::vector<size_t> allocations (blocks.size(), 0);
        float peak = 0.0f;

        std::thread audio ([&]
        {
            for (size_t i = 0; i < blocks.size(); ++i)
            {
                fillMidi (midi, *blocks[i]);
                {
                    AllocationCounter counter;
                    host->processBlock (buffer, midi);
                    allocations[i] = counter.getCount();
                }
                peak = juce::jmax (peak, buffer.getMagnitude (0, 0, preparedBlock));
            }
        });
        audio.join();

        for (size_t i = 0; i < allocations.size(); ++i)
            EXPECT_EQ (allocations[i], 0u) << phase << ", block " << i;

        EXPECT_GT (peak, 0.0f) << phase << ": the chord sounds";
    };

    playOnAudioThread ("first notes after preparing");

    // Each change gives every graph a new render sequence.
    auto* sine = host->createVwidget (types::Sine, "");
    ASSERT_NE (sine, nullptr);
    playOnAudioThread ("first notes after adding a module");

    const auto* filter = [&]() -> Vwidget*
    {
        for (auto* module : host->getVwidgets())
            if (module->getType() == types::Filter && module != host->getMasterFilter())
                return module;
        return nullptr;
    }();
    ASSERT_NE (filter, nullptr);
    ASSERT_TRUE (host->connectVwidgets (sine->getId(), filter->getId()));
    playOnAudioThread ("first notes after connecting it");

    // A plug-in host prepares again on a thread of its own (its transport stopped and started,
    // say): the first notes after that find the graphs ready too.
    std::thread ([&] { host->releaseResources(); host->prepareToPlay (48000.0, preparedBlock); }).join();
    pumpMessagesUntil ([] { return false; }, 300);
    playOnAudioThread ("first notes after the host prepared on its own thread");

    // At a new rate the graphs rebuild on the message thread, after the preparation returned.
    std::thread ([&] { host->releaseResources(); host->prepareToPlay (96000.0, preparedBlock); }).join();
    pumpMessagesUntil ([] { return false; }, 300);
    playOnAudioThread ("first notes after the host prepared on its own thread at a new rate");
}

TEST (SynthVoiceHostTest, TheOutputDoesNotDependOnHowTheHostCutsItsBlocks)
{
    // Note-ons at least the synthesiser's 32-sample grouping apart, so each acts at its own
    // sample. (A released voice is freed after the render it goes quiet in, which depends on the cut.)
    const std::vector<Block> whole {
        { 512, { { 57, 0, true }, { 64, 100, true }, { 69, 333, true } } },
        { 512, { { 72, 7, true }, { 76, 400, true } } },
        { 512, { { 79, 50, true } } },
    };

    const auto wholeHost = makeHost (true, true);
    ASSERT_NE (wholeHost, nullptr);
    const auto reference = renderChannelZero (*wholeHost, whole);
    ASSERT_GT (juce::FloatVectorOperations::findMaximum (reference.data(), (int) reference.size()), 0.0f);

    for (const auto& lengths : std::vector<std::vector<int>> { { 17 }, { 64, 480, 17, 31 }, { 33, 1, 100 } })
    {
        const auto cutHost = makeHost (true, true);
        ASSERT_NE (cutHost, nullptr);
        const auto output = renderChannelZero (*cutHost, recut (whole, lengths));
        ASSERT_EQ (output.size(), reference.size());

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR (output[i], reference[i], 1.0e-6f) << "sample " << i << ", first length " << lengths.front();
    }
}

TEST (SynthVoiceHostTest, ANoteOnAFreedVoiceStartsAtItsOwnSampleWithNothingLeftOver)
{
    // "Hold" alone into "Master": the output level tells which note sounds.
    const auto makeLevelHost = []
    {
        auto host = std::make_unique<TestModuleHost> (registry());

        if (auto* hold = host->createVwidget ("Hold", ""))
            host->connectVwidgets (hold->getId(), "Master");

        host->prepareToPlay (sampleRate, preparedBlock);
        return host;
    };

    // A 40-sample note leaves part of a rendered piece behind when its voice is freed.
    const std::vector<Block> first { { 40, { { 60, 0, true }, { 60, 39, false } } } };
    const Block second { 512, { { 72, 100, true } } };

    const auto reused = makeLevelHost();
    const auto fresh = makeLevelHost();
    const auto firstOutput = renderChannelZero (*reused, first);
    const auto output = renderChannelZero (*reused, { second });
    const auto reference = renderChannelZero (*fresh, { second });

    ASSERT_GT (firstOutput[0], 0.0f) << "the first note sounds";
    const auto gain = firstOutput[0] / HoldProcessor::levelOf (60);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f) << "sample " << i;

    for (size_t i = 100; i < output.size(); ++i)
        ASSERT_NEAR (output[i], HoldProcessor::levelOf (72) * gain, 1.0e-6f) << "sample " << i;

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], reference[i]) << "sample " << i;
}
}
