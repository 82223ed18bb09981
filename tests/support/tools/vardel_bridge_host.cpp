// Serves a folder of page files through the page bridge, for the page client's browser tests.
//
//   vardel_bridge_host --dist <folder> [--fixture <folder>]
//
// Reads commands on standard input, one a line:
//   open <route>   opens a new channel and prints "url <entry address>"
//   open-preset-browser <route>
//                  the same, with the preset-browser page's natives instead (none bound but
//                  the registry's own) and "pageReady" last
//   quit           ends the program
//
// With --fixture the channels carry the natives of the editor's two pages (PageFixture.h),
// answered from the fixture folder's files, and these commands are added (open-preset-browser is not):
//   open <route> hidden               opens the channel with its view hidden
//   natives <route>                   prints "natives <route> <names as JSON>"
//   login-reply <native> <json>       the sign-in page's native answers the array from now on ([] until set)
//   event <route|*> <name> [json]     sends the event to the route's open views
//   onready <route> <name> [json]     sends the event to the route's next view as its pageReady arrives
//   show <route> / hide <route>       the editor shows or hides the route's views (show answers held pageReady calls)
//   release <route> [json]            answers the current-preset calls held while hidden with that data
//   current <name>                    sets the current preset
//   window <route> <width> <height> [measure]
//                                     shows the route in a real web view (RecoverableWebView) in a
//                                     window at the screen's top left; "measure" adds the measuring
//                                     script and "reportMarks" (PageFixture.h)
//   close-window                      closes that window
//
// Without it, every channel's page has these natives, in this order:
//   echo (value)               answers {"ok": true, "data": value}
//   acknowledge ()             answers the undefined value at once
//   pageReady ()               answers null from a posted message
//   later (ms)                 answers {"ok": true, "data": "later"} from a timer after ms (200)
//   never ()                   drops its completion
//   dispatch (name[, detail])  acknowledges, then sends the event (without detail if none is given)
//   probe ()                   probes the page and answers with the page's answer
//   closeChannel ()            acknowledges, then closes the page's channel

#include "PageFixture.h"
#include "../JuceApplicationRunner.h"

#include "bridge/BridgeReply.h"
#include "bridge/PageBridgeServer.h"
#include "bridge/PresetBrowserFunctions.h"
#include "bridge/RecoverableWebView.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
using ChannelSlot = std::shared_ptr<std::weak_ptr<BridgeChannel>>;

PageViewOptions makeOptions (const juce::File& dist, const ChannelSlot& slot)
{
    const auto channelOf = [slot] { return slot->lock(); };

    return PageViewOptions()
        .withNativeIntegrationEnabled()
        .withResourceProvider ([dist] (const juce::String& path) { return servePageResource (path, dist); })
        .withNativeFunction ("echo", [] (const juce::Array<juce::var>& args, NativeCompletion done)
                             { done (makeBridgeOk (args[0])); })
        .withNativeFunction ("acknowledge", [] (const juce::Array<juce::var>&, NativeCompletion done)
                             { done (juce::var::undefined()); })
        .withNativeFunction ("pageReady", [] (const juce::Array<juce::var>&, NativeCompletion done)
                             { juce::MessageManager::callAsync ([done] { done (juce::var()); }); })
        .withNativeFunction ("later", [] (const juce::Array<juce::var>& args, NativeCompletion done)
                             {
                                 const int delay = args.isEmpty() ? 200 : (int) args[0];
                                 juce::Timer::callAfterDelay (delay, [done] { done (makeBridgeOk ("later")); });
                             })
        .withNativeFunction ("never", [] (const juce::Array<juce::var>&, NativeCompletion) {})
        .withNativeFunction ("dispatch", [channelOf] (const juce::Array<juce::var>& args, NativeCompletion done)
                             {
                                 done (juce::var::undefined());
                                 if (auto channel = channelOf())
                                     channel->dispatchEvent (args[0].toString(), args.size() > 1 ? args[1] : juce::var());
                             })
        .withNativeFunction ("probe", [channelOf] (const juce::Array<juce::var>&, NativeCompletion done)
                             {
                                 if (auto channel = channelOf())
                                     channel->sendProbe ([done] (bool answered) { done (answered); });
                             })
        .withNativeFunction ("closeChannel", [channelOf] (const juce::Array<juce::var>&, NativeCompletion done)
                             {
                                 done (juce::var::undefined());
                                 // Closing drops what is queued: give the acknowledgement time to go out.
                                 juce::Timer::callAfterDelay (200, [channelOf]
                                                              {
                                                                  if (auto channel = channelOf())
                                                                      channel->close();
                                                              });
                             });
}

class Host
{
public:
    Host (juce::File distToServe, juce::File fixtureFolder) : dist (std::move (distToServe))
    {
        if (fixtureFolder != juce::File())
            fixture = std::make_unique<pagefixture::Fixture> (fixtureFolder);
    }

    ~Host()
    {
        closeWindow();
        for (auto& channel : channels)
            channel->close();
    }

