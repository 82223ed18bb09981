#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vardel::service
{
    /** The run command's set-up: the user's deployment file, which points the product at this
        service ("origin", "program", "content" lines of key=value). */
    namespace deployment
    {
        constexpr int firstPort = 47815, lastPort = 47834;
        constexpr const char* fileName = "deployment.conf";

        /** The key=value lines of the file; nothing when there is no file. */
        std::optional<std::map<std::string, std::string>> readFile (const std::filesystem::path& file);

        /** The port of "http://127.0.0.1:<port>", or 0 when the origin is anything else. */
        int localPortOf (const std::string& origin);

        struct Choice
        {
            /** The file names another service: it is left as it is. */
            bool foreign = false;
            int port = 0;   // 0: no free port
        };

        /** Keeps the port of an existing file of this service's, else takes the first free one
            of firstPort...lastPort. */
        Choice choose (const std::optional<std::map<std::string, std::string>>& existing, const std::function<bool (int)>& isPortFree);

        bool writeFile (const std::filesystem::path& file, int port, const std::filesystem::path& program,
                        const std::filesystem::path& content);

        /** Whether a port of 127.0.0.1 can be bound now. */
        bool isPortFree (int port);

        /** Whether this service answers on the port. */
        bool serviceAnswers (int port);
    }
}
