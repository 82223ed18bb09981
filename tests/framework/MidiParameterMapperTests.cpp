#include "framework/HostStateBlock.h"
#include "framework/MidiParameterMapper.h"
#include "constants/StateIds.h"
#include "support/TestHostProcessor.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::MidiParameterMapper;
using vardel::test::HostEventLog;
using vardel::test::TestHostProcessor;

namespace
{
juce::MidiBuffer controllers (std::initializer_list<std::pair<int, int>> numbersAndValues, int channel = 1)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& [number, value] : numbersAndValues)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position++);

    return midi;
}

struct MapperRig
{
    TestHostProcessor host;
    vardel::ParameterManager& manager = host.parameterManager;
    MidiParameterMapper mapper { manager };

    juce::RangedAudioParameter& slot (int index) { return *manager.getSlot (index); }
    juce::ValueTree mappings() { return manager.getState().getChildWithName (ids::MIDIMAPPINGS); }
};
}

TEST (MidiParameterMapper, ControllersSetTheirSlotsOnAnyChannelWithACompleteGesture)
{
    MapperRig rig;
    rig.mapper.addMapping (74, "#003");

    struct Case { int channel; int value; float expected; };
    for (const auto& c : { Case { 1, 127, 1.0f }, Case { 16, 0, 0.0f }, Case { 10, 64, 64.0f / 127.0f } })
    {
        rig.mapper.processMidi (controllers ({ { 74, c.value } }, c.channel));
        EXPECT_EQ (rig.slot (3).getValue(), c.expected) << "channel " << c.channel;
    }

    HostEventLog log (rig.host);
    rig.mapper.processMidi (controllers ({ { 74, 64 }, { 75, 10 } }));
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin #003", "value #003 0.5039", "end #003" }));

    // Other messages pass by; the buffer is left as it is.
    auto notes = controllers ({ { 74, 1 } });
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
    rig.mapper.addMapping (1, "#010");
    rig.mapper.addMapping (7, "#010");
    rig.mapper.addMapping (1, "#1234");

    EXPECT_EQ (rig.mappings().getNumChildren(), 4);
    EXPECT_EQ (rig.mapper.getMappedControllers ("#010"), (std::vector<int> { 1, 7 }));

    HostEventLog log (rig.host);
    rig.mapper.processMidi (controllers ({ { 1, 127 } }));
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin #010", "value #010 1.0000", "end #010",
                                                        "begin #002", "value #002 1.0000", "end #002" }));

    // Clearing stops the driving at once.
    rig.mapper.removeMappings ("#010");
    EXPECT_TRUE (rig.mapper.getMappedControllers ("#010").empty());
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
    rig.mapper.processMidi (midi);
    rig.mapper.processMidi (controllers ({ { 20, 100 }, { 21, 100 } }));
    rig.mapper.processMidi (controllers ({ { 20, 127 } }));

    // Captured, not yet committed: nothing is mapped and the slot is not driven.
    EXPECT_EQ (rig.mappings().getNumChildren(), 0);
    EXPECT_EQ (rig.slot (5).getValue(), 0.0f);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (rig.mappings().getNumChildren(), 1);
    EXPECT_EQ ((int) rig.mappings().getChild (0)[ids::MidiCC], 20);
    EXPECT_EQ (rig.mappings().getChild (0)[ids::ParameterID].toString(), "#005");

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
    rig.mapper.startLearning (&rig.slot (2));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.mappings().getNumChildren(), 0);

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
        saved.mapper.addMapping (1, "#500");
        block = vardel::HostStateBlock::write (saved.manager.createStateCopy());
    }

    MapperRig loaded;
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

    mapping.setProperty (ids::ParameterID, "#011", nullptr);
    mapping.setProperty (ids::MidiCC, 6, nullptr);
    rig.mapper.processMidi (controllers ({ { 5, 127 }, { 6, 64 } }));

    EXPECT_EQ (rig.slot (10).getValue(), 0.0f);
    EXPECT_EQ (rig.slot (11).getValue(), 64.0f / 127.0f);
}

TEST (MidiParameterMapper, ALinkedModuleParameterFollowsItsController)
{
    MapperRig rig;
    vardel::test::TestVwidget module ("Filter", "Filter0", { { "Cutoff", "Cutoff", { 20.0f, 20020.0f, 1.0f }, 20.0f } });
    ASSERT_TRUE (rig.manager.addVwidget (module, false, false));
    rig.mapper.addMapping (74, "#000");

    rig.mapper.processMidi (controllers ({ { 74, 127 } }));
    EXPECT_FLOAT_EQ (module.getParameter ("Cutoff")->getDenormalisedValue(), 20020.0f);
    rig.manager.removeVwidget ("Filter0");
}