    void handle (const std::string& line)
    {
        if (line == "quit")
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        if (fixture != nullptr)
        {
            handleFixtureCommand (juce::String::fromUTF8 (line.c_str()));
            return;
        }

        const bool presetBrowser = line.rfind ("open-preset-browser ", 0) == 0;
        if (line.rfind ("open ", 0) == 0 || presetBrowser)
        {
            auto slot = std::make_shared<std::weak_ptr<BridgeChannel>>();
            auto channel = PageBridgeServer::getInstance().openChannel (presetBrowser ? makePresetBrowserOptions() : makeOptions (dist, slot));
            if (channel == nullptr)
            {
                std::puts ("error no channel");
            }
            else
            {
                *slot = channel;
                channels.push_back (channel);
                const auto route = line.substr (line.find (' ') + 1);
                std::printf ("url %s\n", channel->createEntryAddress (juce::String (route)).toRawUTF8());
            }
            std::fflush (stdout);
        }
    }

private:
    PageViewOptions makePresetBrowserOptions() const
    {
        const auto served = dist;
        return presetBrowserFunctions.addTo (PageViewOptions()
                                                 .withNativeIntegrationEnabled()
                                                 .withResourceProvider ([served] (const juce::String& path) { return servePageResource (path, served); }))
            .withNativeFunction ("pageReady", [] (const juce::Array<juce::var>&, NativeCompletion done)
                                 { juce::MessageManager::callAsync ([done] { done (juce::var()); }); });
    }

    const juce::File dist;
    std::unique_ptr<pagefixture::Fixture> fixture;
    vardel::PresetBrowserFunctions presetBrowserFunctions;
    std::vector<std::shared_ptr<BridgeChannel>> channels;
    std::unique_ptr<RecoverableWebView> holder;
    std::unique_ptr<juce::DocumentWindow> window;
    pagefixture::ViewPtr windowView;

    void openWindow (const juce::String& route, int width, int height, bool measure)
    {
        closeWindow();
        windowView = fixture->addView (route, true);
        holder = std::make_unique<RecoverableWebView> (fixture->makeOptions (dist, windowView, measure));
        windowView->dispatch = [shown = holder.get()] (const juce::String& name, const juce::var& detail)
        {
            if (auto* view = shown->getCurrentView())
                view->dispatchEvent (name, detail);
        };
        holder->setSize (width, height);
        window = std::make_unique<juce::DocumentWindow> (route, juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (holder.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        holder->goToResource (route);
        pagefixture::printLine ("window " + route);
    }

    void closeWindow()
    {
        if (windowView != nullptr)
            windowView->dispatch = nullptr;
        window.reset();
        holder.reset();
        windowView.reset();
    }

    /** The JSON value after the first `words` words of a command line; void when there is none.
        The reader takes only an object or an array, so the value is read as an array's element. */
    static juce::var jsonAfter (const juce::String& line, int words)
    {
        auto rest = line;
        for (int i = 0; i < words; ++i)
            rest = rest.fromFirstOccurrenceOf (" ", false, false).trimStart();
        return rest.isEmpty() ? juce::var() : parseBoundedJson ("[" + rest + "]")[0];
    }

    void handleFixtureCommand (const juce::String& line)
    {
        auto words = juce::StringArray::fromTokens (line, " ", "");
        const auto command = words[0];
        const auto route = words[1];

        if (command == "open")
        {
            auto view = fixture->addView (route, words[2] != "hidden");
            auto channel = PageBridgeServer::getInstance().openChannel (fixture->makeOptions (dist, view));
            if (channel == nullptr)
                return pagefixture::printLine ("error no channel");
            view->dispatch = [weak = std::weak_ptr<BridgeChannel> (channel)] (const juce::String& name, const juce::var& detail)
            {
                if (auto open = weak.lock())
                    open->dispatchEvent (name, detail);
            };
            channels.push_back (channel);
            pagefixture::printLine ("url " + channel->createEntryAddress (route));
        }
        else if (command == "natives")
            pagefixture::printLine ("natives " + route + " " + pagefixture::toJsonLine (juce::var (pagefixture::nativesOfRoute (route))));
        else if (command == "login-reply")
            fixture->setLoginReply (route, jsonAfter (line, 2));
        else if (command == "event")
            fixture->broadcast (route, words[2], jsonAfter (line, 3));
        else if (command == "onready")
            fixture->addReadyEvent (route, words[2], jsonAfter (line, 3));
        else if (command == "show" || command == "hide")
            fixture->setVisible (route, command == "show");
        else if (command == "release")
            fixture->releaseHeld (route, jsonAfter (line, 2));
        else if (command == "window")
            openWindow (route, words[2].getIntValue(), words[3].getIntValue(), words[4] == "measure");
        else if (command == "close-window")
            closeWindow();
        else if (command == "current")
            fixture->setCurrentPreset (line.fromFirstOccurrenceOf (" ", false, false));
        else
            pagefixture::printLine ("error unknown command " + command);
    }
};
}

int main (int argc, char** argv)
{
    // A JUCE application, so that a window on a bare X server gets JUCE's X error handler and the
    // web view's child process starts from this program.
    return vardel::test::runInJuceApplication (argc, argv, "vardel_bridge_host", [argc, argv]
    {
        juce::File dist, fixtureFolder;
        for (int i = 1; i + 1 < argc; ++i)
        {
            if (std::string (argv[i]) == "--dist")
                dist = juce::File (juce::String::fromUTF8 (argv[i + 1]));
            else if (std::string (argv[i]) == "--fixture")
                fixtureFolder = juce::File (juce::String::fromUTF8 (argv[i + 1]));
        }

        if (! dist.isDirectory() || (fixtureFolder != juce::File() && ! fixtureFolder.isDirectory()))
        {
            std::fputs ("usage: vardel_bridge_host --dist <folder> [--fixture <folder>]\n", stderr);
            return 2;
        }

        {
            Host host (dist, fixtureFolder);

            std::thread input ([&host]
            {
                std::string line;
                while (std::getline (std::cin, line))
                    juce::MessageManager::callAsync ([&host, line] { host.handle (line); });
                juce::MessageManager::callAsync ([&host] { host.handle ("quit"); });
            });

            juce::MessageManager::getInstance()->runDispatchLoop();
            input.detach();
            PageBridgeServer::getInstance().stop();
        }
        return 0;
    });
}
