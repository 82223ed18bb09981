/*
 * Checks the XY pad from its stored labels to its rendered outputs and its dealings with a host.
 * The rendering tests go through a ModuleVoice: they set posX and posY, process a block where the
 * velocity matters, and read the processor's modulators, trackers or velocity buffer. Outputs are
 * addressed by index throughout, with the position outputs first and the velocity last. The host
 * tests build a TestModuleHost to follow a modulation into a filter and a click into notes and
 * recording, and the final test moves the pad on one thread while another renders it.
 */
#include "constants/ModuleTypes.h"
#include "modules/ModuleRegistry.h"
#include "constants/StateIds.h"
#include "modules/ModuleVoice.h"
#include "modules/XyPadTestHost.h"
#include "modules/VwidgetProcessor_XyPad.h"
#include "modules/Vwidget_XyPad.h"
#include "capture/Recorder.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <thread>

using namespace vardel;

namespace
{
    // The ids come in the order of the tree's children, so the result also tells in which order
    // the labels were made.
    juce::StringArray outputLabelIds (Vwidget& module)
    {
        juce::StringArray result;

        for (const auto& child : module.getState().getChildWithName (ids::CUSTOMPARAMS))
            if (child[ids::id].toString().contains ("editableLabel"))
                result.add (child[ids::id].toString());

        return result;
    }

    juce::StringArray outputLabelTexts (Vwidget& module)
    {
        juce::StringArray result;

        for (const auto& id : outputLabelIds (module))
            result.add (module.getCustomParameter (id)->getValue().toString());

        return result;
    }

    // Writes to the parameter's own tree node with its own undo manager, so the edit reaches the
    // module as a change of its state. The id must name a label the module has.
    void setLabel (Vwidget& module, const char* id, const juce::String& text)
    {
        auto* label = module.getCustomParameter (id);
        label->node.setProperty (label->property, text, label->undoManager);
    }

    // All callbacks add to one list with their axis letter in front, so a test can check the order
    // across axes as well as the texts.
    struct LabelLog : Vwidget_XyPad::Listener
    {
        void xLabelChanged (Vwidget_XyPad&, const juce::String& t) override { heard.add ("x " + t); }
        void yLabelChanged (Vwidget_XyPad&, const juce::String& t) override { heard.add ("y " + t); }
        void zLabelChanged (Vwidget_XyPad&, const juce::String& t) override { heard.add ("z " + t); }
        void wLabelChanged (Vwidget_XyPad&, const juce::String& t) override { heard.add ("w " + t); }
        juce::StringArray heard;
    };

    /** The shaping factor (or, for an additive output, the value) of output n at depth d. */
    float outputAt (VwidgetProcessor& processor, int n, float depth)
    {
        // A modulator without a transfer function gives its first value, and the depth then has no
        // effect.
        const auto& m = *processor.getModulator (n);
        return m.transferFunction != nullptr ? m.transferFunction (m.values, depth) : m.readFirstValue();
    }
}

