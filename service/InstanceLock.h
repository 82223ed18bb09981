#pragma once

#include <filesystem>
#include <memory>

namespace vardel::service
{
    /** An exclusive flock on a file: one service per user (per data folder). The lock goes
        with the process, however it ends. */
    class InstanceLock
    {
    public:
        /** The lock, or nothing when another process holds it (or the file cannot be opened). */
        static std::unique_ptr<InstanceLock> tryTake (const std::filesystem::path& file);
        ~InstanceLock();

    private:
        explicit InstanceLock (int descriptorToOwn) : descriptor (descriptorToOwn) {}
        int descriptor;
    };
}
