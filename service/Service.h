#pragma once

#include "service/Clock.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vardel::service
{
    class Database;

    struct ServiceOptions
    {
        std::filesystem::path contentFolder;
        /** Made (0700) when missing; holds the database, the secret and the log. */
        std::filesystem::path dataFolder;
        /** Delivers a sign-in link: started as "<linkOpener> <link>". */
        std::string linkOpener = "xdg-open";
        Clock clock = systemClock();
    };

    /** The local web service: every route of the product's web service, media, update files,
        analytics and error-report intake, IP echo and language-model origins, on one
        127.0.0.1 origin. */
    class Service
    {
    public:
        /** Opens the data folder and reads the content folder; throws std::runtime_error (with
            the reason) when either cannot be used. */
        explicit Service (ServiceOptions options);
        ~Service();

        /** Binds 127.0.0.1:<port> (0: any free port); the bound port, or -1. */
        int bind (int port);
        /** Serves until stop(); bind() first. */
        void run();
        void stop();

        int getPort() const noexcept;
        /** "http://127.0.0.1:<port>". */
        std::string getOrigin() const;
        /** Seconds since the last request began (since start before the first). */
        std::int64_t getIdleSeconds() const;

        Database& getDatabase();

        struct State;

    private:
        std::unique_ptr<State> state;
    };
}