// The ids double as the expected output order. XYPad has three labels, so outputs 0 and 1 are
// positions and 2 is the velocity; the other types have five, with the velocity at 4.
TEST (XyPad, EachTypeMakesItsLabelsInOutputOrderAndStartsCentredWithTheTriggerOff)
{
    struct Case
    {
        const char* type;
        Vwidget_XyPad::xyMode mode;
        juce::StringArray ids, texts;
    };

    const Case cases[] {
        { "XYPad", Vwidget_XyPad::xyPad, { "editableLabelX", "editableLabelY", "editableLabelV" }, { "X-axis", "Y-axis", "Velocity" } },
        { "XYPadPeak", Vwidget_XyPad::peak,
          { "editableLabelX", "editableLabelY", "editableLabelZ", "editableLabelW", "editableLabelV" },
          { "X-Linear Axis", "Y-Linear Axis", "X-Peak Axis", "Y-Peak Axis", "Velocity" } },
        { "XYPad4Zone", Vwidget_XyPad::fourZone,
          { "editableLabelX", "editableLabelY", "editableLabelZ", "editableLabelW", "editableLabelV" },
          { "X-axis", "Y-axis", "Z-axis", "W-axis", "Velocity" } },
        { "XYPadDistance", Vwidget_XyPad::distance,
          { "editableLabelX", "editableLabelY", "editableLabelZ", "editableLabelW", "editableLabelV" },
          { "", "Far", "", "Close", "Velocity" } },
        // W ("Dist Decr") is made before Z: the third output is the falling one.
        { "XYPadPolar", Vwidget_XyPad::polar,
          { "editableLabelX", "editableLabelY", "editableLabelW", "editableLabelZ", "editableLabelV" },
          { "X-Linear Axis", "Y-Linear Axis", "Dist Decr", "Dist Incr", "Velocity" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto module = ModuleRegistry::create (c.type, juce::String (c.type) + "0");
        auto* pad = dynamic_cast<Vwidget_XyPad*> (module.get());
        ASSERT_NE (pad, nullptr);
        EXPECT_EQ (pad->getType(), c.type);
        EXPECT_EQ (pad->getMode(), c.mode);
        // A pad made by the registry alone belongs to no host; the host test further down covers
        // one that does.
        EXPECT_EQ (pad->host, nullptr);
        EXPECT_EQ (outputLabelIds (*pad), c.ids);
        EXPECT_EQ (outputLabelTexts (*pad), c.texts);

        // The first entry names std::pair so that the element type is known for the plain braces
        // after it.
        for (const auto& [id, value] : { std::pair { "posX", 0.5f }, { "posY", 0.5f }, { "onClick", 0.0f }, { "toggleOn", 0.0f } })
            EXPECT_EQ (pad->getParameter (id)->getDenormalisedValue(), value) << id;

        // One position output per label but "Velocity", which is the last and per sample.
        auto processor = pad->takePendingProcessor();
        ASSERT_EQ (processor->getNumModulators(), c.ids.size());
        EXPECT_TRUE (processor->getModulator (c.ids.size() - 1)->perSample);
        EXPECT_EQ (dynamic_cast<VwidgetProcessor_XyPad&> (*processor).getVelocityOutputIndex(), c.ids.size() - 1);

        for (int n = 0; n + 1 < c.ids.size(); ++n)
            EXPECT_FALSE (processor->getModulator (n)->perSample);
    }
}

TEST (XyPad, StoredLabelsWinOverTheInitialTextsAndEditsReachListeners)
{
    Vwidget_XyPad original ("XYPadPeak0", Vwidget_XyPad::peak);
    // The copy is edited instead of the live tree, so it stands for a saved state in which one
    // label was renamed.
    auto stored = original.getState().createCopy();
    stored.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "editableLabelY").setProperty (ids::value, "Wind", nullptr);

    Vwidget_XyPad restored ("XYPadPeak0", Vwidget_XyPad::peak);
    test::FakeVwidgetHost host;
    restored.restoreState (stored, host);
    EXPECT_EQ (outputLabelTexts (restored), juce::StringArray ({ "X-Linear Axis", "Wind", "X-Peak Axis", "Y-Peak Axis", "Velocity" }));

    LabelLog log;
    // Added after restoreState, so the log holds the edits below and nothing the restore may have
    // sent.
    restored.labelListeners.add (&log);
    setLabel (restored, "editableLabelX", "Left");
    setLabel (restored, "editableLabelW", "High");
    setLabel (restored, "editableLabelZ", "Mid");
    setLabel (restored, "editableLabelY", "Gust");
    setLabel (restored, "editableLabelV", "Speed"); // no callback for the velocity label
    EXPECT_EQ (log.heard, juce::StringArray ({ "x Left", "w High", "z Mid", "y Gust" }));
    // The log was declared after the module and is destroyed before it, so it has to leave the
    // listener list first.
    restored.labelListeners.remove (&log);
}

// Depth 1 must give the listed value, and depth 0 a factor of 1, which leaves whatever it
// multiplies as it was.
TEST (XyPad, OutputsShapeThePositionAtFullDepthAndGiveOneAtNone)
{
    struct Point
    {
        float x, y;
        std::vector<float> outputs; // at depth 1, in output order, velocity left out
    };

    struct Case
    {
        const char* type;
        std::vector<Point> points;
    };

    // At the centre of the four-zone pad each corner is this far away, so each output is sin ((1 -
    // 0.7071) * pi / 2) = sin (0.460), about 0.444.
    constexpr float r2 = 0.70710677f; // distance of a corner from the centre
    // The peak row at y 0.25 expects 0.75, which fits the parabola 4 * y * (1 - y); a
    // straight-sided peak would give 0.5 there.
    const Case cases[] {
        { "XYPad", { { 0.25f, 0.75f, { 0.25f, 0.75f } } } },
        // Linear axes, then the peaks: zero at both ends, one in the middle.
        { "XYPadPeak", { { 0.5f, 0.0f, { 0.5f, 0.0f, 1.0f, 0.0f } }, { 1.0f, 0.25f, { 1.0f, 0.25f, 0.0f, 0.75f } } } },
        // Corners (0, 1), (1, 1), (0, 0), (1, 0); each is 1 in its own corner, 0 a side or more away.
        { "XYPad4Zone", { { 0.0f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.0f } },
                          { 1.0f, 0.0f, { 0.0f, 0.0f, 0.0f, 1.0f } },
                          { 0.5f, 0.5f, std::vector<float> (4, std::sin ((1.0f - r2) * 1.5707964f)) } } },
        // The first output is x; far, middle and close cross-fade along y.
        { "XYPadDistance", { { 0.3f, 1.0f, { 0.3f, 1.0f, 0.0f, 0.0f } },
                             { 0.9f, 0.5f, { 0.9f, 0.0f, 1.0f, 0.0f } },
                             { 0.1f, 0.0f, { 0.1f, 0.0f, 0.0f, 1.0f } } } },
        // "Dist Decr" falls and "Dist Incr" rises with the distance from the centre.
        { "XYPadPolar", { { 0.5f, 0.5f, { 0.5f, 0.5f, 1.0f, 0.0f } }, { 1.0f, 1.0f, { 1.0f, 1.0f, 0.0f, 1.0f } } } },
    };

    for (const auto& c : cases)
    {
        test::ModuleVoice voice (c.type, juce::String (c.type) + "0");

        for (const auto& point : c.points)
        {
            SCOPED_TRACE (juce::String (c.type) + " at " + juce::String (point.x) + ", " + juce::String (point.y));
            voice.set ("posX", point.x);
            voice.set ("posY", point.y);

            for (size_t n = 0; n < point.outputs.size(); ++n)
            {
                EXPECT_NEAR (outputAt (*voice.processor, (int) n, 1.0f), point.outputs[n], 1.0e-5f) << "output " << n;

                // An additive output has no factor, so there is nothing to compare with 1 at depth
                // 0.
                if (voice.processor->getModulator ((int) n)->transferFunction != nullptr)
                {
                    EXPECT_FLOAT_EQ (outputAt (*voice.processor, (int) n, 0.0f), 1.0f) << "output " << n;
                }
            }
        }
    }
}

