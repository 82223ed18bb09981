/*
 * Holds the list of hosts that can be sent to and creates their senders through a factory
 * installed at run time. installFactory has to come before create, which otherwise returns null.
 * Ids from the same catalogue connect a list entry with its sender.
 */
#include "recorder/hostsend/HostSender.h"

#include "constants/KeyCatalogues.h"

#include <mutex>

namespace vardel
{
namespace
{
    std::mutex factoryLock;

    // Built on first use and empty until set. Callers hold factoryLock while they use the
    // reference.
    HostSenders::Factory& installedFactory()
    {
        static HostSenders::Factory factory;
        return factory;
    }
}

const std::vector<SendHostInfo>& getSendHosts()
{
    static const std::vector<SendHostInfo> hosts {
        { constants::keyCatalogues().sendTargetProTools, "Pro Tools", "on the selected track at the edit cursor" },
        { constants::keyCatalogues().sendTargetResolve, "DaVinci Resolve", "at the playhead: first empty track on the Edit page, selected track in Fairlight" },
    };
    return hosts;
}

// The pointer stays valid, since the list is a const static that is built once.
const SendHostInfo* findSendHost (const juce::String& id)
{
    for (const auto& host : getSendHosts())
        if (host.id == id)
            return &host;

    return nullptr;
}

HostSenders::HostSenders (std::unique_ptr<HostSender> proToolsSender, std::unique_ptr<HostSender> resolveSender)
    : proTools (std::move (proToolsSender)), resolve (std::move (resolveSender))
{
}

HostSenders::~HostSenders()
{
    resolve.reset();
    proTools.reset();
}

void HostSenders::installFactory (Factory factory)
{
    const std::lock_guard<std::mutex> guard (factoryLock);
    installedFactory() = std::move (factory);
}

std::unique_ptr<HostSenders> HostSenders::create()
{
    // Copied under the lock and run after its release, so a factory may itself call installFactory
    // without a deadlock.
    Factory factory;
    {
        const std::lock_guard<std::mutex> guard (factoryLock);
        factory = installedFactory();
    }
    return factory != nullptr ? factory() : nullptr;
}

// The senders keep ownership. Null means an unknown id or a sender that was not supplied.
HostSender* findHostSender (const HostSenders& senders, const juce::String& id)
{
    if (id == constants::keyCatalogues().sendTargetProTools)
        return senders.proTools.get();

    if (id == constants::keyCatalogues().sendTargetResolve)
        return senders.resolve.get();

    return nullptr;
}
}
