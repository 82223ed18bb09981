// Vardel Studio Service: the product's web service on this machine.
//
//   Vardel Studio Service --content DIR --port N [--data DIR] [--idle-minutes M] [--link-opener PROGRAM]
//   Vardel Studio Service --deploy --content DIR [--port N] [--data DIR] [--idle-minutes M] [--link-opener PROGRAM]

#include "service/Deployment.h"
#include "service/InstanceLock.h"
#include "service/Service.h"
#include "service/ServiceFolders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace vardel::service;

    constexpr const char* usage =
        "usage: Vardel Studio Service --content DIR --port N [--data DIR] [--idle-minutes M] [--link-opener PROGRAM]\n"
        "       Vardel Studio Service --deploy --content DIR [--port N] [--data DIR] [--idle-minutes M] [--link-opener PROGRAM]\n";

    struct Arguments
    {
        bool deploy = false;
        // Keys keep their dashes, so lookups ask for "--port". An option given an empty value
        // still counts as present.
        std::map<std::string, std::string> values;

        bool has (const std::string& name) const { return values.count (name) != 0; }
        std::string get (const std::string& name, const std::string& fallback = {}) const
        {
            const auto found = values.find (name);
            return found != values.end() ? found->second : fallback;
        }
    };

    std::optional<Arguments> parseArguments (int argc, char* argv[])
    {
        static const char* const withValue[] = { "--content", "--port", "--data", "--idle-minutes", "--link-opener" };
        Arguments arguments;

        for (int i = 1; i < argc; ++i)
        {
            const std::string name = argv[i];
            if (name == "--deploy")
            {
                arguments.deploy = true;
                continue;
            }

            // An unknown name, or a known one with nothing after it, rejects the whole command
            // line.
            if (std::find (std::begin (withValue), std::end (withValue), name) == std::end (withValue) || i + 1 >= argc)
                return std::nullopt;
            // The next argument is taken whatever it looks like, so "--content --deploy" names a
            // folder "--deploy" and leaves the flag unset. A repeated option keeps its last value.
            arguments.values[name] = argv[++i];
        }

        return arguments;
    }

    std::optional<int> portOf (const std::string& text)
    {
        // The five-digit cap keeps std::stoi from throwing on a number too large for int. "65536"
        // passes this test and is refused by the range check below; "0" is accepted.
        if (text.empty() || text.size() > 5 || text.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;
        const auto port = std::stoi (text);
        return port < 65536 ? std::optional (port) : std::nullopt;
    }

    std::filesystem::path dataFolderOf (const Arguments& arguments)
    {
        return arguments.has ("--data") ? std::filesystem::absolute (arguments.get ("--data"))
                                        : defaultDataFolder (processEnvironment());
    }

    //==============================================================================
    int serve (const Arguments& arguments)
    {
        const auto port = portOf (arguments.get ("--port"));
        const auto idleText = arguments.get ("--idle-minutes", "30");
        char* idleEnd = nullptr;
        const auto idleMinutes = std::strtod (idleText.c_str(), &idleEnd);

        // An absent --port reads as empty text, which portOf refuses. "30m" fails because strtod
        // stops at the m, and the negated comparison also refuses NaN, which a test for <= 0 would
        // let through.
        if (! port || ! arguments.has ("--content") || idleEnd == idleText.c_str() || *idleEnd != 0 || ! (idleMinutes > 0.0))
        {
            std::cerr << usage;
            return 2;
        }

        const auto dataFolder = dataFolderOf (arguments);
        if (! makePrivateFolder (dataFolder))
        {
            std::cerr << "Vardel Studio Service cannot make its data folder " << dataFolder << "\n";
            return 1;
        }

        // The lock file lies in the data folder, so the folder must exist first. The lock is taken
        // before the Service is made on that folder and stays in scope until serve returns.
        const auto lock = InstanceLock::tryTake (dataFolder / "service.lock");
        if (lock == nullptr)
        {
            std::cerr << "Vardel Studio Service is already running\n";
            return 0;
        }

        // Taken by the watcher alone, before any other thread exists.
        sigset_t stopSignals;
        sigemptyset (&stopSignals);
        sigaddset (&stopSignals, SIGTERM);
        sigaddset (&stopSignals, SIGINT);
        // Threads inherit this mask from the thread that starts them. If one had SIGTERM
        // unblocked, the signal could end the process there by its default action, skipping the
        // clean-up below; sigtimedwait also needs the signals blocked to collect them.
        pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

        ServiceOptions options;
        options.contentFolder = std::filesystem::absolute (arguments.get ("--content"));
        options.dataFolder = dataFolder;
        options.linkOpener = arguments.get ("--link-opener", "xdg-open");

        std::unique_ptr<Service> service;
        try
        {
            service = std::make_unique<Service> (options);
        }
        catch (const std::exception& e)
        {
            std::cerr << "Vardel Studio Service cannot start: " << e.what() << "\n";
            return 1;
        }

        // Binding comes before the pid file and the watcher, so a failure here leaves neither
        // behind.
        if (service->bind (*port) < 0)
        {
            std::cerr << "Vardel Studio Service cannot listen on 127.0.0.1:" << *port << "\n";
            return 1;
        }

        const auto pidFile = dataFolder / "service.pid";
        writePrivateFile (pidFile, std::to_string (::getpid()) + "\n");
        std::cout << service->getOrigin() << std::endl;

        std::atomic<bool> finished { false };
        std::thread watcher ([&]
        {
            const auto idleLimit = (std::int64_t) (idleMinutes * 60.0);
            const timespec second { 1, 0 };
            while (! finished)
            {
                // Waits up to one second for a signal, then looks at the idle time, so both the
                // idle limit and the finished flag are noticed about a second late at most. With
                // 1.5 idle minutes the limit is 90 seconds.
                if (sigtimedwait (&stopSignals, nullptr, &second) > 0 || service->getIdleSeconds() >= idleLimit)
                {
                    service->stop();
                    return;
                }
            }
        });

        service->run();
        // The watcher calls into the service, so it must be told to end and joined before the
        // service is destroyed. Destroying a thread that is still joinable would also terminate
        // the process.
        finished = true;
        watcher.join();
        service.reset();
        // Removed while the lock is still in scope, so that a following instance's pid file is not
        // the one deleted.
        std::filesystem::remove (pidFile);
        return 0;
    }

    //==============================================================================
    /** The service as a process of its own: no controlling terminal, stdio on /dev/null. */
    bool startDetached (const std::vector<std::string>& command)
    {
        // Forks twice: the first child starts a new session, forks again and exits. The grandchild
        // leads no session, so it cannot gain a controlling terminal by opening one, and it is not
        // this process's child to reap.
        const auto child = ::fork();
        if (child < 0)
            return false;

        if (child == 0)
        {
            ::setsid();
            if (::fork() != 0)
                ::_exit (0);

            // Without this the service would hold the caller's output pipes open, and a program
            // reading deploy's output to its end would wait as long as the service runs.
            if (const auto nothing = ::open ("/dev/null", O_RDWR); nothing >= 0)
                for (int stream = 0; stream < 3; ++stream)
                    ::dup2 (nothing, stream);

            std::vector<char*> argv;
            for (const auto& part : command)
                argv.push_back (const_cast<char*> (part.c_str()));
            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        int status = 0;
        // Reaps the first child, trying again when a signal interrupts the wait. A true result
        // says nothing about the execv in the grandchild; deploy learns whether the service came
        // up by polling its port.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // Settles on a port, records it in the configuration file, then starts a service unless one
    // already answers there. Returns 0 also when the file belongs to another service, 1 on failure
    // and 2 for bad arguments.
    int deploy (const Arguments& arguments)
    {
        const auto contentText = arguments.get ("--content");
        const auto requestedPort = arguments.has ("--port") ? portOf (arguments.get ("--port")) : std::optional<int>();
        // Port 0 passes portOf but is refused here, because further down a choice of 0 means that
        // no port was found.
        if (contentText.empty() || (arguments.has ("--port") && (! requestedPort || *requestedPort == 0)))
        {
            std::cerr << usage;
            return 2;
        }

        const auto content = std::filesystem::absolute (contentText).lexically_normal();
        if (! std::filesystem::is_directory (content))
        {
            std::cerr << "Vardel Studio Service: no content folder at " << content << "\n";
            return 1;
        }

        const auto file = userConfigFolder (processEnvironment()) / deployment::fileName;
        const auto existing = deployment::readFile (file);
        auto choice = deployment::choose (existing, deployment::isPortFree);

        if (choice.foreign)
        {
            std::cout << file.string() << " names another service; it is left as it is.\n";
            return 0;
        }

        // Comes after the foreign check, so a requested port never overrides another service's
        // file. It replaces the chosen port without a test that it is free.
        if (requestedPort)
            choice.port = *requestedPort;

        if (choice.port == 0)
        {
            std::cerr << "Vardel Studio Service: no free port in " << deployment::firstPort << "-" << deployment::lastPort << "\n";
            return 1;
        }

        std::error_code error;
        // The link gives the running program's full path however it was called, which execv needs
        // because it does not search PATH.
        const auto program = std::filesystem::read_symlink ("/proc/self/exe", error);
        if (error || ! deployment::writeFile (file, choice.port, program, content))
        {
            std::cerr << "Vardel Studio Service cannot write " << file << "\n";
            return 1;
        }

        if (deployment::serviceAnswers (choice.port))
            return 0;

        std::vector<std::string> command { program.string(), "--content", content.string(), "--port", std::to_string (choice.port) };
        // Only options that were given are passed on, so serve applies its own defaults to the
        // rest. The data folder goes as an absolute path.
        for (const auto* option : { "--data", "--idle-minutes", "--link-opener" })
            if (arguments.has (option))
                command.insert (command.end(), { option, option == std::string ("--data") ? dataFolderOf (arguments).string() : arguments.get (option) });

        if (! startDetached (command))
        {
            std::cerr << "Vardel Studio Service could not be started\n";
            return 1;
        }

        // A hundred tries with pauses of 100 ms allow about ten seconds, plus the time the probes
        // themselves take.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (deployment::serviceAnswers (choice.port))
                return 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        std::cerr << "Vardel Studio Service did not answer on port " << choice.port << "\n";
        return 1;
    }
}

int main (int argc, char* argv[])
{
    const auto arguments = parseArguments (argc, argv);
    if (! arguments)
    {
        std::cerr << usage;
        return 2;
    }

    return arguments->deploy ? deploy (*arguments) : serve (*arguments);
}