// Outputs 1, 2 and 3 are far, middle and close, and their squares add up to 1. At y 0.75 far is
// sqrt (0.5) = 0.707 and close is 0, so middle has to be 0.707 too.
TEST (XyPad, DistanceOutputsAreAnEqualPowerCrossFadeThatIgnoresX)
{
    test::ModuleVoice voice ("XYPadDistance", "XYPadDistance0");

    for (const float x : { 0.0f, 0.7f })
    {
        voice.set ("posX", x);

        // Quarters are exact in a float, so the loop takes 0, 0.25, 0.5, 0.75 and 1 with the end
        // included; a step such as 0.1 could miss the end through rounding.
        for (float y = 0.0f; y <= 1.0f; y += 0.25f)
        {
            SCOPED_TRACE ("x " + juce::String (x) + " y " + juce::String (y));
            voice.set ("posY", y);
            const auto far = outputAt (*voice.processor, 1, 1.0f);
            const auto middle = outputAt (*voice.processor, 2, 1.0f);
            const auto close = outputAt (*voice.processor, 3, 1.0f);
            EXPECT_NEAR (far * far + middle * middle + close * close, 1.0f, 1.0e-5f);
            EXPECT_NEAR (far, y >= 0.5f ? std::sqrt (2.0f * y - 1.0f) : 0.0f, 1.0e-5f);
            EXPECT_NEAR (close, y <= 0.5f ? std::sqrt (1.0f - 2.0f * y) : 0.0f, 1.0e-5f);
        }
    }
}

