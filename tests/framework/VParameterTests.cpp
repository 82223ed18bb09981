/*
 * Checks how a VParameter maps between its own units and the normalised 0 to 1 scale, and who
 * hears about a change. The early tests cover conversion, one value at a time and in blocks, then
 * the setters and texts. The later ones link a parameter to a host slot and attach listener
 * objects, one that calls back at once and one that carries a change from another thread to the
 * message thread. That last path needs the message loop to run before a value arrives. Tests share
 * no parameter; makeParameter builds a new one each time.
 */
#include "framework/VParameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using vardel::VParameter;

namespace
{
std::shared_ptr<VParameter> makeParameter (juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_shared<VParameter> ("P", "Test P", range, defaultValue);
}

// A host slot stand-in: a plain parameter that stores and notifies.
struct Slot : juce::AudioParameterFloat
{
    // With a range of 0 to 1, get() returns the same number as the normalised value, so a test can
    // compare the two scales directly.
    Slot() : juce::AudioParameterFloat (juce::ParameterID { "#000", 1 }, "#000", 0.0f, 1.0f, 0.0f) {}
};

struct CountingListener : juce::AudioProcessorParameter::Listener
{
    // The values collected are normalised, as JUCE passes them, so a test must convert its
    // own-unit number before comparing.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};
}

TEST (VParameter, ConvertsBetweenOwnUnitsAndNormalisedValues)
{
    struct Case
    {
        const char* what;
        juce::NormalisableRange<float> range;
        float own;
        float expectedNormalised;
        float expectedOwnBack;
    };

    // Own values are clamped and snapped before they are normalised: 2.6 on a step of 1 becomes 3,
    // hence 0.3 and not 0.26. A skew is an exponent on the proportion: 25 of 100 gives 0.25 to the
    // power 0.5, which is 0.5, and the way back squares it to 25 again.
    const Case cases[] = {
        { "linear",            { 0.0f, 10.0f },                    2.5f,   0.25f,  2.5f },
        { "snapped to step",   { 0.0f, 10.0f, 1.0f },              2.6f,   0.3f,   3.0f },
        { "clamped high",      { 0.0f, 10.0f },                    12.0f,  1.0f,   10.0f },
        { "clamped low",       { -1.0f, 1.0f },                    -3.0f,  0.0f,   -1.0f },
        { "skewed",            { 20.0f, 20000.0f, 0.0f, 0.25f },   20000.0f, 1.0f, 20000.0f },
        { "skewed midpoint",   { 0.0f, 100.0f, 0.0f, 0.5f },       25.0f,  0.5f,   25.0f },
        { "symmetric skew",    { -1.0f, 1.0f, 0.0f, 0.5f, true },  0.0f,   0.5f,   0.0f },
    };

    for (const auto& c : cases)
    {
        const auto p = makeParameter (c.range, c.range.start);
        EXPECT_NEAR (p->toNormalised (c.own), c.expectedNormalised, 1.0e-5f) << c.what;
        // Near 20000 neighbouring floats lie about 0.002 apart, so this tolerance asks for the
        // exact end of the range there.
        EXPECT_NEAR (p->toOwnUnits (p->toNormalised (c.own)), c.expectedOwnBack, 1.0e-3f) << c.what;
    }
}

TEST (VParameter, ABlockOfValuesConvertsAsEachValueDoesAlone)
{
    const juce::NormalisableRange<float> ranges[] = {
        { 0.0f, 1.0f }, { 0.0f, 10.0f }, { -60.0f, 0.0f }, { -1.0f, 1.0f }, { 20.0f, 20000.0f },
        { 0.0f, 10.0f, 1.0f }, { 20.0f, 20000.0f, 0.0f, 0.25f }, { -1.0f, 1.0f, 0.0f, 1.0f, true },
        { -1.0f, 1.0f, 0.0f, 0.5f, true },
    };
    // Out of range, on the ends, signed zeros, tiny and odd values, runs of one value.
    std::vector<float> values { -2.0f, -1.0e-30f, -0.0f, 0.0f, 1.0e-30f, 1.0e-7f, 0.1f, 0.25f, 0.3333333f, 0.5f,
                                0.5f, 0.5f, 0.7f, 0.9999999f, 1.0f, 1.0f, 1.0000001f, 3.0f, 0.2f, 0.2f };

    // Adds 0 to 1 with both ends included. The list then holds 20 + 37 = 57 values, not a multiple
    // of 4 or 8, so a conversion working in groups has a remainder to deal with too.
    for (int i = 0; i < 37; ++i)
        values.push_back ((float) i / 36.0f);

    for (const auto& range : ranges)
    {
        const auto p = makeParameter (range, range.start);
        // The block conversion overwrites its input, so it gets a copy and the originals stay for
        // the single calls.
        auto block = values;
        p->toOwnUnits (block.data(), (int) block.size());

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto alone = p->toOwnUnits (values[i]);
            // Comparing bytes is stricter than comparing floats: it tells -0.0 from 0.0, which ==
            // treats as equal.
            EXPECT_EQ (std::memcmp (&alone, &block[i], sizeof (float)), 0)
                << range.start << ".." << range.end << " skew " << range.skew << ": " << values[i] << " gives " << block[i]
                << ", alone " << alone;
        }
    }
}

