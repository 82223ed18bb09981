/*
 * Drives the plug-in as a host would: it plays a note through processBlock, moves the automation
 * slots, and saves and restores state blocks and a preset file. Each test makes its plug-in under
 * a ScopedStudioRoot and waits for the start-up load before it plays or compares anything. The
 * slot tests save a block, work out what the slots should read, scramble them and set the block
 * back. Calls that a host may make off the message thread go through runOnHostThread.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "framework/HostStateBlock.h"
#include "constants/BuildIdentity.h"
#include "constants/ModuleTypes.h"
#include "core/PresetFile.h"
#include "core/PresetVersion.h"
#include "constants/StateIds.h"
#include "support/HostThread.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace ids = vardel::ids;

namespace
{
using Plugin = std::unique_ptr<VardelStudioAudioProcessor>;

Plugin makePlugin()
{
    return Plugin (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
}

bool waitForStartupLoad (VardelStudioAudioProcessor& plugin)
{
    // Gives up after 10 seconds and returns false, so callers assert the result before going on.
    return vardel::test::pumpMessagesUntil ([&] { return ! plugin.isStartupLoadPending(); }, 10000);
}

/** Peaks of the master pair over the last half second of a held note 60 and over the last
    half second of the time after its release, with the blocks on a host thread. */
std::pair<float, float> holdAndRelease (juce::AudioProcessor& plugin, double seconds)
{
    constexpr int blockSize = 512;
    // 0.5 * 48000 / 512 is 46.875, rounded up to 47 blocks, which puts the note-off at block 94,
    // about one second in. With 1.5 seconds of release time, last is 94 + 141 = 235. The held peak
    // then covers blocks 47 to 93 and the tail peak blocks 188 to 234. The 48000 must match the
    // rate given to prepareToPlay.
    const int blocksPerHalfSecond = (int) std::ceil (0.5 * 48000.0 / blockSize);
    const int noteOff = 2 * blocksPerHalfSecond;
    const int last = noteOff + (int) std::ceil (seconds * 48000.0 / blockSize);
    float held = 0.0f, tail = 0.0f;

    vardel::test::runOnHostThread ([&]
    {
        // The buffer goes from one block to the next without being cleared, so the zeros in the
        // tail have to be written by the processor. Channels 0 and 1 are both measured, so at
        // least two outputs are needed.
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);

        for (int block = 0; block < last; ++block)
        {
            // A new buffer for each block keeps the note-on and note-off from being sent again.
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            if (block == noteOff)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            plugin.processBlock (buffer, midi);
            const auto peak = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));

            if (block >= noteOff - blocksPerHalfSecond && block < noteOff)
                held = juce::jmax (held, peak);

            if (block >= last - blocksPerHalfSecond)
                tail = juce::jmax (tail, peak);
        }
    });

    return { held, tail };
}

//==============================================================================
/** Every slot moved as host automation does, to values away from the defaults. */
void moveEverySlot (vardel::ParameterManager& slots, juce::Random& random)
{
    for (int i = 0; i < slots.getNumSlots(); ++i)
        slots.getSlot (i)->setValueNotifyingHost (random.nextFloat());
}

/** What each slot must read after a load of the state saved now: its value as its module
    parameter snaps it (a free slot's unchanged). */
std::vector<float> expectedReadings (vardel::ParameterManager& slots)
{
    std::vector<float> values;

    for (int i = 0; i < slots.getNumSlots(); ++i)
    {
        const auto* slot = slots.getSlot (i);
        // The trip to the parameter's own range and back applies its snapping. On a range with
        // steps at 0, 0.5 and 1, a slot left at 0.7 would be expected to read 0.5. This must run
        // before the slots are moved again.
        values.push_back (slot->convertTo0to1 (slot->convertFrom0to1 (slot->getValue())));
    }

    return values;
}

int countMismatches (vardel::ParameterManager& slots, const std::vector<float>& expected)
{
    int mismatches = 0;

    for (int i = 0; i < slots.getNumSlots(); ++i)
    {
        const auto value = slots.getSlot (i)->getValue();

        if (std::abs (value - expected[(size_t) i]) > 1.0e-6f)
        {
            // The count continues past three and only the messages stop, so a broken load does not
            // flood the log with one line per slot.
            if (++mismatches <= 3)
                ADD_FAILURE() << slots.getSlotId (i) << " (" << slots.getSlot (i)->getName (64) << ") reads " << value
                              << ", saved " << expected[(size_t) i];
        }
    }

    return mismatches;
}