// At 48000 Hz, 480 samples are 10 ms. The step is scaled to the rendered block, so 32 samples move
// the puck 0.1 * 32 / 480 = 0.00667 and 512 samples 0.1067, and both must read a speed of 1.
TEST (XyPad, VelocityOfATenthOfThePadPer480SamplesReadsOneAtAnyBlockSize)
{
    struct Case
    {
        int preparedBlock, renderedBlock;
    };

    std::map<int, std::vector<float>> tracesOf32SampleRenders;

    // The host prepares its processors with its block size and renders them in 32-sample pieces.
    for (const auto& c : { Case { 480, 480 }, Case { 64, 32 }, Case { 512, 32 }, Case { 512, 512 } })
    {
        SCOPED_TRACE (juce::String (c.preparedBlock) + " prepared, " + juce::String (c.renderedBlock) + " rendered");
        test::ModuleVoice voice ("XYPad", "XYPad0", 48000.0, c.preparedBlock);
        auto& pad = voice.as<VwidgetProcessor_XyPad>();
        juce::AudioBuffer<float> buffer (2, c.renderedBlock);
        const float step = 0.1f * (float) c.renderedBlock / 480.0f;
        float x = 0.05f;
        voice.set ("posX", x);
        // Gives the tracker its starting position, so that the first measured difference is one
        // step.
        voice.process (buffer);
        std::vector<float> trace;

        // Across most of the pad at a steady speed.
        for (int done = 0; done + c.renderedBlock <= 4320; done += c.renderedBlock)
        {
            x += step;
            voice.set ("posX", x);
            voice.process (buffer);

            EXPECT_NEAR (pad.getTracker (0).blockSpeed, 1.0f, 2.0e-3f) << "after " << done;
            EXPECT_EQ (pad.getTracker (1).blockSpeed, 0.0f);
            // The ramp arrives at the block's speed at the block's end.
            EXPECT_NEAR (pad.getTracker (0).ramp, pad.getTracker (0).blockSpeed, 1.0e-4f) << "after " << done;

            const auto* v = pad.getVelocityBuffer().getReadPointer (0);
            trace.insert (trace.end(), v, v + c.renderedBlock);
        }

        // The puck must not run off the pad, or the speed would not stay steady. Blocks of 480 or
        // 32 carry it 0.9 to about 0.95; of 512 only 8 blocks fit, which end at about 0.903.
        ASSERT_LT (x, 1.0f);
        // The written velocity follows the block speed through smoothing, so more than half is
        // asked for and not 1.
        EXPECT_GT (trace.back(), 0.5f);

        // The two cases that render 32 samples both run 135 blocks with the same steps, so their
        // traces can be compared sample for sample.
        if (c.renderedBlock == 32)
            tracesOf32SampleRenders[c.preparedBlock] = trace;

        // The modulator points into the processor's own buffer, and its length is the prepared
        // size: 512 even where 32 samples are rendered.
        const auto& velocity = *pad.getModulator (pad.getVelocityOutputIndex());
        EXPECT_EQ (velocity.values, pad.getVelocityBuffer().getReadPointer (0));
        EXPECT_EQ (velocity.numValues, c.preparedBlock);
    }

    // What is rendered decides, not what was prepared.
    EXPECT_EQ (tracesOf32SampleRenders[64], tracesOf32SampleRenders[512]);
}

