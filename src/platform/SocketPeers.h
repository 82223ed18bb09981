#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace vardel::platform
{
    /** The user owning the other end of a connected socket: the kernel's credentials for a
        Unix-domain socket; for a loopback TCP one the kernel's socket diagnostics, which look
        the peer's connection up by its ends, or where they cannot answer the socket tables
        (/proc/net/tcp and /proc/net/tcp6), which list every connection of the machine. Empty
        when the peer cannot be found (it may have gone). */
    std::optional<uid_t> findPeerUser (int connectedSocket);

    /** findPeerUser for several sockets, reading the socket tables at most once. */
    std::vector<std::optional<uid_t>> findPeerUsers (const std::vector<int>& connectedSockets);

    /** True when the peer is known to run as this process's effective user. */
    bool isPeerThisUser (int connectedSocket);
}