TEST (VParameter, ConstructionSettersAndNonFiniteValues)
{
    const juce::NormalisableRange<float> range (20.0f, 20000.0f, 0.0f, 0.3f);
    const auto p = makeParameter (range, 1000.0f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 1000.0f);
    EXPECT_FLOAT_EQ (p->getValue(), range.convertTo0to1 (1000.0f));
    EXPECT_FLOAT_EQ (p->getDefaultValue(), range.convertTo0to1 (1000.0f));

    // The normalised value is stored as given; the value in own units is clamped.
    p->setValue (1.5f);
    EXPECT_FLOAT_EQ (p->getValue(), 1.5f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 20000.0f);

    CountingListener listener;
    p->addListener (&listener);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        p->setValue (bad);
        p->setDenormalisedValue (bad);
    }
    // Still 1.5, so the bad values were dropped before storage. Had infinity been clamped by
    // setDenormalisedValue, the normalised value would now be 1.0.
    EXPECT_FLOAT_EQ (p->getValue(), 1.5f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 20000.0f);
    EXPECT_TRUE (listener.values.empty());

    p->setDenormalisedValue (440.0f);
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_FLOAT_EQ (listener.values[0], range.convertTo0to1 (440.0f));
    // The listener was declared after p and is destroyed first, so it has to be taken off while it
    // still exists.
    p->removeListener (&listener);
}

TEST (VParameter, TextsUseTheDecimalPlacesOfTheInterval)
{
    struct Case { float interval; int places; };
    // An interval of 0 means no step and asks for seven places; otherwise the places are those
    // needed to write the step, so 1.5 needs one and 5 none.
    for (const auto& c : { Case { 0.01f, 2 }, Case { 0.5f, 1 }, Case { 0.25f, 2 }, Case { 1.0f, 0 },
                           Case { 5.0f, 0 }, Case { 0.0f, 7 }, Case { 1.5f, 1 }, Case { 0.001f, 3 } })
        EXPECT_EQ (VParameter::decimalPlacesForInterval (c.interval), c.places) << c.interval;

    const auto p = makeParameter ({ 0.0f, 1.0f, 0.01f }, 0.0f);
    const auto quarter = p->toNormalised (0.25f);
    EXPECT_EQ (p->getText (quarter, 0), "0.25");
    // The second argument limits the length of the text: three characters of "0.25" leave "0.2",
    // while 0 sets no limit.
    EXPECT_EQ (p->getText (quarter, 3), "0.2");
    EXPECT_FLOAT_EQ (p->getValueForText ("0.5"), 0.5f);

    const auto hz = makeParameter ({ 20.0f, 20000.0f, 1.0f }, 1000.0f);
    EXPECT_EQ (hz->getText (hz->getValue(), 0), "1000");
    const auto fine = makeParameter ({ -1.0f, 1.0f }, 0.0f);
    EXPECT_EQ (fine->getText (0.5f, 0), "0.0000000");

    const auto custom = std::make_shared<VParameter> ("G", "Gain", juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f, "",
                                                      [] (float v, int) { return juce::String (v * 100.0f) + " %"; },
                                                      [] (const juce::String& t) { return t.getFloatValue() / 100.0f; });
    // Both functions work in own units: normalised 0.5 of the range 0 to 2 is 1.0, shown as 100.
    // The other way, "50" becomes 0.5 in own units, which is 0.25 normalised.
    EXPECT_EQ (custom->getText (0.5f, 0), "100 %");
    EXPECT_FLOAT_EQ (custom->getValueForText ("50"), 0.25f);
}