// Speed is measured from the position of the block before, except on the first block after
// preparing or after a note start, which takes the puck's current place and reads 0.
TEST (XyPad, AStillPadDecaysToZeroAndANewNoteMeasuresFromThePuck)
{
    test::ModuleVoice voice ("XYPad4Zone", "XYPad4Zone0", 48000.0, 64);
    auto& pad = voice.as<VwidgetProcessor_XyPad>();
    juce::AudioBuffer<float> buffer (2, 32);

    // The first block after preparing measures from where the puck is, not from 0.
    voice.set ("posX", 0.9f);
    voice.set ("posY", 0.8f);
    voice.process (buffer);
    EXPECT_EQ (pad.getTracker (0).blockSpeed, 0.0f);
    EXPECT_EQ (pad.getVelocityBuffer().getSample (0, 31), 0.0f);

    voice.set ("posX", 0.6f);
    voice.process (buffer);
    EXPECT_GT (pad.getVelocityBuffer().getSample (0, 31), 0.0f);

    // Still: the ramp reaches 0 at the block's end and the smoothed speed settles at exactly 0.
    voice.process (buffer);
    EXPECT_EQ (pad.getTracker (0).blockSpeed, 0.0f);
    EXPECT_NEAR (pad.getTracker (0).ramp, 0.0f, 1.0e-5f);
    // Counts blocks until the last sample is exactly 0. The limit of 3000 blocks is 96000 samples,
    // two seconds at 48000 Hz, and stops the loop if the speed only creeps towards 0.
    int block = 0;

    for (; block < 3000 && pad.getVelocityBuffer().getSample (0, 31) != 0.0f; ++block)
        voice.process (buffer);

    EXPECT_LT (block, 3000);
    // The block that ended the loop is known to be 0 only at its last sample, so one more is
    // rendered to check all 32.
    voice.process (buffer);
    EXPECT_EQ (pad.getVelocityBuffer().getMagnitude (0, 0, 32), 0.0f);

    // Moved while no note played: the next note's first block sees no jump.
    voice.set ("posX", 0.1f);
    voice.set ("posY", 0.1f);
    voice.module->startNote (0, 60, 1.0f);
    voice.processor->noteOn (60, 1.0f, 0);
    voice.process (buffer);
    EXPECT_EQ (pad.getTracker (0).blockSpeed, 0.0f);
    EXPECT_EQ (pad.getTracker (1).blockSpeed, 0.0f);
    // A note start does not make the pad's processor count as active, though it still renders its
    // velocity.
    EXPECT_FALSE (voice.processor->isActive());
}

