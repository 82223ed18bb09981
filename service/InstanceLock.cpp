#include "service/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vardel::service
{
std::unique_ptr<InstanceLock> InstanceLock::tryTake (const std::filesystem::path& file)
{
    const auto descriptor = ::open (file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;

    if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (descriptor);
        return nullptr;
    }

    return std::unique_ptr<InstanceLock> (new InstanceLock (descriptor));
}

InstanceLock::~InstanceLock()
{
    ::close (descriptor);
}
}
