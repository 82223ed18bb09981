#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace vardel::platform
{
    /** The user owning the other end of a connected socket: the kernel's credentials for a
        Unix-domain socket, the socket table (/proc/net/tcp and /proc/net/tcp6) for a loopback
        TCP one. Empty when the peer cannot be found (it may have gone). */
    std::optional<uid_t> findPeerUser (int connectedSocket);

    /** findPeerUser for several sockets, reading the socket tables once. */
    std::vector<std::optional<uid_t>> findPeerUsers (const std::vector<int>& connectedSockets);

    /** True when the peer is known to run as this process's effective user. */
    bool isPeerThisUser (int connectedSocket);
}
