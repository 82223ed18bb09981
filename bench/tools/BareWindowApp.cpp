// A bare JUCE program: one native-titled window of the product's default size and nothing
// else. scripts/time-quit.sh times its quit beside the product's. SIGTERM reaches
// systemRequestedQuit the way the product's does (a flag the signal sets, read by a timer).

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

namespace
{
    volatile std::sig_atomic_t terminationRequested = 0;

    class BareWindow : public juce::DocumentWindow
    {
    public:
        BareWindow()
            : juce::DocumentWindow ("Bare Window", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setResizable (true, false);
            centreWithSize (1144, 662);
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::quit(); }
    };

    class BareWindowApp : public juce::JUCEApplication,
                          private juce::Timer
    {
    public:
        const juce::String getApplicationName() override { return "Bare Window"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            std::signal (SIGTERM, [] (int) { terminationRequested = 1; });
            window = std::make_unique<BareWindow>();
            startTimer (50);
        }

        void shutdown() override { window.reset(); }

    private:
        void timerCallback() override
        {
            if (terminationRequested != 0)
            {
                terminationRequested = 0;
                systemRequestedQuit();
            }
        }

        std::unique_ptr<BareWindow> window;
    };
}

START_JUCE_APPLICATION (BareWindowApp)
