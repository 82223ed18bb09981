#include "platform/SocketPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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

        std::vector<uint32_t> remotePorts;
        for (const auto& entry : wanted)
            remotePorts.push_back (entry.first.second.port);
        std::sort (remotePorts.begin(), remotePorts.end());

        std::string_view rest (text);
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

            for (const auto index : match->second)
                if (! owners[index].has_value())
                {
                    owners[index] = (uid_t) uid;
                    --missing;
                }
        }
    }
    /** A TCP socket's two ends as it reports them. */
    struct TcpEnds
    {
        sockaddr_storage ours {}, theirs {};
    };

    enum class Answer { owned, gone, unknown };

    struct KernelAnswer
    {
        Answer answer = Answer::unknown;
        uid_t owner = 0;
    };

    /** Fills in an inet_diag socket id from one socket's local and remote ends. */
    void fillSocketId (inet_diag_sockid& id, const sockaddr_storage& local, const sockaddr_storage& remote)
    {
        const auto put = [] (const sockaddr_storage& address, __be16& port, __be32 (&words)[4])
        {
            if (address.ss_family == AF_INET)
            {
                const auto& v4 = reinterpret_cast<const sockaddr_in&> (address);
                port = v4.sin_port;
                words[0] = v4.sin_addr.s_addr;
            }
            else
            {
                const auto& v6 = reinterpret_cast<const sockaddr_in6&> (address);
                port = v6.sin6_port;
                std::memcpy (words, &v6.sin6_addr, sizeof (words));
            }
        };

        put (local, id.idiag_sport, id.idiag_src);
        put (remote, id.idiag_dport, id.idiag_dst);
        id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    }

    /** Asks the kernel's socket diagnostics for the TCP socket with the given local and remote
        ends: one lookup in its connection table instead of printing the whole table. */
    class SocketDiagnostics
    {
    public:
        SocketDiagnostics() : fd (::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
        ~SocketDiagnostics() { if (fd >= 0) ::close (fd); }

        bool isOpen() const noexcept { return fd >= 0; }

        /** One answer per pair of ends (local, remote), in order. */
        std::vector<KernelAnswer> ask (const std::vector<std::pair<const sockaddr_storage*, const sockaddr_storage*>>& sockets)
        {
            std::vector<KernelAnswer> answers (sockets.size());

            for (size_t first = 0; first < sockets.size(); first += requestsPerRound)
                askRound (sockets, first, std::min (sockets.size(), first + requestsPerRound), answers);

            return answers;
        }

    private:
        // Replies of one round fit in the default receive buffer.
        static constexpr size_t requestsPerRound = 256;

        struct Request
        {
            nlmsghdr header;
            inet_diag_req_v2 body;
        };

        void askRound (const std::vector<std::pair<const sockaddr_storage*, const sockaddr_storage*>>& sockets,
                       size_t first, size_t end, std::vector<KernelAnswer>& answers)
        {
            std::vector<Request> requests (end - first);

            for (size_t i = first; i < end; ++i)
            {
                auto& request = requests[i - first];
                request = {};
                request.header.nlmsg_len = sizeof (Request);
                request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
                request.header.nlmsg_flags = NLM_F_REQUEST;
                request.header.nlmsg_seq = (uint32_t) (i + 1);
                request.body.sdiag_family = (uint8_t) sockets[i].first->ss_family;
                request.body.sdiag_protocol = IPPROTO_TCP;
                request.body.idiag_states = ~0u;
                fillSocketId (request.body.id, *sockets[i].first, *sockets[i].second);
            }

            sockaddr_nl kernel {};
            kernel.nl_family = AF_NETLINK;
            const auto bytes = requests.size() * sizeof (Request);
            if (::sendto (fd, requests.data(), bytes, 0, reinterpret_cast<sockaddr*> (&kernel), sizeof (kernel)) != (ssize_t) bytes)
                return;

            // The kernel answers each request while sending it: the replies are queued by now.
            alignas (nlmsghdr) char buffer[65536];
            for (size_t pending = end - first; pending > 0;)
            {
                const auto got = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return;

                auto remaining = (int) got;
                for (auto* message = reinterpret_cast<nlmsghdr*> (buffer); NLMSG_OK (message, remaining);
                     message = NLMSG_NEXT (message, remaining))
                {
                    const auto index = (size_t) message->nlmsg_seq;
                    if (index <= first || index > end)
                        continue;

                    auto& answer = answers[index - 1];
                    --pending;

                    if (message->nlmsg_type == NLMSG_ERROR)
                    {
                        const auto* error = static_cast<const nlmsgerr*> (NLMSG_DATA (message));
                        if (message->nlmsg_len >= NLMSG_LENGTH (sizeof (nlmsgerr)) && error->error == -ENOENT)
                            answer.answer = Answer::gone;
                        continue;
                    }

                    if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH (sizeof (inet_diag_msg)))
                        continue;

                    // A time-wait entry carries no owner, and a listener on the port is not the peer.
                    constexpr uint8_t timeWait = 6, listening = 10, synReceived = 12;
                    const auto* found = static_cast<const inet_diag_msg*> (NLMSG_DATA (message));
                    const auto& asked = requests[index - 1 - first].body.id;
                    if (found->idiag_state == timeWait || found->idiag_state == listening || found->idiag_state == synReceived
                        || found->id.idiag_sport != asked.idiag_sport || found->id.idiag_dport != asked.idiag_dport)
                    {
                        answer.answer = Answer::gone;
                        continue;
                    }

                    answer = { Answer::owned, (uid_t) found->idiag_uid };
                }
            }
        }

        int fd;
    };

    /** Whether the kernel's socket diagnostics answer here: unknown until a lookup tells. A
        kernel without them answers "no such socket" for every one. */
    std::atomic<int> diagnosticsWork { -1 };

    /** The owners of the sockets' peers from the kernel; unknown where it cannot say. */
    std::vector<KernelAnswer> askKernelForPeers (const std::vector<TcpEnds>& sockets)
    {
        if (sockets.empty() || diagnosticsWork.load() == 0)
            return std::vector<KernelAnswer> (sockets.size());

        SocketDiagnostics diagnostics;
        if (! diagnostics.isOpen())
            return std::vector<KernelAnswer> (sockets.size());

        // The peer's entry: its local end is our remote one.
        std::vector<std::pair<const sockaddr_storage*, const sockaddr_storage*>> peers;
        for (const auto& socket : sockets)
            peers.emplace_back (&socket.theirs, &socket.ours);

        auto answers = diagnostics.ask (peers);

        const auto firstGone = std::find_if (answers.begin(), answers.end(), [] (const KernelAnswer& a) { return a.answer == Answer::gone; });
        if (std::any_of (answers.begin(), answers.end(), [] (const KernelAnswer& a) { return a.answer == Answer::owned; }))
        {
            diagnosticsWork = 1;
        }
        else if (firstGone != answers.end() && diagnosticsWork.load() < 0)
        {
            // Our own end is surely there: if it is not found either, the kernel cannot look.
            const auto& socket = sockets[(size_t) (firstGone - answers.begin())];
            const auto own = diagnostics.ask ({ { &socket.ours, &socket.theirs } });
            diagnosticsWork = own.front().answer == Answer::owned ? 1 : 0;
        }

        if (diagnosticsWork.load() == 0)
            return std::vector<KernelAnswer> (sockets.size());

        return answers;
    }
}

