/*
 * Fills a DeploymentConfiguration from a table that links each member to its variable, default and
 * kind. The constructor runs each entry through configuredValue, which takes the first usable
 * value from the entry's own variable, the shared origin variable (origins only) and the default.
 * fromEnvironment chooses the lookup: the plain environment, or one that puts a local service in
 * place of the shared origin. deploymentConfiguration does this once for the process and activates
 * the local service before any caller sees the result.
 */
#include "constants/DeploymentConfiguration.h"

#include <cstdlib>

// Build-time defaults of the deployment's origins; a build for another deployment defines these.
#ifndef VARDEL_WEB_SERVICE_ORIGIN_DEFAULT
 #define VARDEL_WEB_SERVICE_ORIGIN_DEFAULT "https://studio.vardel.com"
#endif
#ifndef VARDEL_MEDIA_ORIGIN_DEFAULT
 #define VARDEL_MEDIA_ORIGIN_DEFAULT "https://media.vardel.com"
#endif
#ifndef VARDEL_UPDATE_FILES_ORIGIN_DEFAULT
 #define VARDEL_UPDATE_FILES_ORIGIN_DEFAULT "https://downloads.vardel.com"
#endif
#ifndef VARDEL_SITE_ORIGIN_DEFAULT
 #define VARDEL_SITE_ORIGIN_DEFAULT "https://www.vardel.com"
#endif
#ifndef VARDEL_ANALYTICS_RELAY_ORIGIN_DEFAULT
 #define VARDEL_ANALYTICS_RELAY_ORIGIN_DEFAULT "https://hkdk.events"
#endif
#ifndef VARDEL_IP_ECHO_ORIGIN_DEFAULT
 #define VARDEL_IP_ECHO_ORIGIN_DEFAULT "https://api64.ipify.org"
#endif
#ifndef VARDEL_IP_ECHO_FALLBACK_ORIGIN_DEFAULT
 #define VARDEL_IP_ECHO_FALLBACK_ORIGIN_DEFAULT "https://icanhazip.com"
#endif
#ifndef VARDEL_LANGUAGE_MODEL_ORIGIN_DEFAULT
 #define VARDEL_LANGUAGE_MODEL_ORIGIN_DEFAULT "https://api.anthropic.com"
#endif
#ifndef VARDEL_ANALYTICS_COLLECTOR_ORIGIN_DEFAULT
 #define VARDEL_ANALYTICS_COLLECTOR_ORIGIN_DEFAULT "https://api-eu.mixpanel.com"
#endif

namespace vardel::constants
{
namespace
{
    // Selects the check a value must pass and whether the shared origin variable may supply it.
    enum class Kind { origin, identifier };

    // One row of the table. The pointer to member lets a single loop assign every field, so a new
    // setting needs a member in the struct and a row here.
    struct Entry
    {
        juce::String DeploymentConfiguration::* member;
        const char* variable;
        const char* defaultValue;
        Kind kind;
    };

    using Config = DeploymentConfiguration;

