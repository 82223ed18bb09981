/*
 * Checks how MIDI controllers drive parameter slots. processMidi sets the slot values before it
 * returns, but the host and the listeners hear of them only when the message loop runs, so tests
 * call processMidi first and pump messages before they look at notices. The mappings live as child
 * nodes in the plugin state, and adding, learning, editing or restoring them changes what the next
 * processMidi call drives. The later tests check the audio side: it must not wait, must not
 * allocate, and must still deliver the latest values when the notice queue overflows.
 */
#include "framework/HostStateBlock.h"
#include "framework/MidiParameterMapper.h"
#include "constants/StateIds.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestHostProcessor.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace ids = vardel::ids;
using vardel::MidiParameterMapper;
using vardel::test::AllocationCounter;
using vardel::test::HostEventLog;
using vardel::test::pumpMessagesUntil;
using vardel::test::TestHostProcessor;

namespace
{
// Each event gets the next sample position, starting at 0, so the mapper meets them in the order
// listed.
juce::MidiBuffer controllers (std::initializer_list<std::pair<int, int>> numbersAndValues, int channel = 1)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& [number, value] : numbersAndValues)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position++);

    return midi;
}

// Member order matters: the mapper refers to the manager inside host, so it is built after host
// and destroyed before it.
struct MapperRig
{
    TestHostProcessor host;
    vardel::ParameterManager& manager = host.parameterManager;
    MidiParameterMapper mapper { manager };

    juce::RangedAudioParameter& slot (int index) { return *manager.getSlot (index); }
    // Looked up on each call and not kept, so it gives the node that belongs to the state at that
    // moment, also after a restore.
    juce::ValueTree mappings() { return manager.getState().getChildWithName (ids::MIDIMAPPINGS); }
};

/** What listeners hear of the slots: every call counted by the thread it came on, and the
    host's latest value of each slot. */
struct NoticeLog : private juce::AudioProcessorListener, private juce::AudioProcessorParameter::Listener
{
    explicit NoticeLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }

    // Unregisters from the processor and each watched parameter, so all of these must still exist
    // here. Tests declare the rig before the log for that reason.
    ~NoticeLog() override
    {
        processor.removeListener (this);

        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    void watch (juce::AudioProcessorParameter& parameter)
    {
        parameter.addListener (this);
        watched.push_back (&parameter);
    }

    float latestOf (const juce::AudioProcessorParameter& slot) const
    {
        const auto found = latest.find (slot.getParameterIndex());
        // -1 means nothing was heard yet. It lies outside the normalised range 0 to 1, so it can't
        // equal an expected value.
        return found != latest.end() ? found->second : -1.0f;
    }

    // Atomic because a notice may come on any thread, and a wrong thread must be counted and not
    // cause a data race.
    std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    // A plain int, like the map below, as value notices are expected on the thread that also reads
    // them.
    int hostValues = 0;
    /** Called inside the first value the host hears. */
    std::function<void()> onFirstValue;

private:
    // The conditional picks one of the two counters by reference and increments that one. Without
    // a message manager the call counts as elsewhere.
    void count() { ++(juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        count();
        latest[index] = value;
        ++hostValues;

        // The exchange empties onFirstValue before the call, so a value notice arriving during it
        // can't start it a second time.
        if (auto first = std::exchange (onFirstValue, nullptr))
            first();
    }

    // Not counted, so the expected totals add up from values and gestures alone.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { count(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { count(); }
    void parameterValueChanged (int, float) override { count(); }
    void parameterGestureChanged (int, bool) override { count(); }

    juce::AudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> watched;
    std::map<int, float> latest;
};

/** While armed, each allocation of the message thread waits until a processMidi call begun
    after it has returned: a hold inside a mapping change. Two seconds count as a wait. */
struct MappingChangeHold
{
    static inline std::atomic<bool> armed { false };
    // requested numbers the held allocations, served is the highest number answered by a finished
    // processMidi call, and waits counts holds that ran into the deadline.
    static inline std::atomic<int> requested { 0 }, served { 0 }, waits { 0 };

    /** The allocation filter: it runs inside the allocator and allocates nothing. */
    static bool holdHere()
    {
        // The audio thread must pass straight through: it is the one that raises served, so
        // holding it here would make it wait for itself.
        if (! armed.load() || ! juce::MessageManager::existsAndIsCurrentThread())
            return false;

        // The third held allocation gets ticket 3 and stays until served is at least 3.
        const int ticket = ++requested;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

        while (served.load() < ticket)
        {
            // If processMidi were blocked by the change being held, served would never rise. The
            // deadline ends that deadlock and records it in waits, which the test then finds above
            // 0.
            if (std::chrono::steady_clock::now() > deadline)
            {
                ++waits;
                break;
            }

            std::this_thread::yield();
        }

        return false;
    }
};
}