std::vector<std::optional<uid_t>> findPeerUsers (const std::vector<int>& connectedSockets)
{
    std::vector<std::optional<uid_t>> owners (connectedSockets.size());
    std::vector<TcpEnds> tcpSockets;
    std::vector<size_t> tcpIndices;

    for (size_t i = 0; i < connectedSockets.size(); ++i)
    {
        const int socket = connectedSockets[i];
        TcpEnds ends;
        socklen_t oursLength = sizeof (ends.ours), theirsLength = sizeof (ends.theirs);
        if (::getsockname (socket, reinterpret_cast<sockaddr*> (&ends.ours), &oursLength) != 0
            || ::getpeername (socket, reinterpret_cast<sockaddr*> (&ends.theirs), &theirsLength) != 0)
            continue;

        if (ends.ours.ss_family == AF_UNIX)
        {
            ucred peer {};
            socklen_t peerSize = sizeof (peer);
            if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0)
                owners[i] = peer.uid;
            continue;
        }

        if (ends.ours.ss_family == AF_INET || ends.ours.ss_family == AF_INET6)
        {
            tcpSockets.push_back (ends);
            tcpIndices.push_back (i);
        }
    }

    // The socket tables are read only for what the kernel's lookups could not answer.
    const auto answers = askKernelForPeers (tcpSockets);
    std::map<Connection, std::vector<size_t>> wanted;
    size_t missing = 0;

    for (size_t t = 0; t < tcpSockets.size(); ++t)
    {
        if (answers[t].answer == Answer::owned)
            owners[tcpIndices[t]] = answers[t].owner;

        if (answers[t].answer != Answer::unknown)
            continue;

        // The peer's own entry: its local end is our remote one.
        Connection peerEntry;
        if (toEndpoint (tcpSockets[t].theirs, peerEntry.first) && toEndpoint (tcpSockets[t].ours, peerEntry.second))
        {
            wanted[peerEntry].push_back (tcpIndices[t]);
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
