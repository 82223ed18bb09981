/*
 * During static initialisation, registers a factory that builds a fresh Pro Tools sender and a
 * fresh Resolve sender and moves both into one HostSenders record, which then owns them.
 */
#include "recorder/hostsend/HostSender.h"
#include "recorder/hostsend/SendToProTools.h"
#include "recorder/hostsend/SendToResolve.h"

namespace vardel
{
namespace
{
    /** Linking this library installs the program's senders. */
    const bool factoryInstalled = []
    {
        HostSenders::installFactory ([]
        {
            auto proTools = std::make_unique<SendToProTools>();
            auto resolve = std::make_unique<SendToResolve>();
            return std::make_unique<HostSenders> (std::move (proTools), std::move (resolve));
        });
        return true;
    }();
}
}