TEST (MidiParameterMapper, ControllersSetTheirSlotsOnAnyChannelWithACompleteGesture)
{
    MapperRig rig;
    rig.mapper.addMapping (74, "#003");
    HostEventLog log (rig.host);

    struct Case { int channel; int value; float expected; };
    // Covers both ends of the channel and value ranges. A value maps to value / 127, so 64 gives
    // about 0.5039.
    for (const auto& c : { Case { 1, 127, 1.0f }, Case { 16, 0, 0.0f }, Case { 10, 64, 64.0f / 127.0f } })
    {
        rig.mapper.processMidi (controllers ({ { 74, c.value } }, c.channel));
        EXPECT_EQ (rig.slot (3).getValue(), c.expected) << "channel " << c.channel;
    }

    // Controller 75 has no mapping and adds no notices, so the log ends at 12 entries: four events
    // for controller 74, three entries each. The fourth repeats the value the slot already has and
    // still gets a full gesture.
    rig.mapper.processMidi (controllers ({ { 74, 64 }, { 75, 10 } }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return log.events.size() >= 12; }, 5000));
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin #003", "value #003 1.0000", "end #003",
                                                        "begin #003", "value #003 0.0000", "end #003",
                                                        "begin #003", "value #003 0.5039", "end #003",
                                                        "begin #003", "value #003 0.5039", "end #003" }));

    // Other messages pass by; the buffer is left as it is.
    auto notes = controllers ({ { 74, 1 } });
    // The note number equals the mapped controller number. Had the note been taken for a
    // controller, the slot would end at 100 / 127 and not at 1 / 127.
    notes.addEvent (juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100), 5);
    rig.mapper.processMidi (notes);
    EXPECT_EQ (notes.getNumEvents(), 2);
    EXPECT_EQ (rig.slot (3).getValue(), 1.0f / 127.0f);
}

TEST (MidiParameterMapper, OneControllerDrivesItsSlotsInMappingOrder)
{
    MapperRig rig;
    rig.mapper.addMapping (1, "#010");
    rig.mapper.addMapping (1, "#002");
    // This repeats the first pair, so it adds no node: five calls leave four children.
    rig.mapper.addMapping (1, "#010");
    rig.mapper.addMapping (7, "#010");
    // This ID gets a node in the state, but drives no slot: controller 1 below produces notices
    // for #010 and #002 only.
    rig.mapper.addMapping (1, "#1234");

    EXPECT_EQ (rig.mappings().getNumChildren(), 4);
    EXPECT_EQ (rig.mapper.getMappedControllers ("#010"), (std::vector<int> { 1, 7 }));

    HostEventLog log (rig.host);
    rig.mapper.processMidi (controllers ({ { 1, 127 } }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return log.events.size() >= 6; }, 5000));
    // Slot #010 comes first because it was mapped first, although its number is higher.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin #010", "value #010 1.0000", "end #010",
                                                        "begin #002", "value #002 1.0000", "end #002" }));

    // Clearing stops the driving at once.
    rig.mapper.removeMappings ("#010");
    EXPECT_TRUE (rig.mapper.getMappedControllers ("#010").empty());
    // Slot 10 keeps its 1.0 because both its mappings, from controllers 1 and 7, are gone, while
    // slot 2 still follows controller 1 down to 0.
    rig.mapper.processMidi (controllers ({ { 1, 0 }, { 7, 0 } }));
    EXPECT_EQ (rig.slot (10).getValue(), 1.0f);
    EXPECT_EQ (rig.slot (2).getValue(), 0.0f);
    EXPECT_EQ (rig.mappings().getNumChildren(), 2);
}

