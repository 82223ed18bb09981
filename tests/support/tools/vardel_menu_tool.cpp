// Shows the product editor with its menu, in a 1144 x 662 window at 0, 0, over fake page views
// that report ready and say that sounds are available, for the keyboard checks:
//
//   vardel_menu_tool [--plugin]
//
// (with --plugin the editor is a plug-in's: no program window, no shortcut listener)
// prints "ready" once the window shows, then one line per event the preset browser page gets
// ("event <name> <detail JSON>") and, for every Ctrl+Tab the window sees, "press ctrl+tab".
// "quit" (or the end of the input) ends it.

#include "../FakePageViews.h"
#include "../JuceApplicationRunner.h"

#include "app/VardelStudioAudioProcessor.h"
#include "editor/EditorMenu.h"
#include "editor/PluginEditor.h"
#include "bridge/ViewReaper.h"

#include <atomic>
#include <iostream>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    /** Counts the Ctrl+Tab presses that reach the window, repeats included; takes none. */
    struct PressCounter final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            if (key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0))
                std::cout << "press ctrl+tab" << std::endl;
            return false;
        }
    };

    void callNative (RecoverableWebView& view, const juce::String& name, const juce::Array<juce::var>& arguments)
    {
        if (const auto* handler = view.getCurrentView()->getOptions().getNativeFunctions().find (name))
            (*handler) (arguments, NativeCompletion ([] (const juce::var&) {}, [] {}));
    }

    int run()
    {
        std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
        vardel::test::FakeViewFactory factory;

        PluginEditor::Environment environment;
        environment.viewFactory = factory.make();
        environment.inWindowTest = [] (const RecoverableWebView&) { return true; };
        environment.standalone = ! juce::JUCEApplicationBase::getCommandLineParameterArray().contains ("--plugin");
        vardel::EditorMenu::bind (environment.hooks);
        environment.makeLoginWindow = [] (WebManager&) { return std::unique_ptr<LoginEditorBase>(); };

        juce::DocumentWindow window ("Menu tool", juce::Colours::black, 0, true);
        auto editor = std::make_unique<PluginEditor> (*processor, processor->webManager, std::move (environment));
        window.setTitleBarHeight (0);
        window.setContentNonOwned (editor.get(), true);
        // JUCE asks the listener added last first: the counter sees every press before the editor's.
        PressCounter counter;
        window.addKeyListener (&counter);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        window.toFront (true);

        callNative (*editor->getCurrentPresetView(), "pageReady", {});
        callNative (*editor->getPresetBrowserView(), "pageReady", {});
        callNative (*editor->getPresetBrowserView(), "setSoundsAvailable", { true });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        factory.events.clear();
        std::cout << "ready" << std::endl;

        std::atomic<bool> quit { false };
        std::thread input ([&quit]
        {
            std::string line;
            while (std::getline (std::cin, line) && line != "quit") {}
            quit = true;
        });

        int printed = 0;
        while (! quit.load())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            for (; printed < factory.events.size(); ++printed)
                std::cout << "event " << factory.events[printed] << std::endl;
        }

        input.join();
        window.removeKeyListener (&counter);
        window.clearContentComponent();
        editor.reset();
        processor.reset();
        ViewReaper::getInstance().collect();
        return 0;
    }
}

int main (int argc, char** argv)
{
    return vardel::test::runInJuceApplication (argc, argv, "Menu tool", [] { return run(); });
}
