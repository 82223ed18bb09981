/*
 * Finds which user owns the far end of connected sockets. For a Unix-domain socket the kernel
 * answers directly; for TCP, findPeerUsers builds the key under which the peer's own row would
 * stand in the socket tables, and readOwners scans the tables for it and fills in the uid. The
 * single-socket functions are wrappers over that batch. An empty result covers every failure, so a
 * caller cannot tell a vanished peer from an unreadable table.
 */
#include "platform/SocketPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace vardel::platform
{
namespace
{
    using Words = std::array<uint32_t, 4>;

    /** One end of a TCP connection as the socket tables print it: the four 32-bit words of an
        IPv6 address (an IPv4 one mapped), as stored, and the port. */
    struct Endpoint
    {
        Words address {};
        unsigned port = 0;

        bool operator< (const Endpoint& other) const { return std::tie (address, port) < std::tie (other.address, other.port); }
    };

    using Connection = std::pair<Endpoint, Endpoint>;   // local, remote

    // The two ends of one connection may use sockets of different families, so the same address
    // can show up as plain IPv4 or as ::ffff:a.b.c.d. Bringing both to the mapped form makes them
    // compare equal.
    Words mappedIpv4 (uint32_t storedAddress)
    {
        return { 0, 0, htonl (0xffff), storedAddress };
    }

    // False for any family but IPv4 and IPv6, with endpoint left as it was. Ports go to host order
    // because the tables print them so: 8080 appears as 1F90.
    bool toEndpoint (const sockaddr_storage& address, Endpoint& endpoint)
    {
        if (address.ss_family == AF_INET)
        {
            const auto& v4 = reinterpret_cast<const sockaddr_in&> (address);
            endpoint = { mappedIpv4 (v4.sin_addr.s_addr), ntohs (v4.sin_port) };
            return true;
        }

        if (address.ss_family == AF_INET6)
        {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&> (address);
            std::memcpy (endpoint.address.data(), &v6.sin6_addr, sizeof (endpoint.address));
            endpoint.port = ntohs (v6.sin6_port);
            return true;
        }

        return false;
    }

    // The text must be hex to its last character and fit 32 bits: "1F90" gives 8080, while "1F90 "
    // and an empty text fail.
    bool parseHex (std::string_view text, uint32_t& value)
    {
        const auto end = text.data() + text.size();
        const auto parsed = std::from_chars (text.data(), end, value, 16);
        return parsed.ec == std::errc() && parsed.ptr == end && ! text.empty();
    }

    /** "0100007F:1F90" (/proc/net/tcp) or 32 hex digits and a port (/proc/net/tcp6). */
    bool parseEndpoint (std::string_view text, Endpoint& endpoint)
    {
        // The port is written before the address is checked, so after a false result the endpoint
        // may be half filled and must be discarded.
        const auto colon = text.find (':');
        if (colon == std::string_view::npos)
            return false;

        const auto hex = text.substr (0, colon);
        uint32_t port = 0;
        if (! parseHex (text.substr (colon + 1), port))
            return false;
        endpoint.port = port;

        if (hex.size() == 8)
        {
            uint32_t word = 0;
            if (! parseHex (hex, word))
                return false;
            endpoint.address = mappedIpv4 (word);
            return true;
        }

        if (hex.size() != 32)
            return false;

        // Eight digits make one stored word, which matches the words toEndpoint copies out of an
        // IPv6 address.
        for (size_t i = 0; i < 4; ++i)
            if (! parseHex (hex.substr (i * 8, 8), endpoint.address[i]))
                return false;
        return true;
    }

    // Reads until read() returns 0, since files under /proc do not report a usable size. A file
    // that cannot be opened gives an empty string; a read error ends the text at what had arrived.
    std::string readWholeFile (const char* path)
    {
        std::string text;
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;

        char chunk[65536];
        for (;;)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append (chunk, (size_t) got);
        }

        ::close (fd);
        return text;
    }

    /** Fills in the owners of the wanted connections from one socket table, counting down
        those still missing. */
    void readOwners (const char* table, const std::map<Connection, std::vector<size_t>>& wanted,
                     std::vector<std::optional<uid_t>>& owners, size_t& missing)
    {
        constexpr std::string_view timeWait = "06";   // a time-wait entry carries no owner
        const auto text = readWholeFile (table);

        // Sorted for the binary search below, which spares unrelated rows the full parse and the
        // map lookup.
        std::vector<uint32_t> remotePorts;
        for (const auto& entry : wanted)
            remotePorts.push_back (entry.first.second.port);
        std::sort (remotePorts.begin(), remotePorts.end());

        std::string_view rest (text);
        // Stops at the newline, not after it, so each slice below begins with the newline before
        // its row. The search from 1 steps over it and the field splitter treats it as a blank.
        rest.remove_prefix (std::min (rest.find ('\n'), rest.size()));   // the column names

        while (! rest.empty() && missing > 0)
        {
            const auto lineEnd = std::min (rest.find ('\n', 1), rest.size());
            auto line = rest.substr (0, lineEnd);
            rest.remove_prefix (lineEnd);

            // sl, local, remote, state, tx:rx queues, timer, retransmits, uid, ...
            std::array<std::string_view, 8> fields;
            size_t count = 0;
            while (count < fields.size())
            {
                const auto start = line.find_first_not_of (" \t\n");
                if (start == std::string_view::npos)
                    break;
                line.remove_prefix (start);
                const auto end = std::min (line.find_first_of (" \t\n"), line.size());
                fields[count++] = line.substr (0, end);
                line.remove_prefix (end);
            }

            // Most lines are other connections: their remote port alone rules them out.
            uint32_t remotePort = 0;
            // The count comes first, so a short row is dropped before its fields are used. Without
            // a colon, npos + 1 wraps to 0 and the whole field is tried; parseEndpoint then
            // rejects the row.
            if (count < fields.size() || fields[3] == timeWait
                || ! parseHex (fields[2].substr (std::min (fields[2].find (':') + 1, fields[2].size())), remotePort)
                || ! std::binary_search (remotePorts.begin(), remotePorts.end(), remotePort))
                continue;

            Connection connection;
            uint32_t uid = 0;
            if (! parseEndpoint (fields[1], connection.first) || ! parseEndpoint (fields[2], connection.second))
                continue;

            const auto match = wanted.find (connection);
            if (match == wanted.end() || std::from_chars (fields[7].data(), fields[7].data() + fields[7].size(), uid).ec != std::errc())
                continue;

            // One key can stand for several indexes, as when a descriptor is passed twice.
            // Skipping owners already set keeps a repeated row from lowering missing twice.
            for (const auto index : match->second)
                if (! owners[index].has_value())
                {
                    owners[index] = (uid_t) uid;
                    --missing;
                }
        }
    }
}

