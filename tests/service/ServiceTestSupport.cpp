/*
 * Provides what the service tests share: temporary folders, small file helpers, a generated
 * content tree, and two ways to run the service. RunningService runs it on a thread inside the
 * test program, while ChildProcess starts a real program and captures its output through pipes.
 * ServiceTest ties the first kind together: it writes the content, sets the options, starts the
 * service, and lets tests look into its database, log and opened links. Waiting is done by polling
 * with a time limit, so a service that hangs fails a test instead of blocking it.
 */
#include "ServiceTestSupport.h"

#include "service/Database.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vardel::service::test
{
TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the final name over the six X characters, so it needs a string that can be
    // changed.
    auto pattern = (std::filesystem::temp_directory_path() / "vardel-service-XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("mkdtemp failed");
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code remove_all doesn't report a failure by throwing, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// contents are flushed and the file closed before the function returns.
void writeFile (const std::filesystem::path& file, const std::string& contents)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << contents;
}

// A missing file reads as an empty string. DeployMode's TearDown and openedLinks rely on that.
std::string readFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the permission bits alone, such as 0600. A file that can't be examined gives 0, which
// matches none of the modes the tests expect.
unsigned modeOf (const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat (file.c_str(), &info) == 0 ? (unsigned) (info.st_mode & 0777) : 0u;
}

nlohmann::json parseJson (const std::string& text)
{
    // The last argument turns exceptions off: text that isn't JSON gives a discarded value, so the
    // test fails at its own comparison.
    return nlohmann::json::parse (text, nullptr, false);
}

//==============================================================================
std::string ContentFixture::archiveBytes (const std::string& slug)
{
    std::string bytes = "PK\x03\x04" + slug;
    // The filler depends on the position and the slug's length, so the same slug gives the same
    // bytes each time. The total of 300,000 bytes matches the "293 KB" in packages.json: 300,000 /
    // 1024 is about 293.
    for (int i = 0; bytes.size() < 300'000; ++i)
        bytes += (char) ((i * 31 + (int) slug.size()) & 0xff);
    return bytes;
}

// The word "master" or "preview" and the id are in the bytes, so a test can tell which file it was
// served. For id 101 the filler is 2000 times the letter e.
std::string ContentFixture::soundBytes (int id, bool master)
{
    return std::string ("RIFF....WAVE") + (master ? "master " : "preview ") + std::to_string (id) + std::string (2000, (char) id);
}

void ContentFixture::write (const std::filesystem::path& folder, int presetsPerPackage)
{
    // A package without an archive has an empty archive path and checksum; a missing thumbnail
    // likewise leaves an empty path. Of the three, Factory Content has neither file, and City has
    // no thumbnail.
    const auto entry = [] (const std::string& name, const std::string& slug, bool archive, bool thumbnail)
    {
        return nlohmann::json { { "name", name }, { "slug", slug }, { "desc", name + " sounds" }, { "version", "1.0.0" },
                                { "audio_quality", "24-bit / 48 kHz" }, { "released_at", "2026-11-02T09:00:00Z" },
                                { "tags", { "ambience" } }, { "categories", { "Ambience" } }, { "requirements", nlohmann::json::object() },
                                { "pkg_size", "293 KB" }, { "checksum", archive ? "0123456789abcdef0123456789abcdef" : "" },
                                { "archive", archive ? "packages/" + slug + ".zip" : "" },
                                { "thumbnail", thumbnail ? "packages/" + slug + ".png" : "" } };
    };

    writeFile (folder / "packages.json", nlohmann::json::array ({ entry ("Forest", "forest", true, true), entry ("City", "city", true, false),
                                                                  entry ("Factory Content", "factory", false, false) }).dump (1));
    for (const auto* slug : { "forest", "city" })
        writeFile (folder / "packages" / (std::string (slug) + ".zip"), archiveBytes (slug));
    writeFile (folder / "packages" / "forest.png", "\x89PNG forest thumbnail");

    for (const auto* slug : { "forest", "city", "factory" })
    {
        auto presets = nlohmann::json::array();
        for (int i = 0; i < presetsPerPackage; ++i)
            presets.push_back ({ { "name", std::string (slug) + " " + std::to_string (i) }, { "label", "L" }, { "subcategory", "" },
                                 { "engine", "granular" }, { "package", slug }, { "sampleUrl", "" }, { "description", "d" },
                                 { "thumbnailUrl", "" }, { "tags", { "calm" } } });

        // Each package has the shared category "ambience" and one of its own, such as
        // "forest-own", and both list the same presets. The shared category's description names
        // its package, which shows whose text is used when catalogues are combined.
        const auto own = std::string (slug) + "-own";
        const nlohmann::json catalogue {
            { "version", "2" },
            { "categories", { { { "ambience", { { "name", "Ambience" }, { "description", "from " + std::string (slug) }, { "thumbnailUrl", "" } } } },
                              { { own, { { "name", own }, { "description", "" }, { "thumbnailUrl", "" } } } } } },
            { "presets", { { "ambience", presets }, { own, presets } } } };
        writeFile (folder / "presets" / (std::string (slug) + ".json"), catalogue.dump (1));
    }

    const auto sound = [] (int id, const std::string& name, const std::vector<std::string>& categories, bool isNew, const std::vector<std::string>& tags)
    {
        return nlohmann::json { { "id", id }, { "name", name }, { "file_name", name + ".wav" }, { "duration", 2.0 },
                                { "categories", categories }, { "is_new", isNew }, { "tags", tags } };
    };
    // The three differ where filters look: 101 and 102 share the category Weather, while 101 and
    // 103 are marked new.
    writeFile (folder / "sounds.json", nlohmann::json::array ({ sound (101, "Rain Heavy", { "Rain", "Weather" }, true, { "storm" }),
                                                                sound (102, "Wind Gust", { "Wind", "Weather" }, false, { "air" }),
                                                                sound (103, "Door Slam", { "Foley" }, true, { "wood" }) }).dump (1));
    for (const auto id : { 101, 102, 103 })
    {
        writeFile (folder / "sounds" / "previews" / (std::to_string (id) + ".wav"), soundBytes (id, false));
        writeFile (folder / "sounds" / "masters" / (std::to_string (id) + ".wav"), soundBytes (id, true));
    }
}

//==============================================================================
RunningService::RunningService (ServiceOptions options)
    : service (std::move (options))
{
    // Binding comes before the thread starts, so the port is known to client() below, and a
    // failure throws while there is no thread to join.
    if (service.bind (0) <= 0)
        throw std::runtime_error ("the service could not bind");
    thread = std::thread ([this] { service.run(); });

    // Served once the listening loop answers.
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        if (auto reply = client().Get ("/service/health"); reply && reply->status == 200)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

RunningService::~RunningService()
{
    // Stopping must come first: it makes run() return, and join would otherwise wait forever. The
    // join can't be left out, as destroying a running std::thread ends the program.
    service.stop();
    thread.join();
}

httplib::Client RunningService::client() const
{
    httplib::Client client ("127.0.0.1", service.getPort());
    client.set_connection_timeout (5);
    client.set_read_timeout (30);
    return client;
}

//==============================================================================
ChildProcess::ChildProcess (const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    int outPipe[2], errorPipe[2];
    // O_CLOEXEC keeps the pipes out of other child processes. The copies made on descriptors 1 and
    // 2 below don't carry the flag, so they stay open in the started program.
    if (::pipe2 (outPipe, O_CLOEXEC) != 0 || ::pipe2 (errorPipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, errorPipe[1], 2);

    // Starts from the test's own environment, leaving out the names given by the caller. These are
    // added afterwards unless empty, so { "HOME", "" } starts the child without HOME.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        if (environment.count (text.substr (0, text.find ('='))) == 0)
            variables.push_back (text);
    }
    for (const auto& [name, value] : environment)
        if (! value.empty())
            variables.push_back (name + "=" + value);

    // argv and envp hold pointers into the strings of arguments and variables. They are filled
    // once variables is complete, because adding to it later could move the strings and leave the
    // pointers dangling.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);
    for (const auto& variable : variables)
        envp.push_back (const_cast<char*> (variable.c_str()));
    envp.push_back (nullptr);

    // posix_spawn doesn't search PATH, so the first argument must be a path to the program. It
    // returns the error number directly, 0 for success.
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (outPipe[1]);
    ::close (errorPipe[1]);
    out = outPipe[0];
    error = errorPipe[0];

    if (spawned != 0)
        throw std::runtime_error ("cannot start " + arguments.front());
}

ChildProcess::~ChildProcess()
{
    // A test that fails early may leave its child running. It is killed here, and the second wait
    // collects it so that no zombie remains.
    if (wait (0) == -1)
    {
        ::kill (pid, SIGKILL);
        wait (5000);
    }
    ::close (out);
    ::close (error);
}

// Returns the exit status, or -1 if the process still runs at the time limit; 0 ms checks once.
// The result is stored, since an ended process can be collected just once, and later calls return
// it at once. An end by signal gives 128 plus its number, so SIGKILL, 9, gives 137.
int ChildProcess::wait (int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (status == -1)
    {
        int raw = 0;
        if (::waitpid (pid, &raw, WNOHANG) == pid)
            status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        else if (std::chrono::steady_clock::now() >= end)
            break;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return status;
}

// Returns the next line of standard output without its newline, or an empty string if the time
// runs out or the output ends first. Bytes read beyond the newline stay in pending for the next
// call: after "a\nb" the result is "a" and "b" is kept.
std::string ChildProcess::readLine (int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (pending.find ('\n') == std::string::npos)
    {
        // Worked out anew each round, so the limit covers the whole line and not each piece of it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
        pollfd watched { out, POLLIN, 0 };
        if (left <= 0 || ::poll (&watched, 1, (int) left) <= 0)
            return {};

        char block[512];
        const auto count = ::read (out, block, sizeof (block));
        if (count <= 0)
            return {};
        pending.append (block, (std::size_t) count);
    }

    const auto line = pending.substr (0, pending.find ('\n'));
    pending.erase (0, line.size() + 1);
    return line;
}

// Takes what has already arrived on standard error and doesn't wait for more. Text returned once
// is gone from the pipe, so a second call gives just what came since.
std::string ChildProcess::readError()
{
    std::string text;
    char block[512];
    pollfd watched { error, POLLIN, 0 };
    while (::poll (&watched, 1, 0) > 0)
    {
        const auto count = ::read (error, block, sizeof (block));
        // At the end of the output poll still reports the pipe as ready and read gives 0; without
        // this check the loop would never end.
        if (count <= 0)
            break;
        text.append (block, (std::size_t) count);
    }
    return text;
}

void ChildProcess::signal (int number) const
{
    ::kill (pid, number);
}

//==============================================================================
void ServiceTest::SetUp()
{
    content = folder.path / "content";
    data = folder.path / "data";
    openedFile = folder.path / "opened.txt";
    ContentFixture::write (content);

    const auto recorder = folder.path / "record-link";
    // A small script stands in for the program that opens links. It appends its first argument as
    // a line to opened.txt, where openedLinks finds it.
    writeFile (recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedFile.string() + "'\n");
    // The service has to run the script, and a newly written file isn't executable.
    std::filesystem::permissions (recorder, std::filesystem::perms::owner_all);

    ServiceOptions options;
    options.contentFolder = content;
    options.dataFolder = data;
    options.linkOpener = recorder.string();
    options.clock = clock.clock();
    service = std::make_unique<RunningService> (options);
}

void ServiceTest::TearDown()
{
    // Ends the service while its folder still exists; the folder is removed later, with the
    // fixture.
    service.reset();
}

nlohmann::json ServiceTest::signIn (const std::string& email, const std::string& password)
{
    const auto reply = client().Post ("/api/v1/token/", httplib::Params { { "username", email }, { "password", password } });
    // EXPECT_TRUE because ASSERT_TRUE can't be used in a function that returns a value. With no
    // answer the result is a null JSON value.
    EXPECT_TRUE (reply && reply->status == 200) << (reply ? reply->body : "no answer");
    return reply ? parseJson (reply->body) : nlohmann::json();
}

// Returns the links opened since the test began, oldest first, as soon as there are at least as
// many as expected. After about two seconds it returns those it has, so a missing link shows up in
// the caller's comparison. With 0 expected it reads once and doesn't wait.
std::vector<std::string> ServiceTest::openedLinks (std::size_t expected) const
{
    // The opener runs as a process of its own: give it a moment to write.
    std::vector<std::string> links;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        std::istringstream lines (readFile (openedFile));
        // The whole file is read again on each try, so links from the last try must go or they
        // would be counted twice.
        links.clear();
        for (std::string line; std::getline (lines, line);)
            links.push_back (line);
        if (links.size() >= expected)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return links;
}

std::string ServiceTest::logText() const
{
    return readFile (data / "service.log");
}

// Gives the first column of the first row as text, so a count comes back as "0" and not 0; no row
// gives an empty string. It uses the running service's own Database object, not a second
// connection to the file.
std::string ServiceTest::queryText (const std::string& sql)
{
    auto& database = service->get().getDatabase();
    return database.read ([&]
    {
        auto row = database.prepare (sql);
        return row.step() ? row.text (0) : std::string();
    });
}
}