TEST (MidiParameterMapper, LearningMapsTheNextControllerOnceTheMessageLoopRuns)
{
    MapperRig rig;
    rig.mapper.startLearning (&rig.slot (5));

    auto midi = juce::MidiBuffer();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // A note does not end the learning; the request stays open for the next controller.
    rig.mapper.processMidi (midi);
    // Controller 20 is captured as the first one to arrive. Controller 21, later in the same
    // buffer, is ignored.
    rig.mapper.processMidi (controllers ({ { 20, 100 }, { 21, 100 } }));
    rig.mapper.processMidi (controllers ({ { 20, 127 } }));

    // Captured, not yet committed: nothing is mapped and the slot is not driven.
    EXPECT_EQ (rig.mappings().getNumChildren(), 0);
    EXPECT_EQ (rig.slot (5).getValue(), 0.0f);

    // The capture becomes a mapping node here, since the state tree is changed from the message
    // loop and not from processMidi.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (rig.mappings().getNumChildren(), 1);
    EXPECT_EQ ((int) rig.mappings().getChild (0)[ids::MidiCC], 20);
    EXPECT_EQ (rig.mappings().getChild (0)[ids::ParameterID].toString(), "#005");

    // Controller 21 comes first on purpose: if learning were still active it would be captured,
    // and the count below would be 2.
    rig.mapper.processMidi (controllers ({ { 21, 127 }, { 20, 127 } }));
    EXPECT_EQ (rig.slot (5).getValue(), 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rig.mappings().getNumChildren(), 1);

    // Learning the same controller again adds no second node.
    rig.mapper.startLearning (&rig.slot (5));
    rig.mapper.processMidi (controllers ({ { 20, 3 } }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.mappings().getNumChildren(), 1);
}

TEST (MidiParameterMapper, ANewLearnRequestDiscardsAnUncommittedCapture)
{
    MapperRig rig;
    rig.mapper.startLearning (&rig.slot (1));
    rig.mapper.processMidi (controllers ({ { 30, 1 } }));
    // Controller 30 is already captured for slot 1 but not committed. The new request drops it, so
    // it ends up on neither slot.
    rig.mapper.startLearning (&rig.slot (2));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.mappings().getNumChildren(), 0);

    // The second request is still open and takes the next controller, 31.
    rig.mapper.processMidi (controllers ({ { 31, 1 } }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.mapper.getMappedControllers ("#002"), std::vector<int> { 31 });
    EXPECT_TRUE (rig.mapper.getMappedControllers ("#001").empty());
}

TEST (MidiParameterMapper, MappingsRoundTripThroughTheStateAndFollowLoads)
{
    juce::MemoryBlock block;
    {
        MapperRig saved;
        saved.mapper.addMapping (74, "#000");
        saved.mapper.addMapping (1, "#999");
        // Added out of numeric order, with two slots on controller 1, so the comparison after
        // loading also covers the order of the nodes.
        saved.mapper.addMapping (1, "#500");
        block = vardel::HostStateBlock::write (saved.manager.createStateCopy());
    }

    MapperRig loaded;
    // A load must replace this mapping, not merge with it: controller 2 is sent below and slot 1
    // has to stay at 0.
    loaded.mapper.addMapping (2, "#001");
    const auto incoming = vardel::HostStateBlock::read (block.getData(), block.getSize());
    ASSERT_TRUE (incoming.isValid());
    loaded.manager.restoreState (incoming);

    EXPECT_TRUE (loaded.mappings().isEquivalentTo (incoming.getChildWithName (ids::MIDIMAPPINGS)));
    EXPECT_EQ (loaded.mapper.getMappedControllers ("#500"), std::vector<int> { 1 });

    loaded.mapper.processMidi (controllers ({ { 1, 127 }, { 74, 127 }, { 2, 127 } }));
    EXPECT_EQ (loaded.slot (999).getValue(), 1.0f);
    EXPECT_EQ (loaded.slot (500).getValue(), 1.0f);
    EXPECT_EQ (loaded.slot (0).getValue(), 1.0f);
    EXPECT_EQ (loaded.slot (1).getValue(), 0.0f);

    // A mapper made over a tree that already holds mappings takes them up.
    MidiParameterMapper second (loaded.manager);
    EXPECT_EQ (second.getMappedControllers ("#999"), std::vector<int> { 1 });
}

TEST (MidiParameterMapper, AnEditedMappingLeavesNothingBehind)
{
    MapperRig rig;
    rig.mapper.addMapping (5, "#010");
    auto mapping = rig.mappings().getChild (0);

    // The node is edited directly, without the mapper's own methods, so the mapper has to notice
    // the change in the state. It passes through 5 to #011 before it settles on 6 to #011.
    mapping.setProperty (ids::ParameterID, "#011", nullptr);
    mapping.setProperty (ids::MidiCC, 6, nullptr);
    rig.mapper.processMidi (controllers ({ { 5, 127 }, { 6, 64 } }));

    // A leftover entry from controller 5 to slot 10 would have set this to 1.
    EXPECT_EQ (rig.slot (10).getValue(), 0.0f);
    EXPECT_EQ (rig.slot (11).getValue(), 64.0f / 127.0f);
}

TEST (MidiParameterMapper, ALinkedModuleParameterFollowsItsController)
{
    MapperRig rig;
    vardel::test::TestVwidget module ("Filter", "Filter0", { { "Cutoff", "Cutoff", { 20.0f, 20020.0f, 1.0f }, 20.0f } });
    // As the only module added, its Cutoff is linked to slot #000, the one mapped below. Value 127
    // is 1.0 normalised, the top of the range at 20020.
    ASSERT_TRUE (rig.manager.addVwidget (module, false, false));
    rig.mapper.addMapping (74, "#000");

    // It follows where a panel's knob would move it: on the message thread.
    rig.mapper.processMidi (controllers ({ { 74, 127 } }));
    auto* cutoff = module.getParameter ("Cutoff");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cutoff->getDenormalisedValue() == 20020.0f; }, 5000));
    EXPECT_FLOAT_EQ (cutoff->getDenormalisedValue(), 20020.0f);
    // The module is declared after the rig and so is destroyed first; it has to leave the manager
    // before that.
    rig.manager.removeVwidget ("Filter0");
}