std::vector<std::optional<uid_t>> findPeerUsers (const std::vector<int>& connectedSockets)
{
    // Entry i of the result belongs to socket i of the input, and stays empty if any step for that
    // socket fails.
    std::vector<std::optional<uid_t>> owners (connectedSockets.size());
    std::map<Connection, std::vector<size_t>> wanted;
    size_t missing = 0;

    for (size_t i = 0; i < connectedSockets.size(); ++i)
    {
        const int socket = connectedSockets[i];
        sockaddr_storage ours {}, theirs {};
        socklen_t oursLength = sizeof (ours), theirsLength = sizeof (theirs);
        if (::getsockname (socket, reinterpret_cast<sockaddr*> (&ours), &oursLength) != 0
            || ::getpeername (socket, reinterpret_cast<sockaddr*> (&theirs), &theirsLength) != 0)
            continue;

        if (ours.ss_family == AF_UNIX)
        {
            // These are the credentials the peer had when the connection was made, not its present
            // ones.
            ucred peer {};
            socklen_t peerSize = sizeof (peer);
            if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0)
                owners[i] = peer.uid;
            continue;
        }

        // The peer's own entry: its local end is our remote one.
        Connection peerEntry;
        if (toEndpoint (theirs, peerEntry.first) && toEndpoint (ours, peerEntry.second))
        {
            // With our end at port 8080 and the peer at 50000, the key is (50000, 8080); our own
            // row, (8080, 50000), would give our own uid instead.
            wanted[peerEntry].push_back (i);
            ++missing;
        }
    }

    for (const auto* table : { "/proc/net/tcp", "/proc/net/tcp6" })
        if (missing > 0)
            readOwners (table, wanted, owners, missing);

    return owners;
}

std::optional<uid_t> findPeerUser (int connectedSocket)
{
    return findPeerUsers ({ connectedSocket }).front();
}

bool isPeerThisUser (int connectedSocket)
{
    // An unknown owner counts as another user.
    const auto owner = findPeerUser (connectedSocket);
    return owner.has_value() && *owner == ::geteuid();
}
}