juce::MemoryBlock blockOf (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
}

//==============================================================================
TEST (ProductProcessor, MadeOnAHostThreadTheInitPresetHoldsANoteAndFallsSilentAfterItsRelease)
{
    // Covers both orders a host may use: prepareToPlay before the start-up load has been handled,
    // and after it has finished.
    for (const bool prepareFirst : { true, false })
    {
        SCOPED_TRACE (prepareFirst ? "prepared before the start-up message" : "prepared after it");
        const vardel::test::ScopedStudioRoot root;
        Plugin plugin;

        // A VST3 host makes, prepares and plays the plug-in on threads of its own.
        ASSERT_TRUE (vardel::test::runOnHostThread ([&]
        {
            plugin = makePlugin();

            if (prepareFirst)
                plugin->prepareToPlay (48000.0, 512);
        }));

        ASSERT_TRUE (waitForStartupLoad (*plugin));

        if (! prepareFirst)
            vardel::test::runOnHostThread ([&] { plugin->prepareToPlay (48000.0, 512); });

        const auto [held, tail] = holdAndRelease (*plugin, 1.5);

        EXPECT_GT (held, juce::Decibels::decibelsToGain (-40.0f)) << "still sounding half a second into the note";
        // Exact zero is asked for, not a low level. The window is the last half second of the 1.5
        // seconds after the note-off, so a voice that decays without ending would fail here.
        EXPECT_EQ (tail, 0.0f) << "silent once the release has ended";

        // Destroys the plug-in on a host thread, like its creation, and before the studio root
        // goes out of scope.
        vardel::test::runOnHostThread ([&] { plugin.reset(); });
    }
}

TEST (ProductProcessor, EverySlotReadsItsSavedValueWhenTheStateIsSetBack)
{
    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "host thread" : "message thread");
        const vardel::test::ScopedStudioRoot root;
        auto plugin = makePlugin();
        ASSERT_TRUE (waitForStartupLoad (*plugin));
        auto& slots = plugin->getParameterManager();
        // The fixed seed makes a failure come back with the same slot values.
        juce::Random random (42);

        moveEverySlot (slots, random);
        const auto saved = blockOf (*plugin);
        const auto expected = expectedReadings (slots);

        // The host moves everything again, then sets the state back and reads at once.
        moveEverySlot (slots, random);

        // Starts at -1 so that a read that did not run cannot pass for zero mismatches.
        int mismatches = -1;
        const auto setBackAndRead = [&]
        {
            // The slots are read in the same lambda, with no wait for messages in between, so
            // their values must be in place when setStateInformation returns.
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
            mismatches = countMismatches (slots, expected);
        };

        if (fromHostThread)
            ASSERT_TRUE (vardel::test::runOnHostThread (setBackAndRead));
        else
            setBackAndRead();

        EXPECT_EQ (mismatches, 0);

        // The restored state round-trips as it is.
        const auto again = blockOf (*plugin);
        // The second block was saved from the restored state and is held to the same expected
        // values, so any drift from a second save and load would show.
        moveEverySlot (slots, random);
        plugin->setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (countMismatches (slots, expected), 0);
    }
}

