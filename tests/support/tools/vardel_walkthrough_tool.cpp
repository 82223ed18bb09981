// Shows the welcome walkthrough over the editor's parts it visits, laid out at the editor's
// places in a 1144 x 662 window at 0, 0: the recorder area, two XY pad panels and placeholders
// for the preset browser page and its sounds tab.
//
//   vardel_walkthrough_tool
//
// Prints "pad X Y" (the screen centre of the left pad), then "step N NAME" whenever a step shows
// and "next X Y" (the screen centre of the bubble's Next button, when shown), "finished" at the
// end. Reads commands: "deliver" (the recorder area reports a finished drag), "load-preset" and
// "sounds-tab" (what the page reports), "quit". Clicks come from the real pointer.

#include "../JuceApplicationRunner.h"
#include "NoRenders.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/ComponentIds.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "framework/VwidgetAudioProcessor.h"
#include "modules/ModuleRegistry.h"
#include "modules/VwidgetGUI_XyPad.h"
#include "onboarding/WalkthroughManager.h"
#include "onboarding/WalkthroughSteps.h"
#include "recorder/RecorderContainerArea.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    // Stands in for a real part of the editor. The component ID passed in is also the text it
    // paints, so each placeholder can be told apart on screen.
    class Placeholder : public juce::Component
    {
    public:
        explicit Placeholder (const juce::String& id) { setComponentID (id); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff3a4150));
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.drawText (getComponentID(), getLocalBounds(), juce::Justification::centred, true);
        }
    };

    /** A module host without the start-up load, so that the pads added here stay. */
    class PadHost : public vardel::VwidgetAudioProcessor
    {
    public:
        PadHost()
            : VwidgetAudioProcessor (VardelStudioAudioProcessor::makeBusesProperties (false), vardel::ModuleRegistry::get(), StartupLoad::none)
        {
        }
    };

    class EditorWindow : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff56617a), 0.0f, 0.0f, juce::Colour (0xff2c3342),
                                                     (float) getWidth(), (float) getHeight(), false));
            g.fillAll();
        }
    };

    // Uses screen coordinates, because the clicks come from the real pointer. A 300 x 340 pad area
    // at 380, 60 in a window at 0, 0 would have its centre at 530, 230. std::endl flushes each
    // line, so a process reading through a pipe gets it at once.
    void printCentre (const char* name, const juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        std::cout << name << " " << centre.x << " " << centre.y << std::endl;
    }

    // Builds the window, starts the walkthrough, then pumps messages until the input thread sets
    // quit. The callbacks capture these locals by reference, so they are valid only while this
    // function runs.
    int run()
    {
        using namespace vardel;
        const auto& ids = constants::componentIds();

        VardelStudio_LookAndFeel lookAndFeel;
        EditorWindow editor;
        editor.setLookAndFeel (&lookAndFeel);
        editor.setBounds (0, 0, 1144, 662);

        PadHost host;
        // Declared after the host, so the panels are destroyed before the modules that created
        // them.
        std::vector<std::unique_ptr<VwidgetGUI>> panels;
        const juce::Rectangle<int> padPlaces[] = { { 380, 60, 300, 340 }, { 720, 60, 300, 340 } };

        for (int i = 0; i < 2; ++i)
        {
            // The index keeps the two ids distinct: the type name followed by "_0" for the left
            // pad and "_1" for the right one.
            const juce::ValueTree node (ids::VWIDGET, { { ids::type, types::XYPad }, { ids::id, types::XYPad + "_" + juce::String (i) } });
            auto* module = host.addVwidgetFromState (node);
            if (module == nullptr)
            {
                std::cerr << "no pad module" << std::endl;
                return 1;
            }
            // The vector owns the panel; addAndMakeVisible by reference only makes it a child of
            // the editor.
            panels.push_back (module->createPanel());
            editor.addAndMakeVisible (*panels.back());
            panels.back()->setBounds (padPlaces[i]);
        }

        Recorder recorder;
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 1 };
        juce::AudioThumbnail thumbnail { 512, formats, cache };
        vardel::test::NoRenders source;
        juce::Value viewMode (juce::var (0));
        RecorderContainerArea area (recorder, thumbnail, {}, source, viewMode);
        editor.addAndMakeVisible (area);
        area.setBounds (700, 470, 430, 150);

        Placeholder page (ids.presetBrowserWebView), soundsTab (ids.presetBrowserSoundsTab);
        // The tab lies inside the page's bounds and in front of it, so without this it would catch
        // clicks in its area. With it, they fall through to the page.
        soundsTab.setInterceptsMouseClicks (false, false);
        editor.addAndMakeVisible (page);
        page.setBounds (16, 40, 330, 606);
        editor.addAndMakeVisible (soundsTab);
        soundsTab.setBounds (186, 54, 140, 34);

        editor.setOpaque (true);
        editor.addToDesktop (0);
        editor.setVisible (true);

        auto steps = Walkthrough::createWelcomeSteps (true);
        Walkthrough::WalkthroughManager manager (steps, editor);
        std::atomic<bool> quit { false };

        manager.onStepChanged = [&] (const juce::ValueTree& step)
        {
            // An invalid tree carries no step to name, so nothing is printed for it.
            if (! step.isValid())
                return;

            // StepIndex counts from zero and the printed number from one: index 0 gives "step 1".
            std::cout << "step " << ((int) steps["StepIndex"] + 1) << " " << step["StepName"].toString() << std::endl;
            // Posted so that the button's visibility and position are read after the step change
            // has returned, not in the middle of it.
            juce::MessageManager::callAsync ([&]
            {
                if (manager.getBubble().nextButton.isShowing())
                    printCentre ("next", manager.getBubble().nextButton);
            });
        };
        manager.onFinished = [&] { std::cout << "finished" << std::endl; };
        area.onRecordingDelivered = [&]
        {
            // A delivery advances the walkthrough only on a step that asks for a drag; at other
            // times, or while suspended, it is ignored.
            if (manager.isRunning() && ! manager.isSuspended() && manager.currentStepRequiresDragAndDrop())
                manager.nextStep();
        };

        const auto* leftPanel = dynamic_cast<VwidgetGUI_XyPad*> (panels[0].get());
        // Printed before the start, so the pad's position comes ahead of the step lines.
        printCentre ("pad", leftPanel->pad);
        manager.start();

        // getline blocks, so reading has a thread of its own and the message thread stays free to
        // paint and handle clicks.
        std::thread input ([&]
        {
            std::string line;
            while (std::getline (std::cin, line) && line != "quit")
            {
                const juce::String command (line);
                // Components and the manager are used on the message thread only. The command is
                // captured by value because the next read overwrites the line.
                juce::MessageManager::callAsync ([&, command]
                {
                    if (command == "deliver" && area.onRecordingDelivered)
                        area.onRecordingDelivered();
                    else if (command == "load-preset")
                        manager.componentActivated (ids.presetBrowserWebView);
                    else if (command == "sounds-tab")
                        manager.componentActivated (ids.presetBrowserSoundsTab);
                });
            }
            // Reached on "quit" and also at the end of input, so closing the pipe ends the tool
            // too.
            quit = true;
        });

        // Short slices let the loop notice quit soon after it is set, within about 20 ms when
        // idle.
        while (! quit.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // A std::thread still joinable at destruction would terminate the process. The reader has
        // already left its loop here, so the wait is brief.
        input.join();
        editor.removeFromDesktop();
        editor.removeAllChildren();
        // The editor must not keep pointing at the look and feel, which is a local of this
        // function too.
        editor.setLookAndFeel (nullptr);
        return 0;
    }
}

int main (int argc, char** argv)
{
    return vardel::test::runInJuceApplication (argc, argv, "Walkthrough tool", [] { return run(); });
}
