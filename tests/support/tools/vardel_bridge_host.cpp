// Serves a folder of page files through the page bridge, for the page client's browser tests.
//
//   vardel_bridge_host --dist <folder>
//
// Reads commands on standard input, one a line:
//   open <route>   opens a new channel and prints "url <entry address>"
//   open-preset-browser <route>
//                  the same, with the preset-browser page's natives instead (none bound but
//                  the registry's own) and "pageReady" last
//   quit           ends the program
//
// Every channel's page has these natives, in this order:
//   echo (value)               answers {"ok": true, "data": value}
//   acknowledge ()             answers the undefined value at once
//   pageReady ()               answers null from a posted message
//   later (ms)                 answers {"ok": true, "data": "later"} from a timer after ms (200)
//   never ()                   drops its completion
//   dispatch (name[, detail])  acknowledges, then sends the event (without detail if none is given)
//   probe ()                   probes the page and answers with the page's answer
//   closeChannel ()            acknowledges, then closes the page's channel

#include "editor/bridge/BridgeReply.h"
#include "editor/bridge/PageBridgeServer.h"
#include "editor/bridge/PresetBrowserFunctions.h"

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
    explicit Host (juce::File distToServe) : dist (std::move (distToServe)) {}

    ~Host()
    {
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
    vardel::PresetBrowserFunctions presetBrowserFunctions;
    std::vector<std::shared_ptr<BridgeChannel>> channels;
};
}

int main (int argc, char** argv)
{
    juce::File dist;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string (argv[i]) == "--dist")
            dist = juce::File (juce::String::fromUTF8 (argv[i + 1]));

    if (! dist.isDirectory())
    {
        std::fputs ("usage: vardel_bridge_host --dist <folder>\n", stderr);
        return 2;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Host host (dist);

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
    return result;
}