TEST (MidiParameterMapper, ListenersAndTheHostHearOfControllersOnTheMessageThreadOnly)
{
    MapperRig rig;
    rig.mapper.addMapping (74, "#003");
    rig.mapper.addMapping (74, "#004");
    NoticeLog log (rig.host);
    log.watch (rig.slot (3));
    log.watch (rig.slot (4));

    ASSERT_TRUE (vardel::test::runOnHostThread ([&]
    {
        for (const int value : { 10, 20, 30 })
            rig.mapper.processMidi (controllers ({ { 74, value } }));
    }));

    // Per notice: the host's begin, value and end, and the same three to the slot's listener.
    constexpr int expectedCalls = 3 * 2 * 6;
    // Waiting on the sum of both counters lets a call on the wrong thread end the wait too, so the
    // next check reports it directly. The total is 36: 3 values, 2 slots, 6 calls.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return log.onMessageThread + log.elsewhere >= expectedCalls; }, 5000));
    EXPECT_EQ (log.elsewhere.load(), 0);
    EXPECT_EQ (log.onMessageThread.load(), expectedCalls);
    EXPECT_EQ (log.latestOf (rig.slot (4)), 30.0f / 127.0f);
}

TEST (MidiParameterMapper, ProcessingNeverWaitsWhileTheMessageThreadChangesTheMappings)
{
    MapperRig rig;
    rig.mapper.addMapping (1, "#001");
    const auto midi = controllers ({ { 1, 64 }, { 2, 64 } });
    std::atomic<bool> stop { false };
    // These are static and keep their values between runs in one process, so they are reset before
    // the thread starts.
    MappingChangeHold::requested = MappingChangeHold::served = MappingChangeHold::waits = 0;

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            // Read before processMidi and published after it. Reading it afterwards would also
            // answer a ticket issued during the call, and prove nothing about a call begun while
            // that change was held.
            const int wanted = MappingChangeHold::requested.load();

            if (MappingChangeHold::served.load() < wanted)
            {
                rig.mapper.processMidi (midi);
                MappingChangeHold::served = wanted;
            }
            else
            {
                std::this_thread::yield();
            }
        }
    });

    {
        const AllocationCounter counting; // the filter sees this thread's allocations only
        AllocationCounter::setFilter (MappingChangeHold::holdHere);
        // Armed only around the two mapping changes, so that just their allocations are held and
        // not those of the test around them.
        MappingChangeHold::armed = true;
        rig.mapper.addMapping (2, "#002");
        rig.mapper.removeMappings ("#001");
        MappingChangeHold::armed = false;
        AllocationCounter::setFilter (nullptr);
    }

    stop = true;
    audio.join();

    // Guards against an empty pass: if no allocation had been held, the check on waits would prove
    // nothing.
    EXPECT_GT (MappingChangeHold::requested.load(), 0) << "the changes were held inside";
    EXPECT_EQ (MappingChangeHold::waits.load(), 0) << "processMidi waited for a change in progress";

    rig.mapper.processMidi (controllers ({ { 1, 127 }, { 2, 127 } }));
    // Slot 1 keeps the 64 the audio thread set while its mapping still existed, as the 127 sent
    // now no longer reaches it.
    EXPECT_EQ (rig.slot (1).getValue(), 64.0f / 127.0f);
    EXPECT_EQ (rig.slot (2).getValue(), 1.0f);
}

