#include "WaveformTestSamples.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

using vardel::WaveformViewerAndEditor;
using vardel::test::DesktopMouse;

namespace
{
    /** An editor 400 x 100 over the three samples, on the desktop, showing the second one. */
    struct EditorOnDesktop : ::testing::Test
    {
        EditorOnDesktop()
        {
            editor.setSize (400, 100);
            editor.addListener (&log);
            editor.setSampleSource (*samples.sound, samples.sound->engine);
            editor.showRegion (1);
        }

        ~EditorOnDesktop() override { editor.removeListener (&log); }

        vardel::test::ThreeSampleSound samples;
        vardel::test::EditorLog log;
        WaveformViewerAndEditor editor { juce::Colour (0xff37c9db) };
        DesktopMouse mouse { editor };
    };

    using Selections = std::vector<std::pair<int, int>>;
}

TEST_F (EditorOnDesktop, ShowRegionBoundsZoomAndPan)
{
    EXPECT_EQ (editor.getLimitRange(), juce::Range<int> (1000, 3000));
    EXPECT_EQ (editor.getVisibleSampleRange(), juce::Range<int> (1000, 3000));
    ASSERT_FALSE (log.ranges.empty());
    EXPECT_EQ (log.ranges.back(), juce::Range<float> (0.0f, 1.0f));
    EXPECT_FLOAT_EQ (editor.viewer.visibleCentre, 2000.0f / 4500.0f);

    // One notch up narrows the view by a tenth on each side of the mouse, once (1 - 0.1f is a little
    // under 0.9, so each side loses one sample more).
    mouse.move ({ 200.0f, 50.0f });
    mouse.wheel ({ 200.0f, 50.0f }, 1.0f);
    EXPECT_EQ (editor.getVisibleSampleRange(), juce::Range<int> (1101, 2899));

    for (int i = 0; i < 60; ++i)
        mouse.wheel ({ 200.0f, 50.0f }, 1.0f);
    const auto narrowest = editor.getVisibleSampleRange();
    EXPECT_GT (narrowest.getLength(), 32);
    EXPECT_LE ((int) (narrowest.getLength() * 0.9), 33);

    for (int i = 0; i < 60; ++i)
        mouse.wheel ({ 200.0f, 50.0f }, -1.0f);
    EXPECT_EQ (editor.getVisibleSampleRange(), juce::Range<int> (1000, 3000));

    // Middle-button panning follows the mouse and stops at the shown sample.
    for (int i = 0; i < 7; ++i)
        mouse.wheel ({ 200.0f, 50.0f }, 1.0f);
    const auto zoomed = editor.getVisibleSampleRange();
    mouse.press ({ 200.0f, 50.0f }, juce::ModifierKeys::middleButtonModifier);
    mouse.dragTo ({ 240.0f, 50.0f }, 1);
    EXPECT_EQ (editor.getVisibleSampleRange(), zoomed - (int) (40.0 / 400.0 * zoomed.getLength()));
    EXPECT_LT (log.ranges.back().getStart(), 0.5f);
    mouse.dragTo ({ 1200.0f, 50.0f }, 4);
    mouse.release ({ 1200.0f, 50.0f });
    EXPECT_EQ (editor.getVisibleSampleRange().getStart(), 1000);
    EXPECT_EQ (editor.getVisibleSampleRange().getLength(), zoomed.getLength());
    EXPECT_TRUE (log.selections.empty());
}

TEST_F (EditorOnDesktop, StartHandleDragWritesTheEngineAndReportsOnRelease)
{
    // The start handle of [1200, 2600) sits at x = 40.
    mouse.move ({ 40.0f, 20.0f });
    EXPECT_EQ (editor.dragMode, WaveformViewerAndEditor::dragStart);

    mouse.press ({ 40.0f, 20.0f });
    mouse.dragTo ({ 100.0f, 20.0f }, 4);
    EXPECT_EQ (samples.engine().getSelectionStart (1), 1500);
    EXPECT_EQ (samples.engine().getSelectionLength (1), 1100);
    EXPECT_TRUE (log.selections.empty());

    mouse.release ({ 100.0f, 20.0f });
    ASSERT_EQ (log.selections.size(), 1u);
    EXPECT_EQ (log.selections[0], (Selections { { 100, 900 }, { 500, 1600 }, { 100, 1400 } }));

    // A release without an edit reports nothing.
    mouse.click ({ 100.0f, 20.0f });
    EXPECT_EQ (log.selections.size(), 1u);
}

