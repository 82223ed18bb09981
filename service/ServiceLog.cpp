#include "service/ServiceLog.h"

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::service
{
ServiceLog::ServiceLog (const std::filesystem::path& file)
{
    if (! file.empty())
    {
        descriptor = ::open (file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::fchmod (descriptor, 0600);
    }
}

ServiceLog::~ServiceLog()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

void ServiceLog::write (const std::string& line)
{
    if (descriptor < 0)
        return;

    const auto now = std::time (nullptr);
    std::tm parts {};
    gmtime_r (&now, &parts);
    char stamp[32];
    std::strftime (stamp, sizeof (stamp), "%Y-%m-%dT%H:%M:%SZ ", &parts);

    // Line breaks inside a line would forge further lines.
    std::string text = stamp;
    for (const auto c : line)
        text += (c == '\n' || c == '\r') ? ' ' : c;
    text += '\n';

    const std::lock_guard<std::mutex> guard (lock);
    [[maybe_unused]] const auto written = ::write (descriptor, text.data(), text.size());
}
}
