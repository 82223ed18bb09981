#include "app/VardelStudioAudioProcessor.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "views/SharedModeComponent.h"

#include <gtest/gtest.h>

namespace
{
    /** A transparent, click-through layer over everything that counts the paints reaching it
        and where they were. */
    struct PaintCounter final : juce::Component
    {
        PaintCounter()
        {
            setInterceptsMouseClicks (false, false);
            setOpaque (false);
        }

        void paint (juce::Graphics& g) override { clips.add (g.getClipBounds()); }

        // A clip counts just when it lies wholly within the area, so a paint that covers the meter
        // and something beside it is taken as outside.
        int countInside (juce::Rectangle<int> area) const
        {
            int n = 0;
            for (const auto& clip : clips)
                if (area.contains (clip))
                    ++n;
            return n;
        }

        juce::Array<juce::Rectangle<int>> clips;
    };

    struct Host final : juce::Component
    {
        Host (VardelStudioAudioProcessor& processor, juce::Value& mode)
            : area (processor, mode, processor.getRecorder())
        {
            addAndMakeVisible (area);
            // Added after the area so that it lies in front of it; behind it, the counter could
            // not stand for what is painted below.
            addAndMakeVisible (counter);
            setSize (1144, 662);
        }

        void resized() override
        {
            area.setBounds (getLocalBounds());
            counter.setBounds (getLocalBounds());
        }

        vardel::SharedModeComponent area;
        PaintCounter counter;
    };
}

TEST (SharedModeIdleRepaint, NothingRepaintsWhileIdleAndALevelOrASliderChangeRepaintsItsPlace)
{
    VardelStudioAudioProcessor processor;
    vardel::test::pumpMessagesUntil ([&] { return ! processor.isStartupLoadPending(); }, 10000);
    juce::Value mode (processor.getEditorModeValue());
    mode = 0;

    Host host (processor, mode);
    host.area.addModuleOfType ("MacroSlider");
    vardel::test::DesktopMouse window (host);
    vardel::test::pumpMessagesUntil ([] { return false; }, 1000);

    const auto meter = host.getLocalArea (&host.area, host.area.levelMeter.getBoundsInParent());
    host.counter.clips.clear();
    vardel::test::pumpMessagesUntil ([] { return false; }, 2000);

    ASSERT_TRUE (host.area.levelMeter.isShowing());
    EXPECT_EQ (host.counter.clips.size(), 0) << "silence leaves the meter as it is drawn";

    // A level repaints the meter, and nothing else.
    processor.levelMeterSource.currentLevel = 0.5f;
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return host.counter.countInside (meter) > 0; }, 5000));
    vardel::test::pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (host.counter.clips.size() - host.counter.countInside (meter), 0);

    // One change of a perform-area slider repaints outside the meter.
    juce::String sliderId;
    for (auto* module : processor.getVwidgets())
        if (module->getId().startsWith ("MacroSlider-"))
            sliderId = module->getId();
    ASSERT_TRUE (sliderId.isNotEmpty());
    auto* parameter = processor.getVwidget (sliderId)->getParameters().front().get();
    host.counter.clips.clear();
    parameter->setDenormalisedValue (parameter->getNormalisableRange().convertFrom0to1 (0.9f));
    vardel::test::pumpMessagesUntil ([] { return false; }, 500);
    EXPECT_GE (host.counter.clips.size() - host.counter.countInside (meter), 1);
}
