#include "service/Deployment.h"

#include "service/ServiceFolders.h"

#include <httplib.h>

#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vardel::service::deployment
{
std::optional<std::map<std::string, std::string>> readFile (const std::filesystem::path& file)
{
    const auto text = readWholeFile (file);
    if (! text)
        return std::nullopt;

    std::map<std::string, std::string> values;
    std::istringstream lines (*text);
    for (std::string line; std::getline (lines, line);)
        if (const auto equals = line.find ('='); equals != std::string::npos && line.front() != '#')
            values.emplace (line.substr (0, equals), line.substr (equals + 1));

    return values;
}

int localPortOf (const std::string& origin)
{
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (origin.compare (0, prefix.size(), prefix) != 0)
        return 0;

    const auto digits = origin.substr (prefix.size());
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of ("0123456789") != std::string::npos)
        return 0;

    const auto port = std::stoi (digits);
    return port > 0 && port < 65536 ? port : 0;
}

Choice choose (const std::optional<std::map<std::string, std::string>>& existing, const std::function<bool (int)>& isFree)
{
    if (existing)
    {
        const auto origin = existing->find ("origin");
        const auto port = origin != existing->end() ? localPortOf (origin->second) : 0;

        if (existing->count ("program") == 0 || port == 0)
            return { true, 0 };

        return { false, port };
    }

    for (int port = firstPort; port <= lastPort; ++port)
        if (isFree (port))
            return { false, port };

    return { false, 0 };
}

bool writeFile (const std::filesystem::path& file, int port, const std::filesystem::path& program, const std::filesystem::path& content)
{
    if (! makePrivateFolder (file.parent_path()))
        return false;

    return writePrivateFile (file, "origin=http://127.0.0.1:" + std::to_string (port) + "\n"
                                   "program=" + program.string() + "\n"
                                   "content=" + content.string() + "\n");
}

bool isPortFree (int port)
{
    const auto socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;

    int yes = 1;
    ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool free = ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (socket);
    return free;
}

bool serviceAnswers (int port)
{
    httplib::Client client ("127.0.0.1", port);
    client.set_connection_timeout (1);
    client.set_read_timeout (2);
    const auto reply = client.Get ("/service/health");
    return reply && reply->status == 200 && reply->body.find ("Vardel Studio Service") != std::string::npos;
}
}