TEST (ProductProcessor, ASlotTheStateHasNoValueForGoesBackToItsDefaultWhenFree)
{
    const vardel::test::ScopedStudioRoot root;
    auto plugin = makePlugin();
    ASSERT_TRUE (waitForStartupLoad (*plugin));
    auto& slots = plugin->getParameterManager();

    // Finds the first slot that is linked to a module parameter. The test needs one linked slot
    // beside the free slot 500, because the two kinds behave differently when their value is
    // missing.
    int linkedIndex = -1;
    for (int i = 0; i < slots.getNumSlots() && linkedIndex < 0; ++i)
        if (slots.getSlot (i)->getLinkedParameter() != nullptr)
            linkedIndex = i;

    ASSERT_GE (linkedIndex, 0);
    auto* linked = slots.getSlot (linkedIndex);
    const auto tree = plugin->getState();

    struct Case
    {
        const char* what;
        juce::ValueTree state;
    };

    // A ValueTree shares its data when copied by assignment, so createCopy is needed. Without it,
    // removing a child would change tree and, through it, the second case.
    auto withoutSlot500 = tree.createCopy();
    auto params = withoutSlot500.getChildWithName (ids::PARAMS);
    params.removeChild (params.getChildWithProperty (ids::id, slots.getSlotId (500)), nullptr);

    auto withoutParams = tree.createCopy();
    withoutParams.removeChild (withoutParams.getChildWithName (ids::PARAMS), nullptr);

    for (const auto& c : { Case { "one free slot left out", withoutSlot500 }, Case { "a block without slot values", withoutParams } })
    {
        SCOPED_TRACE (c.what);
        // Moves the slot off its default, so the 0 expected below can only come from the load.
        // Doing it for each case keeps the second from passing on the first one's result.
        slots.getSlot (500)->setValueNotifyingHost (0.7f);
        const auto block = vardel::HostStateBlock::write (c.state);
        plugin->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (slots.getSlot (500)->getValue(), 0.0f);
        // A linked slot without a stored value follows its module parameter, as it always has.
        EXPECT_FLOAT_EQ (linked->getValue(), linked->getLinkedParameter()->getValue());
        // The state written next still holds every slot.
        EXPECT_EQ (plugin->getState().getChildWithName (ids::PARAMS).getNumChildren(), slots.getNumSlots());
    }
}

TEST (ProductProcessor, AStateSavedAsAPresetOpensAgainWithEachEngine)
{
    namespace types = vardel::types;
    const auto version = vardel::constants::buildIdentity().versionNumber;

    // The tree as a sound: the version record aside, connections and modulations as sets, and each number as
    // the text a parameter snaps it to (a value written out reads back within a float's step).
    std::function<juce::String (const juce::ValueTree&)> soundOf = [&] (const juce::ValueTree& tree)
    {
        // Builds one string for the whole tree by calling itself on the children, which is why the
        // lambda is held in a std::function. Two trees count as the same sound when their strings
        // are equal.
        juce::StringArray properties, children;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto text = tree[name].toString();
            // Only text made of number characters with at least one digit is treated as a number.
            // So 0.5 and 0.5000001 both become "0.50000", while "Tab1" or a lone "-" is compared
            // as it stands.
            const bool number = text.containsOnly ("-+.0123456789eE") && text.containsAnyOf ("0123456789");
            properties.add (name.toString() + "=" + (number ? juce::String (text.getDoubleValue(), 5) : text));
        }

        for (const auto& child : tree)
            if (! child.hasType (ids::PLUGINDATA))
                children.add (soundOf (child));

        // Sorting makes the order of connections and modulations irrelevant. Children of other
        // nodes keep their order, so a change of order there counts as a difference.
        if (tree.hasType (ids::CONNECTIONS) || tree.hasType (ids::MODULATIONS))
            children.sort (false);

        return tree.getType().toString() + "{" + properties.joinIntoString (",") + "|" + children.joinIntoString (";") + "}";
    };

    for (const auto& type : { types::CoreEngine, types::Vehicle, types::Morphane, types::PhaseVocoder })
    {
        SCOPED_TRACE (type);
        const vardel::test::ScopedStudioRoot root;
        auto plugin = makePlugin();
        ASSERT_TRUE (waitForStartupLoad (*plugin));
        // Adds a module of the type under test, so that the saved state contains more than the
        // start-up preset.
        ASSERT_NE (plugin->createVwidget (type, "Tab1"), nullptr);

        const auto saved = plugin->getState();
        EXPECT_EQ (getPluginVersion (saved), version);
        const auto block = blockOf (*plugin);
        EXPECT_EQ (getPluginVersion (vardel::HostStateBlock::read (block.getData(), block.getSize())), version)
            << "the host's block carries it too";

        const auto file = root.getRoot().getChildFile ("Saved " + type + ".vsp");
        writePresetXml (saved, file);

        auto& presets = plugin->getPresetManager();
        ASSERT_TRUE (presets.loadPresetFile (file, version));
        // The plug-in still holds the saved sound at this point, so a load that did nothing would
        // also compare equal. Waiting for the preset name, which is the file name without its
        // extension, shows that the load took place.
        ASSERT_TRUE (vardel::test::pumpMessagesUntil ([&] { return presets.getCurrentPresetName() == "Saved " + type; }, 10000));
        EXPECT_EQ (soundOf (plugin->getState()), soundOf (saved));
    }
}
