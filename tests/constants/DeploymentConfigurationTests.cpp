/*
 * Tests how each deployment value is chosen: from its own variable, from the variable shared by
 * all origins, from a local deployment file or from a built-in default. Most tests hand in a map
 * through configurationFrom, so they leave the real environment alone. The tests of the deployment
 * file do change the process environment, and ScopedVariables puts it back afterwards.
 */
#include "constants/DeploymentConfiguration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sys/stat.h>

using vardel::constants::DeploymentConfiguration;

namespace
{
    using Member = juce::String DeploymentConfiguration::*;

    // One row per configuration member, with the variable that overrides it. The origin flag
    // decides which rows the shared variable and the deployment file may change; the others react
    // to their own variable alone.
    struct Value
    {
        Member member;
        const char* variable;
        const char* defaultValue;
        bool isOrigin;
    };

    const Value values[] = {
        { &DeploymentConfiguration::webServiceOrigin, "VARDEL_WEB_SERVICE_ORIGIN", "https://studio.vardel.com", true },
        { &DeploymentConfiguration::mediaOrigin, "VARDEL_MEDIA_ORIGIN", "https://media.vardel.com", true },
        { &DeploymentConfiguration::updateFilesOrigin, "VARDEL_UPDATE_FILES_ORIGIN", "https://downloads.vardel.com", true },
        { &DeploymentConfiguration::siteOrigin, "VARDEL_SITE_ORIGIN", "https://www.vardel.com", true },
        { &DeploymentConfiguration::analyticsRelayOrigin, "VARDEL_ANALYTICS_RELAY_ORIGIN", "https://hkdk.events", true },
        { &DeploymentConfiguration::analyticsCollectorOrigin, "VARDEL_ANALYTICS_COLLECTOR_ORIGIN", "https://api-eu.mixpanel.com", true },
        { &DeploymentConfiguration::ipEchoOrigin, "VARDEL_IP_ECHO_ORIGIN", "https://api64.ipify.org", true },
        { &DeploymentConfiguration::ipEchoFallbackOrigin, "VARDEL_IP_ECHO_FALLBACK_ORIGIN", "https://icanhazip.com", true },
        { &DeploymentConfiguration::languageModelOrigin, "VARDEL_LANGUAGE_MODEL_ORIGIN", "https://api.anthropic.com", true },
        { &DeploymentConfiguration::oauthClientId, "VARDEL_OAUTH_CLIENT_ID", "Wm3xQe7RtB5nLc2VhY8pKd4ZsG6jFa0UoN1iXb9T", false },
        { &DeploymentConfiguration::oauthClientSecret, "VARDEL_OAUTH_CLIENT_SECRET", "", false },
        { &DeploymentConfiguration::analyticsRelaySourceId, "VARDEL_ANALYTICS_RELAY_SOURCE_ID", "tr7vpz2hm5xsca", false },
        { &DeploymentConfiguration::analyticsProjectAId, "VARDEL_ANALYTICS_PROJECT_A_ID", "8604273", false },
        { &DeploymentConfiguration::analyticsProjectAToken, "VARDEL_ANALYTICS_PROJECT_A_TOKEN", "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8", false },
        { &DeploymentConfiguration::analyticsProjectBId, "VARDEL_ANALYTICS_PROJECT_B_ID", "7921386", false },
        { &DeploymentConfiguration::analyticsProjectBToken, "VARDEL_ANALYTICS_PROJECT_B_TOKEN", "b17f0c5e92d4a6f83e0b71c5d9a2e64f", false },
        { &DeploymentConfiguration::repoCacheKey, "VARDEL_REPO_CACHE_KEY", "", false },
        { &DeploymentConfiguration::errorReportDsn, "VARDEL_ERROR_REPORT_DSN", "", false },
        { &DeploymentConfiguration::languageModelKeyDecryptionKey, "VARDEL_LANGUAGE_MODEL_KEY_DECRYPTION_KEY", "", false },
    };

    // Builds a configuration whose variables are exactly those in the map. A name that isn't in it
    // yields an empty string, which the configuration treats as unset. The lambda captures the map
    // by value and so doesn't depend on the parameter's lifetime.
    DeploymentConfiguration configurationFrom (std::map<juce::String, juce::String> variables)
    {
        return DeploymentConfiguration ([variables] (const juce::String& name)
        {
            const auto found = variables.find (name);
            return found != variables.end() ? found->second : juce::String();
        });
    }
}

TEST (DeploymentConfiguration, DefaultsWithoutVariables)
{
    const auto configuration = configurationFrom ({});
    for (const auto& value : values)
        EXPECT_EQ (configuration.*(value.member), value.defaultValue) << value.variable;
}