// Two trackers of the test's own get the same positions as the pad and are stepped for every
// sample. The pad's buffer must match their combined speed bit for bit, at rest as well as in
// motion.
TEST (XyPad, ASettledPadGivesTheSpeedsOfTrackersRunSampleBySample)
{
    test::ModuleVoice voice ("XYPad", "XYPad0", 48000.0, 64);
    auto& pad = voice.as<VwidgetProcessor_XyPad>();
    constexpr int length = 32;
    juce::AudioBuffer<float> buffer (2, length);
    VelocityTracker x, y;
    x.prepare (48000.0, 64);
    y.prepare (48000.0, 64);
    int differing = 0, zeroBlocks = 0;

    const auto block = [&] (float px, float py)
    {
        voice.set ("posX", px);
        voice.set ("posY", py);
        voice.process (buffer);
        x.position = px;
        y.position = py;
        x.startBlock (length);
        y.startBlock (length);
        const auto* v = pad.getVelocityBuffer().getReadPointer (0);
        bool allZero = true;

        for (int i = 0; i < length; ++i)
        {
            const auto vy = y.nextSample();
            const auto vx = x.nextSample();
            const auto expected = std::sqrt (vx * vx + vy * vy);
            // Comparing the bytes is stricter than ==, as it also counts a -0 where the reference
            // gives 0.
            differing += std::memcmp (&expected, v + i, sizeof (float)) != 0 ? 1 : 0;
            allZero = allZero && v[i] == 0.0f;
        }

        zeroBlocks += allZero ? 1 : 0;
    };

    // Still from the start, moved, left to settle, still again, then moved once more.
    for (int i = 0; i < 20; ++i)
        block (0.5f, 0.5f);

    for (int i = 0; i < 20; ++i)
        block (0.5f + 0.01f * (float) i, 0.5f - 0.005f * (float) i);

    // Holds the place where the loop before ended, 0.5 + 0.01 * 19 = 0.69 and 0.5 - 0.005 * 19 =
    // 0.405, so the speed can die away.
    for (int i = 0; i < 3000; ++i)
        block (0.69f, 0.405f);

    for (int i = 0; i < 20; ++i)
        block (0.69f - 0.02f * (float) i, 0.405f);

    EXPECT_EQ (differing, 0);
    // Blocks of zeros have to occur and the run has to end in motion, or the match above would
    // cover only one of the two states.
    EXPECT_GT (zeroBlocks, 20);
    EXPECT_GT (pad.getVelocityBuffer().getSample (0, length - 1), 0.0f);
}

TEST (XyPad, AModulationFromOutputZeroMovesAFiltersCutoff)
{
    test::ScopedStudioRoot root;
    test::TestModuleHost host;
    auto* pad = host.createVwidget (types::XYPad, "");
    auto* filter = host.createVwidget (types::Filter, "");
    ASSERT_TRUE (pad != nullptr && filter != nullptr);
    host.getParameterManager().addModulation (pad->getId(), 0, filter->getId(), "Cutoff", 1.0f, 0);
    host.prepareToPlay (48000.0, 256);

    auto cutoff = [filter]
    {
        auto attachment = filter->processors[0]->getAttachment ("Cutoff");
        // Jumps to the target and prepares a single sample, so the value read is where the cutoff
        // ends up and not a step on the way there.
        attachment->jumpToTarget();
        attachment->prepareBlock (1);
        return attachment->getValues()[0];
    };

    // Bipolar: the centre leaves the cutoff at its top, the left edge takes it half way down.
    const auto atCentre = cutoff();
    pad->getParameter ("posX")->setDenormalisedValue (0.0f);
    const auto atLeft = cutoff();
    EXPECT_NEAR (atCentre, 20000.0f, 1.0f);
    EXPECT_NEAR (atLeft, filter->getParameter ("Cutoff")->toOwnUnits (0.5f), 1.0f);

    // The y axis is another output.
    pad->getParameter ("posY")->setDenormalisedValue (1.0f);
    EXPECT_NEAR (cutoff(), atLeft, 1.0f);
}