TEST (MidiParameterMapper, ProcessingAllocatesNothingWithMappingsLearningAndAFullQueue)
{
    MapperRig rig;

    for (int controller = 0; controller < 8; ++controller)
    {
        // Controllers 0 to 7 each drive two slots: controller 3, for example, drives slots 3 and
        // 103.
        rig.mapper.addMapping (controller, rig.slot (controller).getParameterID());
        rig.mapper.addMapping (controller, rig.slot (100 + controller).getParameterID());
    }

    rig.mapper.startLearning (&rig.slot (50));
    // A listener that allocates: the old mapper called it right here.
    HostEventLog log (rig.host);

    // Learning takes the unmapped 90; two notices per mapped event fill the queue halfway through.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 90, 1), 0);

    for (int i = 0; i < MidiParameterMapper::noticeCapacity; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 8, i % 128), i);

    size_t allocations = 0;
    {
        // The buffer is filled before counting starts, since adding events may allocate, and the
        // count is read before the checks below run.
        const AllocationCounter counter;
        rig.mapper.processMidi (midi);
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    // The capture has to be committed even though the notice queue overflowed in the same call.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rig.mapper.getMappedControllers ("#050").empty() && ! log.events.empty(); }, 5000));
    EXPECT_EQ (rig.mapper.getMappedControllers ("#050"), std::vector<int> { 90 });
}

TEST (MidiParameterMapper, AQueueOverflowEndsWithEachSlotNotifiedOfItsLatestValue)
{
    constexpr int capacity = MidiParameterMapper::noticeCapacity;

    // queuedBeforeThePoll and queuedWhileItSends count events, which here equal notices because
    // each controller drives one slot.
    struct Case
    {
        const char* name;
        int queuedBeforeThePoll;
        int queuedWhileItSends; // from inside the first notice, as the audio thread may
        bool everyNoticeSent;
    };

    // The third case starts with room to spare and overflows only when the first notice triggers
    // capacity + 2 more.
    for (const auto& c : { Case { "a full queue", capacity, 0, true },
                           Case { "one more than fits", capacity + 1, 0, false },
                           Case { "an overflow while notices are sent", 2, capacity + 2, false } })
    {
        SCOPED_TRACE (c.name);
        MapperRig rig;
        rig.mapper.addMapping (1, "#001");
        rig.mapper.addMapping (2, "#002");
        NoticeLog log (rig.host);

        // Controllers 1 and 2 in turn, early values below 100; each ends on its own latest value.
        const auto block = [] (int count)
        {
            juce::MidiBuffer midi;

            for (int i = 0; i < count; ++i)
            {
                const bool last = i >= count - 2;
                // Controller and value both depend on i % 2, so controller 1 ends on 120 and
                // controller 2 on 121 whether count is odd or even. With count 3, i = 1 sends 121
                // to controller 2 and i = 2 sends 120 to controller 1.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + i % 2, last ? 120 + i % 2 : i % 100), i);
            }

            return midi;
        };

        // Built beforehand and captured by reference below, so it has to outlive the message
        // pumping. A count of 0 gives an empty buffer.
        const auto whileSending = block (c.queuedWhileItSends);

        if (c.queuedWhileItSends > 0)
            log.onFirstValue = [&] { rig.mapper.processMidi (whileSending); };

        rig.mapper.processMidi (block (c.queuedBeforeThePoll));

        const auto latestArrived = [&]
        {
            return log.latestOf (rig.slot (1)) == 120.0f / 127.0f && log.latestOf (rig.slot (2)) == 121.0f / 127.0f;
        };

        // Settled: later polls send nothing older.
        EXPECT_TRUE (pumpMessagesUntil (latestArrived, 5000));
        // In the third case the two original notices already carry 120 and 121, so the wait above
        // can end early. The extra time lets lower values from the second block show up if they
        // were to stay the latest.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (latestArrived());
        EXPECT_EQ (rig.slot (1).getValue(), 120.0f / 127.0f);

        if (c.everyNoticeSent)
        {
            // One value per event holds only when nothing overflowed. After an overflow the number
            // of notices isn't fixed, so just the latest values are checked.
            EXPECT_EQ (log.hostValues, c.queuedBeforeThePoll);
        }
    }
}