TEST (DeploymentConfiguration, OneVariablePointsEveryOriginAtALocalServer)
{
    // The trailing slash is there to be trimmed: the expected origins end at port 8123, ready to
    // have a path appended.
    const auto configuration = configurationFrom ({ { DeploymentConfiguration::allOriginsVariable, "http://127.0.0.1:8123/" } });
    for (const auto& value : values)
        EXPECT_EQ (configuration.*(value.member), value.isOrigin ? "http://127.0.0.1:8123" : value.defaultValue) << value.variable;
}

// A value's own variable wins over the shared one, and surrounding blanks are trimmed from it. The
// inner loop then compares all the other members, which would reveal two members reading the same
// variable or one override spilling over into another value.
TEST (DeploymentConfiguration, OwnVariableReplacesOneValue)
{
    for (const auto& value : values)
    {
        // Port 9001 here and port 7000 in the shared variable differ on purpose, so the result
        // tells which of the two was used.
        const juce::String replacement = value.isOrigin ? "http://127.0.0.1:9001" : "replacement-42";
        const auto configuration = configurationFrom ({ { value.variable, "  " + replacement + " " },
                                                        { DeploymentConfiguration::allOriginsVariable, "http://127.0.0.1:7000" } });
        EXPECT_EQ (configuration.*(value.member), replacement) << value.variable;

        for (const auto& other : values)
        {
            if (other.member != value.member)
            {
                EXPECT_EQ (configuration.*(other.member), other.isOrigin ? "http://127.0.0.1:7000" : other.defaultValue)
                    << value.variable << " changed " << other.variable;
            }
        }
    }
}

TEST (DeploymentConfiguration, UnusableValuesAreIgnored)
{
    // An origin that is turned down falls back to the default instead of being repaired. Plain
    // http passes for loopback hosts: localhost in any case, addresses in 127.x.x.x with valid
    // parts, and the bracketed IPv6 form. A name that merely begins like one of these doesn't
    // count, while https may name other hosts. Accepted text keeps its letter case and path and
    // loses its trailing slashes.
    struct Case { const char* origin; const char* expected; };
    for (const auto& c : { Case { "http://127.0.0.1:8080///", "http://127.0.0.1:8080" },
                           Case { "HTTPS://Example.test/prefix", "HTTPS://Example.test/prefix" },
                           Case { "ftp://127.0.0.1", "https://studio.vardel.com" },
                           Case { "127.0.0.1:8080", "https://studio.vardel.com" },
                           Case { "http://", "https://studio.vardel.com" },
                           Case { "http://host/a b", "https://studio.vardel.com" },
                           Case { "http://studio.example.test", "https://studio.vardel.com" },
                           Case { "http://127.0.0.1.example.test", "https://studio.vardel.com" },
                           Case { "http://localhost.example.test:80", "https://studio.vardel.com" },
                           Case { "http://user@example.test", "https://studio.vardel.com" },
                           Case { "http://127.0.0.256", "https://studio.vardel.com" },
                           Case { "http://127.1.2.3:81/x", "http://127.1.2.3:81/x" },
                           Case { "http://LocalHost:5173", "http://LocalHost:5173" },
                           Case { "http://[::1]:8080", "http://[::1]:8080" },
                           Case { "https://studio.example.test", "https://studio.example.test" },
                           Case { "http://host/?x=1", "https://studio.vardel.com" },
                           Case { "http://host\r\nX-Injected: 1", "https://studio.vardel.com" },
                           Case { "", "https://studio.vardel.com" } })
        EXPECT_EQ (configurationFrom ({ { "VARDEL_WEB_SERVICE_ORIGIN", c.origin } }).webServiceOrigin, c.expected) << c.origin;

    // Values that aren't origins have rules too: an empty or blank one, or one with an inner
    // space, a line break or a non-ASCII letter, leaves the default in place.
    for (const char* token : { "", "   ", "abc def", "abc\r\nX-Injected: 1", "caf\xc3\xa9" })
        EXPECT_EQ (configurationFrom ({ { "VARDEL_ANALYTICS_PROJECT_A_TOKEN", juce::String::fromUTF8 (token) } }).analyticsProjectAToken,
                   "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8") << token;
}

