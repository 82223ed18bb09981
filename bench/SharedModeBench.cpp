// A full repaint of the shared mode area at 2000 x 662 into an ARGB image, in perform and in
// edit mode, with four XY pads, four macro sliders, a trigger, the recorder area and three
// engines in the sound; beside the same tree drawn through juce::LookAndFeel_V4; and the level
// meter's own repaint. The target is under 8 ms a repaint.

#include "BenchSupport.h"

#include "app/VardelStudioAudioProcessor.h"
#include "support/TestCorpusAnalysis.h"
#include "views/SharedModeComponent.h"

#include <memory>

namespace
{
    // The processor is declared first because mode and area are made from it. Members are
    // destroyed in reverse, so the area goes while the processor still exists.
    struct Scene
    {
        Scene()
        {
            // Waits, up to the limit, until the processor's startup load is no longer pending, so
            // that the modules and engines below are added after it.
            vardel::test::pumpMessagesUntil ([this] { return ! processor.isStartupLoadPending(); }, 10000);
            area = std::make_unique<vardel::SharedModeComponent> (processor, mode, processor.getRecorder());

            for (const auto* type : { "XYPad", "XYPad", "XYPad", "XYPad", "MacroSlider", "MacroSlider", "MacroSlider", "MacroSlider", "TriggerButton" })
                area->addModuleOfType (type);
            for (const auto& [type, tab] : { std::pair { "CoreEngine", "Tab1" }, { "Morphane", "Tab2" }, { "Vehicle", "Tab3" } })
                processor.createVwidget (type, tab);

            area->setLookAndFeel (processor.lookAndFeel.get());
            // Sizing comes after the modules, the engines and the look and feel are in place, so
            // this layout covers the whole tree.
            area->setSize (2000, 662);
        }

        // The look and feel belongs to the processor. JUCE expects a component to let go of it
        // before it is deleted, and this body runs before any member is destroyed.
        ~Scene() { area->setLookAndFeel (nullptr); }

        // A juce::Value tells its listeners of a change through the message loop, so messages are
        // pumped before the layout. The predicate is false throughout, so the pump runs to its
        // limit of 20.
        void show (int newMode)
        {
            mode = newMode;
            vardel::test::pumpMessagesUntil ([] { return false; }, 20);
            area->resized();
        }

        VardelStudioAudioProcessor processor;
        juce::Value mode { processor.getEditorModeValue() };
        std::unique_ptr<vardel::SharedModeComponent> area;
    };

    // Held in a pointer that main can empty. A function's static object would live until after
    // main had returned, which is after JUCE has shut down.
    std::unique_ptr<Scene> sharedScene;

    Scene& scene()
    {
        if (sharedScene == nullptr)
            sharedScene = std::make_unique<Scene>();
        return *sharedScene;
    }

    // Sets the mode on every call, so a result does not depend on which benchmark ran before. The
    // plain look and feel lives on this stack frame, and the last line puts the processor's own
    // back before it goes out of scope.
    void repaintArea (benchmark::State& state, int mode, bool plainLookAndFeel)
    {
        auto& s = scene();
        s.show (mode);
        juce::LookAndFeel_V4 plain;
        if (plainLookAndFeel)
            s.area->setLookAndFeel (&plain);

        // One image of 2000 x 662 serves all iterations, so its allocation is not timed. Each
        // repaint draws over the one before.
        juce::Image image (juce::Image::ARGB, s.area->getWidth(), s.area->getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            // Paints the area and its children straight into the image, with no window or repaint
            // message involved. The true makes JUCE ignore the component's own alpha level.
            s.area->paintEntireComponent (g, true);
            benchmark::ClobberMemory();
        }

        s.area->setLookAndFeel (s.processor.lookAndFeel.get());
    }

    // Mode 0 is perform and mode 1 is edit; the last argument chooses LookAndFeel_V4.
    void BM_SharedAreaPerform (benchmark::State& state) { repaintArea (state, 0, false); }
    void BM_SharedAreaPerformLookAndFeelV4 (benchmark::State& state) { repaintArea (state, 0, true); }
    void BM_SharedAreaEdit (benchmark::State& state) { repaintArea (state, 1, false); }
    void BM_SharedAreaEditLookAndFeelV4 (benchmark::State& state) { repaintArea (state, 1, true); }

    void BM_LevelMeterRepaint (benchmark::State& state)
    {
        auto& s = scene();
        s.show (0);
        auto& meter = s.area->levelMeter;
        // An image needs at least one pixel each way, so a meter that the layout left without
        // width or height still gets a 1 x 1 image.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, meter.getWidth()), juce::jmax (1, meter.getHeight()), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            meter.paintEntireComponent (g, true);
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_SharedAreaPerform)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SharedAreaPerformLookAndFeelV4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SharedAreaEdit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SharedAreaEditLookAndFeelV4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LevelMeterRepaint)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // runBenchmarks' steps, with the scene gone before JUCE shuts down.
    vardel::test::TestEnvironment environment;
    // Must exist before the first benchmark asks for the scene, which is built only then. It is
    // destroyed when main returns, after the reset below.
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedScene.reset();
    return 0;
}
