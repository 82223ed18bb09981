#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace vardel::service
{
    /** The service's log, a file only its owner can read. It holds request lines (method, path
        without the query, status) and the sign-in links it delivers; never a password, a token
        or a secret. */
    class ServiceLog
    {
    public:
        /** An empty path logs nothing. */
        explicit ServiceLog (const std::filesystem::path& file);
        ~ServiceLog();

        void write (const std::string& line);

    private:
        int descriptor = -1;
        std::mutex lock;
    };
}