// With toggleOn set, onClick plays note 60 and starts the recorder, and its release ends both. The
// offline press must do neither, so it comes first, while the note count is still 0.
TEST (XyPad, TheHostHoldsItsPadsAndPlaysNothingFromThemDuringAnOfflineRender)
{
    test::ScopedStudioRoot root;
    test::TestModuleHost host (test::registryWithTestEngine());
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    auto* pad = dynamic_cast<Vwidget_XyPad*> (host.createVwidget (types::XYPadPolar, ""));
    ASSERT_TRUE (engine != nullptr && pad != nullptr);
    EXPECT_EQ (pad->host, &host);
    host.prepareToPlay (48000.0, 256);

    auto set = [pad] (const char* id, float value) { pad->getParameter (id)->setDenormalisedValue (value); };
    set ("toggleOn", 1.0f);
    host.offlineRendering = true;
    set ("onClick", 1.0f);
    set ("onClick", 0.0f);
    EXPECT_EQ (test::notesOn (*engine), 0);
    EXPECT_NE (host.getRecorder().getState(), Recorder::recording);

    host.offlineRendering = false;
    set ("onClick", 1.0f);
    auto* held = test::voiceHolding (*engine, 60);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::recording);
    // Taken before the release, so that only the one note-off it causes is measured.
    const auto offs = held->notesOff;
    set ("onClick", 0.0f);
    EXPECT_EQ (held->notesOff, offs + 1);
    EXPECT_EQ (test::voiceHolding (*engine, 60), nullptr);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::stopping);

    // The pointer goes before the host's listeners hear of the removal.
    struct Watch : VwidgetAudioProcessor::VListener
    {
        void vwidgetRemoved (Vwidget* module) override
        {
            if (auto* p = dynamic_cast<Vwidget_XyPad*> (module))
                hostAtRemoval.push_back (p->host);
        }
        std::vector<VwidgetAudioProcessor*> hostAtRemoval;
    } watch;

    host.addListener (&watch);
    host.removeVwidget (pad->getId());
    // The watch is destroyed before the host, so it has to be taken off the listener list first.
    host.removeListener (&watch);
    // The expected vector holds one null pointer, so this also asks for exactly one removal of a
    // pad.
    EXPECT_EQ (watch.hostAtRemoval, std::vector<VwidgetAudioProcessor*> { nullptr });
}

TEST (XyPad, MovingThePadWhileItsVoiceAndATargetRenderConcurrency)
{
    test::ModuleVoice voice ("XYPadPolar", "XYPadPolar0", 48000.0, 64);
    std::atomic<float> lastDelivered { 1.0f };
    test::TestVwidget destination ("Test", "Dest0", test::linearSpecs ({ "A" }), [&lastDelivered] (Vwidget& owner)
    {
        return std::make_unique<test::TestProcessor> (owner, std::vector<VwidgetProcessor::ParameterCallbackSpec> {
            { "A", [&lastDelivered] (float v) { lastDelivered = v; }, 16 } });
    });
    destination.placeInVoices (1);
    destination.processorAt (0).prepareToPlay (48000.0, 64);
    destination.getParameter ("A")->setDenormalisedValue (1.0f);
    // In the polar pad's output order 2 is "Dist Decr" and 4 is the velocity, so the target
    // depends on a position output and on the per-sample buffer at once.
    destination.addModulation ("A", *voice.module, 2, 1.0f, 1);
    destination.addModulation ("A", *voice.module, 4, 0.5f, 1);

    std::atomic<bool> running { true }, inRange { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 32);

        while (running)
        {
            voice.process (buffer);
            destination.processorAt (0).runBlock (32);
            const auto v = voice.as<VwidgetProcessor_XyPad>().getVelocityBuffer().getSample (0, 31);
            const auto a = lastDelivered.load();
            // One value out of range makes inRange false for good. Two axes at a speed of 1
            // combine to sqrt (2) = 1.414, which the limit of 1.5 lets through.
            inRange = inRange && v >= 0.0f && v <= 1.5f && a >= 0.0f && a <= 1.0f;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // x climbs in 100 steps and falls back to 0, while y goes 7 steps at a time, so they jump
        // at different moments: at i = 15 y drops from 98 / 99 to 5 / 99 in mid-climb of x.
        voice.set ("posX", (float) (i % 100) / 99.0f);
        voice.set ("posY", (float) ((i * 7) % 100) / 99.0f);

        if (i % 200 == 0)
            juce::Thread::sleep (1);
    }

    // Cleared before the join, since the audio loop ends on nothing else; the join in turn comes
    // before the result is read and the locals are destroyed.
    running = false;
    audio.join();
    EXPECT_TRUE (inRange.load());
}
