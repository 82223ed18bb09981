/*
 * Checks where the service puts its data and configuration, and how it reads, judges and writes
 * the deployment file. Folder rules are tested through a fake environment lookup and port choice
 * through a predicate, so neither depends on the machine's variables or ports. The last test does
 * the real file work in a temporary folder, writing first and then reading the same file back.
 */
#include "ServiceTestSupport.h"

#include "service/Deployment.h"
#include "service/ServiceFolders.h"

#include <pwd.h>
#include <unistd.h>

namespace vardel::service::test
{
namespace
{
    EnvironmentLookup lookupOf (std::map<std::string, std::string> values)
    {
        // The map is captured by value because the returned lookup outlives this call. A name that
        // isn't in the map gives an empty string, so unset and empty look alike to the code under
        // test.
        return [values] (const std::string& name)
        {
            const auto found = values.find (name);
            return found != values.end() ? found->second : std::string();
        };
    }
}

TEST (ServiceFolders, FollowTheRootThenXdgThenHome)
{
    const std::string product = "Vardel/Vardel Studio";
    // The last case has no HOME at all, and the expected paths then come from the user's passwd
    // entry.
    const std::string passwdHome = ::getpwuid (::getuid())->pw_dir;

    struct Case
    {
        std::map<std::string, std::string> environment;
        std::string data, config;
    };
    // Each row removes the winner of the row before. The third shows that a relative XDG_DATA_HOME
    // is passed over: "relative" is ignored and /h/.local/share is used.
    const Case cases[] = {
        { { { "VARDEL_STUDIO_ROOT", "/r" }, { "XDG_DATA_HOME", "/x" }, { "HOME", "/h" } }, "/r/data/" + product + "/Service", "/r/config/" + product },
        { { { "XDG_DATA_HOME", "/x/d" }, { "XDG_CONFIG_HOME", "/x/c" }, { "HOME", "/h" } }, "/x/d/" + product + "/Service", "/x/c/" + product },
        { { { "XDG_DATA_HOME", "relative" }, { "HOME", "/h" } }, "/h/.local/share/" + product + "/Service", "/h/.config/" + product },
        { {}, passwdHome + "/.local/share/" + product + "/Service", passwdHome + "/.config/" + product },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (defaultDataFolder (lookupOf (c.environment)).string(), c.data);
        EXPECT_EQ (userConfigFolder (lookupOf (c.environment)).string(), c.config);
    }
}

TEST (DeploymentFile, KeepsItsOwnPortAndLeavesOtherServicesFiles)
{
    using Values = std::map<std::string, std::string>;
    // Returns true for a port that can be used, despite its name. With 47815 and 47816 refused,
    // the first free port is 47817.
    const auto busy = [] (int port) { return port != 47815 && port != 47816; };

    struct Case
    {
        const char* what;
        // No value means that there is no file, which is different from a file lacking some lines.
        std::optional<Values> existing;
        bool foreign;
        int port;
    };
    const Case cases[] = {
        { "no file: the first free port", std::nullopt, false, 47817 },
        { "this service's file", Values { { "origin", "http://127.0.0.1:50123" }, { "program", "/p" } }, false, 50123 },
        { "no program line", Values { { "origin", "http://127.0.0.1:50123" } }, true, 0 },
        { "a remote origin", Values { { "origin", "https://studio.example.com" }, { "program", "/p" } }, true, 0 },
        { "another loopback name", Values { { "origin", "http://localhost:50123" }, { "program", "/p" } }, true, 0 },
        { "a path after the port", Values { { "origin", "http://127.0.0.1:50123/api" }, { "program", "/p" } }, true, 0 },
        { "a port out of range", Values { { "origin", "http://127.0.0.1:70000" }, { "program", "/p" } }, true, 0 },
    };
    for (const auto& c : cases)
    {
        const auto choice = deployment::choose (c.existing, busy);
        EXPECT_EQ (choice.foreign, c.foreign) << c.what;
        EXPECT_EQ (choice.port, c.port) << c.what;
    }

    EXPECT_EQ (deployment::choose (std::nullopt, [] (int) { return false; }).port, 0) << "every port taken";
}

TEST (DeploymentFile, IsWrittenPrivatelyAndReadBack)
{
    TemporaryFolder folder;
    const auto file = folder.path / "config" / "deployment.conf";
    // The config folder doesn't exist yet, so writing must create it too, closed to other users.
    ASSERT_TRUE (deployment::writeFile (file, 47820, "/opt/Vardel Studio Service", "/srv/content"));
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (file.parent_path()), 0700u);
    EXPECT_EQ (readFile (file), "origin=http://127.0.0.1:47820\nprogram=/opt/Vardel Studio Service\ncontent=/srv/content\n");

    const auto values = deployment::readFile (file);
    ASSERT_TRUE (values);
    EXPECT_EQ (deployment::localPortOf (values->at ("origin")), 47820);
    EXPECT_EQ (values->at ("program"), "/opt/Vardel Studio Service");
    EXPECT_FALSE (deployment::readFile (folder.path / "missing.conf"));
    // Counts the folder's entries: one means that just deployment.conf is there.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (file.parent_path()), {}), 1) << "no temporary file left";
}
}