TEST_F (EditorOnDesktop, CollapsedSelectionDragsByDirectionAndTheLowerAreaMovesIt)
{
    // A press away from the handles collapses the selection at 2000; dragging left moves its start
    // (the first step only picks the handle).
    mouse.move ({ 200.0f, 20.0f });
    mouse.press ({ 200.0f, 20.0f });
    mouse.dragTo ({ 150.0f, 20.0f }, 5);
    mouse.release ({ 150.0f, 20.0f });
    ASSERT_FALSE (log.selections.empty());
    EXPECT_EQ (log.selections.back()[1], (std::pair<int, int> (800, 1000)));

    // The lower area moves the whole selection, keeping its length, up to the sample's end.
    mouse.move ({ 180.0f, 90.0f });
    EXPECT_EQ (editor.dragMode, WaveformViewerAndEditor::moveSelection);
    mouse.press ({ 180.0f, 90.0f });
    mouse.dragTo ({ 399.0f, 90.0f }, 6);
    mouse.release ({ 399.0f, 90.0f });
    EXPECT_EQ (log.selections.back()[1], (std::pair<int, int> (1800, 2000)));
}

TEST_F (EditorOnDesktop, RegionWithoutASampleShowsNothing)
{
    editor.showRegion (7);
    EXPECT_TRUE (editor.getVisibleSampleRange().isEmpty());
    EXPECT_EQ (editor.shownRegion, 7);

    editor.showRegion (2);
    editor.setScrollPosition (0.5f);
    EXPECT_EQ (editor.getVisibleSampleRange(), juce::Range<int> (3000, 4500));
}

TEST_F (EditorOnDesktop, TimerRefreshesGrainsAndReportsTheCurrentSampleOnce)
{
    std::vector<int> reported;
    editor.onCurrentSampleChanged = [&] (int index) { reported.push_back (index); };

    auto& grain = samples.engine().grains[3];
    grain.inUse = true;
    grain.start = 1500;
    grain.length = 100;
    samples.engine().currentSample = 2;
    samples.engine().sampleFinished = true;

    vardel::test::pumpMessagesUntil ([&] { return ! reported.empty(); }, 10000);
    EXPECT_EQ (editor.grainDisplay.trackedGrains[0], 3);
    EXPECT_EQ (reported, std::vector<int> { 2 });
    EXPECT_FALSE (samples.engine().sampleFinished.load());

    // Cleared, the display follows nothing and the timer leaves the engine alone.
    editor.clear();
    samples.engine().sampleFinished = true;
    DesktopMouse::pump (100);
    EXPECT_EQ (editor.grainDisplay.engine, nullptr);
    EXPECT_EQ (reported.size(), 1u);
    EXPECT_EQ (editor.viewer.getThumbnail().getNumSamplesFinished(), 0);
    EXPECT_EQ (editor.getRegions().size(), 3u);
}

TEST_F (EditorOnDesktop, GrainDisplaySettlesForThirtyTicksAfterTheLastGrain)
{
    auto& grain = samples.engine().grains[0];
    grain.inUse = true;
    DesktopMouse::pump (100);
    EXPECT_EQ (editor.idleTicks, 0);

    grain.inUse = false;
    DesktopMouse::pump (2500);
    EXPECT_EQ (editor.idleTicks, WaveformViewerAndEditor::settleTicks);

    grain.inUse = true;
    DesktopMouse::pump (100);
    EXPECT_EQ (editor.idleTicks, 0);
}

TEST (WaveformViewerAndEditor, BackInItsWindowItReportsASampleTheEngineMovedOnToMeanwhile)
{
    // Taken out of its window, as an inactive tab's content is, the view has no frames to
    // follow the engine by.
    vardel::test::ThreeSampleSound samples;
    WaveformViewerAndEditor editor { juce::Colour (0xff37c9db) };
    editor.setSize (400, 100);
    editor.setSampleSource (*samples.sound, samples.sound->engine);
    std::vector<int> reported;
    editor.onCurrentSampleChanged = [&] (int index) { reported.push_back (index); };

    juce::Component window;
    window.setSize (400, 100);
    DesktopMouse onDesktop (window);

    // The engine moved on and its grains fell silent while the view was away.
    samples.engine().currentSample = 2;
    samples.engine().sampleFinished = true;
    window.addAndMakeVisible (editor);
    EXPECT_EQ (reported, std::vector<int> { 2 });
    EXPECT_FALSE (samples.engine().sampleFinished.load());
    window.removeChildComponent (&editor);
}