TEST (DeploymentConfiguration, ProcessWideConfigurationComesFromTheEnvironment)
{
    const char* shared = std::getenv (DeploymentConfiguration::allOriginsVariable);
    // Without the shared variable there is nothing to compare with, and GTEST_SKIP leaves the test
    // at this point.
    if (shared == nullptr)
        GTEST_SKIP() << "run with " << DeploymentConfiguration::allOriginsVariable << " set (ctest sets it)";

    const auto& configuration = vardel::constants::deploymentConfiguration();
    for (const auto& value : values)
    {
        // An origin with its own variable set is passed over, because that variable takes
        // precedence over the shared one.
        if (value.isOrigin && std::getenv (value.variable) == nullptr)
        {
            EXPECT_EQ (configuration.*(value.member), juce::String (shared).trimCharactersAtEnd ("/")) << value.variable;
        }
    }
}

namespace
{
    /** Sets or clears variables for the lifetime of the object, then restores them. */
    struct ScopedVariables
    {
        // A null value means the variable is to be removed, which differs from setting it to an
        // empty string.
        explicit ScopedVariables (std::map<std::string, const char*> values)
        {
            for (const auto& [name, value] : values)
            {
                const char* old = std::getenv (name.c_str());
                // The old text is copied before the variable changes, since the pointer from
                // getenv may not survive setenv. An empty optional records that the variable
                // didn't exist.
                previous[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
                if (value != nullptr)
                    ::setenv (name.c_str(), value, 1);
                else
                    ::unsetenv (name.c_str());
            }
        }

        // The test is on the optional and not on its text, so a variable that was set but empty
        // comes back as empty, and one that was absent is removed again.
        ~ScopedVariables()
        {
            for (const auto& [name, value] : previous)
                if (value)
                    ::setenv (name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv (name.c_str());
        }

        std::map<std::string, std::optional<std::string>> previous;
    };

    // Lists every variable that could hide the deployment file's effect, each with null so that
    // ScopedVariables removes it. Callers may overwrite an entry to set that variable instead.
    std::map<std::string, const char*> noOriginVariables()
    {
        std::map<std::string, const char*> cleared { { DeploymentConfiguration::allOriginsVariable, nullptr }, { "VARDEL_ERROR_REPORT_DSN", nullptr } };
        for (const auto& value : values)
            if (value.isOrigin)
                cleared[value.variable] = nullptr;
        return cleared;
    }

    // createTempFile only picks an unused name, so the file has to be written before chmod can
    // limit it to its owner. The caller deletes it.
    juce::File localDeploymentFile()
    {
        const auto file = juce::File::createTempFile (".conf");
        file.replaceWithText ("origin=http://127.0.0.1:47815\nprogram=/bin/sh\ncontent=/tmp\n");
        ::chmod (file.getFullPathName().toRawUTF8(), 0600);
        return file;
    }
}

TEST (DeploymentConfiguration, TheLocalServiceOfTheDeploymentFileTakesEveryOriginAndTheErrorReports)
{
    // The object needs a name: an unnamed temporary would restore the variables at the end of this
    // statement, before the configuration is read.
    const ScopedVariables cleared (noOriginVariables());
    const auto file = localDeploymentFile();
    const auto configuration = DeploymentConfiguration::fromEnvironment (file);
    file.deleteFile();

    ASSERT_TRUE (configuration.localService.isUsable());
    for (const auto& value : values)
        if (value.isOrigin)
            EXPECT_EQ (configuration.*(value.member), "http://127.0.0.1:47815") << value.variable;
    // The report address is derived from the file's origin, with "local" put in as the user and
    // "/1" as the path.
    EXPECT_EQ (configuration.errorReportDsn, "http://local@127.0.0.1:47815/1");
    EXPECT_EQ (configuration.oauthClientId, "Wm3xQe7RtB5nLc2VhY8pKd4ZsG6jFa0UoN1iXb9T");
}

TEST (DeploymentConfiguration, AVariableNamingAnyServiceLeavesTheDeploymentFileUnread)
{
    // One variable that names a single service is enough to rule out the whole file, not just that
    // service's entry.
    for (const char* variable : { "VARDEL_SERVICE_ORIGIN", "VARDEL_LANGUAGE_MODEL_ORIGIN" })
    {
        auto variables = noOriginVariables();
        variables[variable] = "https://other.example.test";
        // Goes out of scope at the end of each pass, so the first variable is undone before the
        // second is tried.
        const ScopedVariables set (variables);
        const auto file = localDeploymentFile();
        const auto configuration = DeploymentConfiguration::fromEnvironment (file);
        file.deleteFile();

        EXPECT_FALSE (configuration.localService.isUsable()) << variable;
        EXPECT_NE (configuration.webServiceOrigin, "http://127.0.0.1:47815") << variable;
        EXPECT_TRUE (configuration.errorReportDsn.isEmpty()) << variable;
    }
}