TEST (MidiParameterMapperConcurrency, LearningAndMappingChangesWhileTheAudioThreadRuns)
{
    MapperRig rig;
    rig.mapper.addMapping (1, "#001");
    rig.mapper.addMapping (2, "#002");
    NoticeLog log (rig.host);

    constexpr int learnedController = 40;
    // Controllers 1 and 2 are mapped from the start, and 3 gains a mapping only through the node
    // edits below. Learning may take any of the four.
    const std::vector<int> sentControllers { learnedController, 1, 2, 3 };
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The audio thread's blocks, then one of known values: controller n ends on 80 + n % 40.
    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        // Values here stay at 79 or below and the closing block uses 80 and up, so a final value
        // can't be mistaken for an earlier one. Channels run through 1 to 16.
        for (int block = 0; ! stop.load(); ++block)
        {
            midi.clear();

            for (const int controller : sentControllers)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + block % 16, controller, block % 80), 0);

            rig.mapper.processMidi (midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        midi.clear();

        for (const int controller : sentControllers)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 80 + controller % 40), 0);

        // Sent after stop is seen, so once join returns these are the last values the mapper
        // received.
        rig.mapper.processMidi (midi);
    });

    size_t mostRetired = 0;
    const auto pump = [&]
    {
        // Sampled before the message loop gets a chance to run, when a table replaced by the
        // preceding change may still be waiting.
        mostRetired = std::max (mostRetired, rig.mapper.getNumRetiredTables());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };

    for (int round = 0; round < 60; ++round)
    {
        // Slots 10 to 17 take turns. What one round adds is removed four rounds later: round 0
        // maps slot 10, and round 4 clears slot 10 + 8 % 8, which is 10 again.
        const auto added = rig.slot (10 + round % 8).getParameterID();

        // Learning starts halfway through, so the capture competes with running blocks and ongoing
        // changes.
        if (round == 30)
            rig.mapper.startLearning (&rig.slot (5));

        rig.mapper.addMapping (10 + round % 4, added);
        pump();
        rig.mapper.removeMappings (rig.slot (10 + (round + 4) % 8).getParameterID());
        pump();

        // The map rebuilt from the nodes: an edited mapping, and a state restore.
        if (round % 10 == 3)
            if (auto mapping = rig.mappings().getChildWithProperty (ids::ParameterID, added); mapping.isValid())
                mapping.setProperty (ids::MidiCC, 3, nullptr);

        if (round % 10 == 7)
            rig.manager.restoreState (rig.manager.createStateCopy());

        pump();
    }

    // Learning takes whichever sent controller comes first, then drives the slot with it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rig.mapper.getMappedControllers ("#005").empty(); }, 10000));
    // Stopped only once the learned mapping is committed, so that the closing block already drives
    // slot 5.
    stop = true;
    audio.join();

    const auto learned = rig.mapper.getMappedControllers ("#005");
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_NE (std::find (sentControllers.begin(), sentControllers.end(), learned[0]), sentControllers.end());

    // The same formula as the closing block: controller 40 ends on 80, controller 1 on 81, each
    // divided by 127.
    const auto finalValue = [] (int controller) { return (float) (80 + controller % 40) / 127.0f; };
    const auto finalValuesArrived = [&]
    {
        return log.latestOf (rig.slot (1)) == finalValue (1) && log.latestOf (rig.slot (2)) == finalValue (2)
            && log.latestOf (rig.slot (5)) == finalValue (learned[0]);
    };

    EXPECT_TRUE (pumpMessagesUntil (finalValuesArrived, 5000));
    EXPECT_EQ (rig.slot (5).getValue(), finalValue (learned[0]));
    EXPECT_EQ (rig.mapper.getMappedControllers ("#001"), std::vector<int> { 1 });
    // With the audio thread finished, no block can still be reading a replaced table, so the
    // message loop must bring the number down to 0.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.mapper.getNumRetiredTables() == 0; }, 5000));

    // More blocks than the 60 rounds, as evidence that the audio thread really ran alongside the
    // changes.
    EXPECT_GT (blocks.load(), 60);
    EXPECT_EQ (log.elsewhere.load(), 0);
    EXPECT_LE (mostRetired, 1u) << "a replaced table waits only for the one block still reading it";
}
