// Shows the recorder area with a result to drag out, for the external drag checks.
//
//   vardel_recorder_area_tool --folder <drag-and-drop folder> --preset <name>
//   vardel_recorder_area_tool --folder <drag-and-drop folder> --render <mix file name> <stem file name>...
//
// With --preset it records a real take through the recorder (the tracks named after the preset);
// with --render it writes the named files into the folder's Mix and Stem and offers them as a
// render result. Then it shows the area in a window at 40, 40 and prints the screen positions
// "stereo X Y", "stems X Y", "inside X Y" (a free spot of the window), "ready", and then one line
// "event <name>\t<key>=<value>..." per analytics event. Quits on "quit" or the end of its input.

#include "../JuceApplicationRunner.h"
#include "NoRenders.h"
#include "RunUntil.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "recorder/RecorderContainerArea.h"

#include <juce_analytics/juce_analytics.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
    using vardel::test::runUntil;

    class PrintingDestination : public juce::AnalyticsDestination
    {
    public:
        void logEvent (const AnalyticsEvent& event) override
        {
            juce::String line = "event " + event.name;
            for (const auto& key : event.parameters.getAllKeys())
                line << "\t" << key << "=" << event.parameters[key];
            std::cout << line << std::endl;
        }
    };

    /** Plays a note through the recorder on a thread of its own until the take is finished. */
    bool recordTake (vardel::Recorder& recorder)
    {
        constexpr int blockSize = 512;
        recorder.prepareToPlay (48000.0, blockSize);
        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer noteOn, noteOff, none;
            noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            for (int block = 0; ! done.load(); ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, block < 20 ? 0.5f * std::sin ((float) (block * blockSize + i) * 0.05f) : 0.0f);

                recorder.handleMidi (block == 0 ? noteOn : block == 20 ? noteOff : none);
                for (int t = 0; t < recorder.getNumTrackRecorders(); ++t)
                    recorder.getTrackRecorder (t)->writeBlock (buffer);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        const auto finished = runUntil ([&] { return recorder.getTakeCount() > 0 && recorder.getState() == vardel::Recorder::finished; }, 15000);
        done = true;
        audio.join();
        return finished;
    }

    juce::String after (const juce::StringArray& args, const juce::String& name)
    {
        const auto index = args.indexOf (name);
        return index >= 0 ? args[index + 1] : juce::String();
    }

    void printPosition (const char* name, const juce::Component& component, juce::Point<int> local)
    {
        const auto position = component.localPointToGlobal (local);
        std::cout << name << " " << position.x << " " << position.y << std::endl;
    }

    int run (const juce::StringArray& args)
    {
        const juce::File folder (after (args, "--folder"));
        if (! juce::File::isAbsolutePath (folder.getFullPathName()))
        {
            std::cerr << "--folder needs an absolute path" << std::endl;
            return 2;
        }

        for (const auto* sub : { "Mix", "Stem" })
            folder.getChildFile (sub).createDirectory();
        auto& settings = SettingsStore::getInstance();
        settings.setValue (settings_keys::drag_and_drop_path, folder.getFullPathName());
        settings.setValue (settings_keys::enable_stems, true);
        settings.setValue (settings_keys::recorder_release_time, 0.1);

        juce::Analytics::getInstance()->getDestinations().clear();
        juce::Analytics::getInstance()->addDestination (new PrintingDestination());

        vardel::Recorder recorder;
        const auto renderIndex = args.indexOf ("--render");

        if (renderIndex >= 0)
        {
            std::vector<juce::File> files;
            for (int i = renderIndex + 1; i < args.size() && ! args[i].startsWith ("--"); ++i)
            {
                const auto file = folder.getChildFile (files.empty() ? "Mix" : "Stem").getChildFile (args[i]);
                file.replaceWithText ("RIFF");
                files.push_back (file);
            }
            recorder.setRenderResult (files, 2.0);
            recorder.setState (vardel::Recorder::renderResult);
        }
        else
        {
            const auto preset = after (args, "--preset");
            recorder.setRecorderName (0, preset);
            for (int i = 1; i < recorder.getNumTrackRecorders(); ++i)
                recorder.setRecorderName (i, preset + "_Stem " + juce::String (i));

            if (! recordTake (recorder))
            {
                std::cerr << "the take did not finish" << std::endl;
                return 1;
            }
        }

        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 1 };
        juce::AudioThumbnail thumbnail { 512, formats, cache };
        vardel::test::NoRenders source;
        juce::Value viewMode (juce::var (0));
        VardelStudio_LookAndFeel lookAndFeel;

        vardel::RecorderContainerArea area (recorder, thumbnail, {}, source, viewMode);
        juce::Component window;
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (40, 40, 560, 160);
        area.setBounds (10, 20, 540, 112);
        window.addAndMakeVisible (area);
        window.setOpaque (true);
        window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        window.setVisible (true);

        runUntil ([&] { return area.stereoDragButton.isEnabled() && area.stereoDragButton.isShowing(); }, 5000);

        printPosition ("stereo", area.stereoDragButton, area.stereoDragButton.getLocalBounds().getCentre());
        printPosition ("stems", area.stemDragButton, area.stemDragButton.getLocalBounds().getCentre());
        printPosition ("inside", window, { 280, 10 });
        std::cout << "ready" << std::endl;

        std::atomic<bool> quit { false };
        std::thread input ([&quit]
        {
            std::string line;
            while (std::getline (std::cin, line) && line != "quit") {}
            quit = true;
        });

        runUntil ([&quit] { return quit.load(); }, 600000);
        input.join();

        window.removeFromDesktop();
        window.removeAllChildren();
        window.setLookAndFeel (nullptr);
        juce::Analytics::getInstance()->getDestinations().clear();
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return vardel::test::runInJuceApplication (argc, argv, "Recorder area tool", [args] { return run (args); });
}
