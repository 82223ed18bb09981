// Shows the settings window in a real window at 0, 0 (1144 x 662) over the program's output
// router on the system's audio devices (JACK's "system" when a JACK server runs), for the
// screenshot checks:
//
//   vardel_settings_tool
//
// prints "ready", then reads commands, one a line: "theme <key>" and "tab <identifier>" answer
// "shown <identifier> <key>" once the window has been drawn; "quit" (or the end of the input) ends it.

#include "../JackSystemDevice.h"
#include "../JuceApplicationRunner.h"

#include "app/StandaloneAudioOutputs.h"
#include "app/TestToneGenerator.h"
#include "core/SettingsStore.h"
#include "core/ThemeTable.h"
#include "settings/AboutSettings.h"
#include "settings/SettingsViewComponent.h"
#include "settings/UpdateSettings.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
    /** The editor behind the window: the theme's window colour. */
    struct Backdrop final : juce::Component
    {
        // The colour is looked up at every paint and not stored here, so after a theme change a
        // repaint is enough to pick up the new one.
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    };

    // Runs the message loop on the calling thread, so timers, asynchronous callbacks and paints go
    // on while run() waits. A plain sleep here would freeze the window.
    void runFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Builds the window, then works as a command loop: a second thread only queues input lines,
    // while this thread carries them out, because JUCE components belong to the message thread.
    int run()
    {
        SettingsStore::getInstance().writeMissingStartupDefaults();

        juce::AudioDeviceManager manager;
        // Without the JACK device, the default devices are opened with no inputs, up to two
        // outputs and no saved setup.
        if (! vardel::test::openJackSystemDevice (manager))
            manager.initialise (0, 2, nullptr, true);
        TestToneGenerator tone;
        StandaloneAudioOutputs outputs (manager, tone.outputChannels, {});
        // The callback keeps a reference to tone, which is declared before outputs and so outlives
        // it.
        outputs.requestTestTone = [&tone] (double rate) { tone.requestTone (rate); };

        juce::AudioProcessorGraph owner;
        WebManager web (owner);
        juce::Value theme (juce::var ("classic")), seasonal (juce::var (false)), iconSize (juce::var ("large"));

        VardelStudio_LookAndFeel lookAndFeel;
        lookAndFeel.setTheme (getTheme ("classic").colours);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        {
            // The inner scope destroys the window and its backdrop while the look and feel they
            // draw with is still set.
            SettingsViewComponent window (web, theme, seasonal, iconSize, &outputs);
            window.getAboutPage().setBuildInformation ("Plugin version: " JucePlugin_VersionString "\n\nUser System OS: "
                                                       + juce::SystemStats::getOperatingSystemName());

            Backdrop backdrop;
            backdrop.setBounds (0, 0, 1144, 662);
            // Added hidden; it is shown only once the backdrop is on the desktop.
            backdrop.addChildComponent (window);
            window.setBounds (backdrop.getLocalBounds());
            backdrop.addToDesktop (0);
            backdrop.setVisible (true);
            window.setVisible (true);
            runFor (300);

            // Guards both commands and inputEnded, which the two threads share.
            std::mutex lock;
            std::deque<std::string> commands;
            bool inputEnded = false;
            std::thread input ([&]
            {
                std::string line;
                while (std::getline (std::cin, line))
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    commands.push_back (line);
                }
                const std::lock_guard<std::mutex> guard (lock);
                inputEnded = true;
            });

            std::cout << "ready" << std::endl;
            auto currentTab = 0;

            for (;;)
            {
                std::string command;
                {
                    // Held only to take one line, so the reader can go on queuing while a command
                    // runs. The end of input counts only once the queue is empty: with "tab 2" as
                    // the last line, the tab is still shown and answered before the loop ends.
                    const std::lock_guard<std::mutex> guard (lock);
                    if (! commands.empty())
                    {
                        command = commands.front();
                        commands.pop_front();
                    }
                    else if (inputEnded)
                    {
                        break;
                    }
                }

                // A blank input line looks the same as an empty queue and gets no answer.
                if (command.empty())
                {
                    runFor (10);
                    continue;
                }

                // "tab 2" gives "tab" and "2". An unknown word changes nothing but is still
                // answered with the current tab and theme.
                const auto words = juce::StringArray::fromTokens (juce::String (command), " ", {});
                if (words[0] == "quit")
                    break;

                if (words[0] == "theme")
                {
                    // The value tells its listeners asynchronously, so they hear of the change in
                    // the runFor calls below.
                    theme = words[1];
                    lookAndFeel.setTheme (getTheme (words[1]).colours);
                    backdrop.repaint();
                }
                else if (words[0] == "tab")
                {
                    currentTab = words[1].getIntValue();
                    window.setVisible (true);
                    window.showTab (currentTab);
                }

                // Let the page's refresh (the update check among them) finish, then draw.
                runFor (200);
                // Waits at most 100 x 50 ms, about 5 seconds, so a slow update check cannot hold
                // back the answer for good.
                for (int i = 0; i < 100 && window.getUpdatePage().isChecking(); ++i)
                    runFor (50);
                backdrop.repaint();
                runFor (300);
                std::cout << "shown " << currentTab << " " << theme.toString() << std::endl;
            }

            input.detach();
            backdrop.removeFromDesktop();
        }

        // Must come before lookAndFeel goes out of scope, or JUCE would keep a default that no
        // longer exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        return 0;
    }
}

int main (int argc, char** argv)
{
    return vardel::test::runInJuceApplication (argc, argv, "Settings tool", [] { return run(); });
}
