#include "platform/SocketPeers.h"
#include "support/FileOperationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <poll.h>
#include <utility>

using vardel::platform::findPeerUser;
using vardel::platform::findPeerUsers;

namespace
{
// Closes its descriptor when it leaves scope, also when an ASSERT returns early. A negative value
// owns nothing, and copying is forbidden because two owners would close the same number twice.
struct Descriptor
{
    explicit Descriptor (int fdToOwn = -1) : fd (fdToOwn) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    int fd;
};

/** The text address of the family at the port; its length goes to length. */
sockaddr_storage addressOf (int family, const char* text, int port, socklen_t& length)
{
    // sockaddr_storage is large and aligned enough for either family; length reports how much of
    // it the chosen family uses, which bind and connect need.
    sockaddr_storage address {};
    if (family == AF_INET)
    {
        auto& v4 = reinterpret_cast<sockaddr_in&> (address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET, text, &v4.sin_addr);
        length = sizeof (v4);
    }
    else
    {
        auto& v6 = reinterpret_cast<sockaddr_in6&> (address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons ((uint16_t) port);
        ::inet_pton (AF_INET6, text, &v6.sin6_addr);
        length = sizeof (v6);
    }
    return address;
}

/** A listener on the loopback address of the family, at a free port. */
int listenOnLoopback (int family, int& port)
{
    const int fd = ::socket (family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    auto address = addressOf (family, family == AF_INET ? "127.0.0.1" : "::1", 0, length);

    // The order matters: port 0 lets the kernel choose at bind, and getsockname then overwrites
    // address with the port it chose. A failure at any step closes the socket, returns -1 and
    // leaves port untouched.
    if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (fd, 8) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        if (fd >= 0)
            ::close (fd);
        return -1;
    }

    port = ntohs (family == AF_INET ? reinterpret_cast<sockaddr_in&> (address).sin_port : reinterpret_cast<sockaddr_in6&> (address).sin6_port);
    return fd;
}

/** A connection from a socket of the family to the text address. */
int connectTo (int family, const char* text, int port)
{
    const int fd = ::socket (family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const auto address = addressOf (family, text, port, length);

    if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close (fd);
    return -1;
}
}

TEST (SocketPeers, ALoopbackPeerOfThisUserIsFoundInEitherSocketTable)
{
    // The two families are separate because an IPv6 socket can reach an IPv4 listener through a
    // mapped address. The two ends of that one connection then stand in different kernel tables.
    struct Case { const char* name; int listenFamily; int clientFamily; const char* address; };
    const Case cases[] = {
        { "IPv4", AF_INET, AF_INET, "127.0.0.1" },
        { "an IPv6 socket to an IPv4 listener (tcp6, mapped)", AF_INET, AF_INET6, "::ffff:127.0.0.1" },
        { "IPv6", AF_INET6, AF_INET6, "::1" },
    };

    for (const auto& c : cases)
    {
        int port = 0;
        Descriptor listener (listenOnLoopback (c.listenFamily, port));
        // Only a missing IPv6 loopback is excused, as some machines have none; a failed IPv4
        // listener fails the test.
        if (listener.fd < 0 && c.listenFamily == AF_INET6)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": no IPv6 loopback" << std::endl;
            continue;
        }
        ASSERT_GE (listener.fd, 0) << c.name;

        Descriptor client (connectTo (c.clientFamily, c.address, port));
        ASSERT_GE (client.fd, 0) << c.name;
        Descriptor accepted (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE (accepted.fd, 0) << c.name;

        // Both ends belong to this process, so the lookup must give the effective user from either
        // side. In the mapped case this crosses from one table to the other in both directions.
        EXPECT_EQ (findPeerUser (accepted.fd), std::optional<uid_t> (::geteuid())) << c.name;
        EXPECT_EQ (findPeerUser (client.fd), std::optional<uid_t> (::geteuid())) << c.name << ", the other way";
        EXPECT_TRUE (vardel::platform::isPeerThisUser (accepted.fd)) << c.name;
    }
}

TEST (SocketPeers, ALoopbackPeerIsLookedUpWithoutReadingTheSocketTables)
{
    // The tables list every connection of the machine: printing them costs milliseconds of
    // kernel time on a busy one, at each connection a page opens.
    Descriptor diagnostics (::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diagnostics.fd < 0)
        GTEST_SKIP() << "no socket diagnostics in this kernel";

    int port = 0;
    Descriptor listener (listenOnLoopback (AF_INET, port));
    ASSERT_GE (listener.fd, 0);
    Descriptor first (connectTo (AF_INET, "127.0.0.1", port)), second (connectTo (AF_INET, "127.0.0.1", port));
    ASSERT_GE (first.fd, 0);
    ASSERT_GE (second.fd, 0);
    Descriptor acceptedFirst (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    Descriptor acceptedSecond (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE (acceptedSecond.fd, 0);

    vardel::test::FileOperationCounter files;
    const auto owners = findPeerUsers ({ acceptedFirst.fd, acceptedSecond.fd, first.fd });
    EXPECT_EQ (files.getCount(), 0u) << "a socket table was read";

    ASSERT_EQ (owners.size(), 3u);
    for (const auto& owner : owners)
        EXPECT_EQ (owner, std::optional<uid_t> (::geteuid()));
}

TEST (SocketPeers, AUnixPeerIsFoundAndAGoneOrMissingOneIsNot)
{
    int pair[2];
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Descriptor first (pair[0]), second (pair[1]);
    EXPECT_EQ (findPeerUser (first.fd), std::optional<uid_t> (::geteuid()));

    // A client that reset its connection before it was looked at has no entry any more.
    int port = 0;
    Descriptor listener (listenOnLoopback (AF_INET, port));
    ASSERT_GE (listener.fd, 0);
    {
        Descriptor client (connectTo (AF_INET, "127.0.0.1", port));
        ASSERT_GE (client.fd, 0);
        // Lingering switched on with a time of zero makes close send a reset instead of the usual
        // goodbye. The client's entry then vanishes at once rather than staying behind in a
        // waiting state.
        const linger immediately { 1, 0 };
        ::setsockopt (client.fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof (immediately));
    }
    // The reset connection was already queued on the listener, so it can still be accepted after
    // its client has gone.
    Descriptor accepted (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC));

    Descriptor unconnected (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // One call takes good and bad sockets together. The results must keep the order of the input,
    // and the three without a peer must not spoil the last.
    const auto owners = findPeerUsers ({ accepted.fd, unconnected.fd, -1, first.fd });
    ASSERT_EQ (owners.size(), 4u);
    EXPECT_FALSE (owners[0].has_value()) << "the reset peer";
    EXPECT_FALSE (owners[1].has_value()) << "a socket with no peer";
    EXPECT_FALSE (owners[2].has_value()) << "no socket";
    EXPECT_EQ (owners[3], std::optional<uid_t> (::geteuid()));
    EXPECT_FALSE (vardel::platform::isPeerThisUser (unconnected.fd));
}

TEST (SocketPeers, AnotherUsersLoopbackPeerIsFoundAsTheirs)
{
    // Only root may start a process as another user, so an ordinary run skips this test.
    if (::geteuid() != 0 || ::access ("/usr/bin/setpriv", X_OK) != 0 || ::access ("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3 to connect as nobody";

    int port = 0;
    Descriptor listener (listenOnLoopback (AF_INET, port));
    ASSERT_GE (listener.fd, 0);

    // nobody connects and waits for the connection to end.
    juce::ChildProcess client;
    // The client blocks in recv after connecting, which keeps its end of the connection open while
    // its owner is looked up.
    ASSERT_TRUE (client.start (juce::StringArray { "/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                                   "/usr/bin/python3", "-c",
                                                   "import socket, sys\n"
                                                   "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)\n"
                                                   "s.recv(1)\n",
                                                   juce::String (port) }));

    // Waiting with a limit of ten seconds keeps accept4 from blocking forever if the client fails
    // to start or connect.
    pollfd ready { listener.fd, POLLIN, 0 };
    ASSERT_EQ (::poll (&ready, 1, 10000), 1) << "nobody never connected";
    Descriptor accepted (::accept4 (listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE (accepted.fd, 0);

    EXPECT_EQ (findPeerUser (accepted.fd), std::optional<uid_t> (::getpwnam ("nobody")->pw_uid));
    EXPECT_FALSE (vardel::platform::isPeerThisUser (accepted.fd));

    ::close (std::exchange (accepted.fd, -1));
    // Closing the accepted socket ended the client's recv, so it exits by itself. Exchanging the
    // descriptor for -1 keeps its owner from closing the number a second time.
    client.waitForProcessToFinish (10000);
}