    // The rows consist of constant expressions, so the table is ready even when another
    // translation unit's static initialiser asks for the configuration first. A row that needed
    // run-time construction would lose that.
    const Entry entries[] = {
        { &Config::webServiceOrigin,         "VARDEL_WEB_SERVICE_ORIGIN",         VARDEL_WEB_SERVICE_ORIGIN_DEFAULT,         Kind::origin },
        { &Config::mediaOrigin,              "VARDEL_MEDIA_ORIGIN",               VARDEL_MEDIA_ORIGIN_DEFAULT,               Kind::origin },
        { &Config::updateFilesOrigin,        "VARDEL_UPDATE_FILES_ORIGIN",        VARDEL_UPDATE_FILES_ORIGIN_DEFAULT,        Kind::origin },
        { &Config::siteOrigin,               "VARDEL_SITE_ORIGIN",                VARDEL_SITE_ORIGIN_DEFAULT,                Kind::origin },
        { &Config::analyticsRelayOrigin,     "VARDEL_ANALYTICS_RELAY_ORIGIN",     VARDEL_ANALYTICS_RELAY_ORIGIN_DEFAULT,     Kind::origin },
        { &Config::analyticsCollectorOrigin, "VARDEL_ANALYTICS_COLLECTOR_ORIGIN", VARDEL_ANALYTICS_COLLECTOR_ORIGIN_DEFAULT, Kind::origin },
        { &Config::ipEchoOrigin,             "VARDEL_IP_ECHO_ORIGIN",             VARDEL_IP_ECHO_ORIGIN_DEFAULT,             Kind::origin },
        { &Config::ipEchoFallbackOrigin,     "VARDEL_IP_ECHO_FALLBACK_ORIGIN",    VARDEL_IP_ECHO_FALLBACK_ORIGIN_DEFAULT,    Kind::origin },
        { &Config::languageModelOrigin,      "VARDEL_LANGUAGE_MODEL_ORIGIN",      VARDEL_LANGUAGE_MODEL_ORIGIN_DEFAULT,      Kind::origin },
        { &Config::oauthClientId,            "VARDEL_OAUTH_CLIENT_ID",            "Wm3xQe7RtB5nLc2VhY8pKd4ZsG6jFa0UoN1iXb9T", Kind::identifier },
        // No built-in secret: a public (PKCE) client unless the deployment supplies one.
        { &Config::oauthClientSecret,        "VARDEL_OAUTH_CLIENT_SECRET",        "",                                        Kind::identifier },
        { &Config::analyticsRelaySourceId,   "VARDEL_ANALYTICS_RELAY_SOURCE_ID",  "tr7vpz2hm5xsca",                          Kind::identifier },
        { &Config::analyticsProjectAId,      "VARDEL_ANALYTICS_PROJECT_A_ID",     "8604273",                                 Kind::identifier },
        { &Config::analyticsProjectAToken,   "VARDEL_ANALYTICS_PROJECT_A_TOKEN",  "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8",        Kind::identifier },
        { &Config::analyticsProjectBId,      "VARDEL_ANALYTICS_PROJECT_B_ID",     "7921386",                                 Kind::identifier },
        { &Config::analyticsProjectBToken,   "VARDEL_ANALYTICS_PROJECT_B_TOKEN",  "b17f0c5e92d4a6f83e0b71c5d9a2e64f",        Kind::identifier },
        // Never built in: without it every user gets a random key of their own.
        { &Config::repoCacheKey,             "VARDEL_REPO_CACHE_KEY",             "",                                        Kind::identifier },
        { &Config::errorReportDsn,           "VARDEL_ERROR_REPORT_DSN",           "",                                        Kind::identifier },
        // Never built in: the release pipeline supplies it.
        { &Config::languageModelKeyDecryptionKey, "VARDEL_LANGUAGE_MODEL_KEY_DECRYPTION_KEY", "",                                  Kind::identifier },
    };

    // Values end up in URLs and header lines: spaces, control characters and anything
    // outside printable ASCII would let a variable add headers or change a request.
    bool isPlainText (const juce::String& text)
    {
        // One bad character rejects the whole text; nothing is stripped out. Empty text is refused
        // as well, which lets callers treat an empty result as no value.
        for (auto character : text)
            if (character <= ' ' || character > '~')
                return false;

        return text.isNotEmpty();
    }

    bool isLoopbackHost (const juce::String& authority)
    {
        const auto hostAndPort = authority.fromLastOccurrenceOf ("@", false, false);
        juce::String host;

        // An IPv6 address contains colons itself, so it is read from between its brackets:
        // "[::1]:8080" gives "::1". Cutting at the first colon would leave only "[".
        if (hostAndPort.startsWithChar ('['))
            host = hostAndPort.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        else
            host = hostAndPort.upToFirstOccurrenceOf (":", false, false);

        if (host.equalsIgnoreCase ("localhost") || host == "::1")
            return true;

        // Any address in 127.x.x.x counts, such as 127.9.8.7. The short form "127.1" has two parts
        // and is refused, as is "127.0.0.1.example.com" with six.
        const auto parts = juce::StringArray::fromTokens (host, ".", {});

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }

    juce::String usableOrigin (juce::String text)
    {
        text = text.trim();
        while (text.endsWithChar ('/'))
            text = text.dropLastCharacters (1);

        // The lower-case copy serves only to recognise the scheme; the returned text keeps its own
        // case.
        const auto lower = text.toLowerCase();
        // 8 and 7 are the lengths of the two prefixes, so the same number later marks where the
        // host begins; 0 means neither was found.
        const auto scheme = lower.startsWith ("https://") ? 8 : lower.startsWith ("http://") ? 7 : 0;

        // A "?" or "#" is refused because a path appended after it would land in the query or
        // fragment instead of the path.
        if (scheme == 0 || text.length() == scheme || ! isPlainText (text) || text.containsAnyOf ("?#"))
            return {};

        // Tokens travel in the clear over plain http: only to this machine.
        if (scheme == 7 && ! isLoopbackHost (text.substring (scheme).upToFirstOccurrenceOf ("/", false, false)))
            return {};

        return text;
    }

    // Surrounding blanks are removed, but a blank inside makes the whole identifier unusable.
    juce::String usableIdentifier (const juce::String& text)
    {
        const auto trimmed = text.trim();
        return isPlainText (trimmed) ? trimmed : juce::String();
    }

    juce::String usable (const juce::String& text, Kind kind)
    {
        return kind == Kind::origin ? usableOrigin (text) : usableIdentifier (text);
    }

    // The one place where a value is looked up. A settings.json override would be read here,
    // from the file itself: the catalogues are built before the settings store exists.
    juce::String configuredValue (const DeploymentConfiguration::Lookup& lookup, const Entry& entry)
    {
        if (auto own = usable (lookup (entry.variable), entry.kind); own.isNotEmpty())
            return own;

        if (entry.kind == Kind::origin)
            if (auto shared = usableOrigin (lookup (DeploymentConfiguration::allOriginsVariable)); shared.isNotEmpty())
                return shared;

        // Defaults are returned unchecked, so a build that defines its own origin must write it
        // without a trailing slash.
        return entry.defaultValue;
    }
}

DeploymentConfiguration::DeploymentConfiguration (const Lookup& lookup)
{
    // Sets the table's members only; localService keeps its default state until fromEnvironment
    // fills it in.
    for (const auto& entry : entries)
        this->*(entry.member) = configuredValue (lookup, entry);
}

DeploymentConfiguration DeploymentConfiguration::fromEnvironment (const juce::File& deploymentFile)
{
    const Lookup environment = [] (const juce::String& name)
    {
        // getenv returns null for an unset variable, and its buffer may change later, so the value
        // is copied into a String at once.
        const char* value = std::getenv (name.toRawUTF8());
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    };

    // A variable that names any service leaves the deployment file unread.
    bool namesAnOrigin = environment (allOriginsVariable).isNotEmpty();
    // Tests for presence, not usability: a malformed origin variable also keeps the deployment
    // file unread, and the defaults then apply.
    for (const auto& entry : entries)
        namesAnOrigin = namesAnOrigin || (entry.kind == Kind::origin && environment (entry.variable).isNotEmpty());

    const auto local = namesAnOrigin ? platform::LocalServiceDeployment() : platform::LocalServiceDeployment::read (deploymentFile);
    if (! local.isUsable())
        return DeploymentConfiguration (environment);

    // Capturing by reference is sound because the constructor uses the lookup only while it runs.
    // No origin variable is set on this path, so each origin falls through to the shared one
    // answered here.
    DeploymentConfiguration configuration ([&] (const juce::String& name)
    {
        if (name == allOriginsVariable)
            return local.origin;
        // The local service takes error reports, unless a DSN of the deployment's own is set.
        if (name == "VARDEL_ERROR_REPORT_DSN" && environment (name).isEmpty())
            return local.origin.replace ("http://", "http://local@") + "/1";
        return environment (name);
    });
    // Stored separately because the constructor sees only a lookup; deploymentConfiguration reads
    // it to decide on activation.
    configuration.localService = local;
    return configuration;
}

const DeploymentConfiguration& deploymentConfiguration()
{
    // Activation belongs to the static's initialiser, so it happens once, and concurrent first
    // callers wait until it is done.
    static const DeploymentConfiguration configuration = []
    {
        auto made = DeploymentConfiguration::fromEnvironment();
        if (made.localService.isUsable())
            platform::LocalService::activate (made.localService);
        return made;
    }();
    return configuration;
}
}
