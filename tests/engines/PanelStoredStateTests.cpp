/*
 * Checks that opening an engine's panel only reads: the host state and the count of analysis
 * requests must be the same before and after. Each engine type is given samples and values that
 * match no box item, is stored and restored, and is left to settle before the baseline is taken.
 */
#include "engines/EnginePanelRig.h"

#include "engines/morphane/VwidgetGUI_Morphane.h"
#include "core/Profiler.h"

namespace vardel::test
{
namespace
{
    struct ProfilerOn
    {
        ProfilerOn() { Profiler::setEnabled (true); Profiler::getInstance().startMeasurement(); }
        // Runs on early returns from a failed ASSERT too, so profiling does not stay on for later
        // tests.
        ~ProfilerOn() { Profiler::setEnabled (false); }
    };

    juce::uint64 analysisRequests() { return Profiler::getInstance().getCounter ("analysis.requests"); }
}

TEST (EnginePanelsOnAStoredState, OpeningWritesNothingAndAsksForNoAnalysis)
{
    for (const auto* type : { "CoreEngine", "Vehicle", "Morphane" })
    {
        SCOPED_TRACE (type);
        ProfilerOn profiler;
        EnginePanelRig rig (type);
        rig.panel.reset();
        auto& m = *rig.module;

        rig.module->getSamplesTree()->addSample ("s0", rig.writeSamples (2)[0]);
        rig.module->getSamplesTree()->addSample ("s1", rig.root.getRoot().getChildFile ("s1.wav").getFullPathName());

        // Values no item of the boxes stands for.
        if (auto* midiMode = m.getCustomParameter ("MIDIMode"))
            midiMode->node.setProperty (midiMode->property, "bogus", nullptr);

        if (juce::String (type) == "Morphane")
        {
            // 0.3 * 128 = 38.4 and 0.4 * 192 = 76.8 fall between steps, so neither box has an item
            // to show.
            m.getParameter ("Segmentation")->setDenormalisedValue (0.3f);
            m.getParameter ("FeatureExtr")->setDenormalisedValue (0.4f);
        }

        // Taken before setState, because the module is looked up again by its id afterwards and m
        // is not used from there on.
        const auto id = m.getId();
        ASSERT_TRUE (rig.host.setState (rig.host.getState(), "Stored"));
        auto* restored = rig.host.getVwidget (id);
        ASSERT_NE (restored, nullptr);
        rig.module = restored;

        // Let the restore's own loads and analyses settle first.
        DesktopMouse::pump (300);
        auto& engine = EnginePanelRig::soundOf (*restored).engine;
        ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return ! engine.isThreadRunning(); }, 5000));
        DesktopMouse::pump (200);

        // Taken only after the analysis thread has stopped and its messages have been pumped;
        // otherwise late work of the restore would be blamed on the panel.
        const auto before = rig.host.getState().toXmlString();
        const auto requests = analysisRequests();

        rig.openPanel (760);
        ASSERT_NE (rig.panel, nullptr);
        DesktopMouse::pump (300);

        EXPECT_EQ (rig.host.getState().toXmlString(), before);
        EXPECT_EQ (analysisRequests(), requests);
        // An engine without this parameter compares the word with itself and passes.
        EXPECT_EQ (restored->getCustomParameter ("MIDIMode") != nullptr
                       ? restored->getCustomParameter ("MIDIMode")->getValue().toString() : juce::String ("bogus"),
                   "bogus");

        if (auto* morphane = dynamic_cast<VwidgetGUI_Morphane*> (rig.panel.get()))
        {
            EXPECT_EQ (morphane->segmentationBox.getText(), "");
            EXPECT_EQ (morphane->schemeBox.getText(), "");
        }
        else
        {
            EXPECT_EQ (rig.panel->triggerBox.getText(), "");
        }

        rig.panel.reset();
    }
}
}