TEST (VParameter, ALinkedParameterWritesThroughItsSlotAndFollowsIt)
{
    const auto p = makeParameter ({ 0.0f, 100.0f }, 10.0f);
    Slot slot;
    p->attachToHostParameter (slot);
    EXPECT_EQ (p->getLinkedHostParameter(), &slot);

    CountingListener ownListeners;
    p->addListener (&ownListeners);

    p->setDenormalisedValue (40.0f);
    EXPECT_FLOAT_EQ (slot.get(), 0.4f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 40.0f);
    // The write goes to the slot and the slot notifies back, yet the parameter's own listeners
    // hear of it once.
    ASSERT_EQ (ownListeners.values.size(), 1u);

    // A slot notification carrying the current value changes nothing.
    slot.sendValueChangedMessageToListeners (0.4f);
    EXPECT_EQ (ownListeners.values.size(), 1u);

    // Host automation of the slot reaches the parameter and its listeners.
    slot.setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 75.0f);
    EXPECT_EQ (ownListeners.values.size(), 2u);

    // The slot is declared after p and dies first, so the link has to end before the test does.
    // The write that follows shows that the slot no longer moves the parameter.
    p->detachFromHostParameter();
    slot.setValueNotifyingHost (0.1f);
    EXPECT_FLOAT_EQ (p->getDenormalisedValue(), 75.0f);
    p->removeListener (&ownListeners);
}

TEST (VParameter, AudioListenerObjectsCallAtOnceInOwnUnits)
{
    const auto p = makeParameter ({ 0.0f, 200.0f }, 0.0f);
    std::vector<float> heard;
    {
        VParameter::AudioListenerObject listener (p, [&] (float v) { heard.push_back (v); });
        EXPECT_TRUE (heard.empty()) << "nothing at construction";
        p->setDenormalisedValue (50.0f);
        ASSERT_EQ (heard.size(), 1u);
        EXPECT_FLOAT_EQ (heard[0], 50.0f);
    }
    p->setDenormalisedValue (60.0f);
    EXPECT_EQ (heard.size(), 1u) << "a destroyed listener object hears nothing";

    // A null parameter is allowed: the object is built, and destroyed at the end of the test,
    // without making a call.
    VParameter::AudioListenerObject orphan (nullptr, [&] (float v) { heard.push_back (v); });
    EXPECT_EQ (heard.size(), 1u);
}

TEST (VParameter, AsyncListenerObjectMakesOneCallWithTheLastValueFromAnotherThread)
{
    const auto p = makeParameter ({ 0.0f, 100.0f }, 0.0f);
    std::vector<float> heard;
    VParameter::AsyncListenerObject listener (p, [&] (float v) { heard.push_back (v); });

    std::thread worker ([&] {
        for (float v : { 10.0f, 20.0f, 30.0f })
            p->setValueNotifyingHost (p->toNormalised (v));
    });
    // Joining blocks the thread that would run the message loop, so all three changes are waiting
    // before any can be delivered. They then merge into one call with the last value, 30.
    worker.join();
    EXPECT_TRUE (heard.empty()) << "delivery waits for the message thread";

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_FLOAT_EQ (heard[0], 30.0f);

    // On the message thread the call is made at once.
    p->setDenormalisedValue (70.0f);
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_FLOAT_EQ (heard[1], 70.0f);
}
