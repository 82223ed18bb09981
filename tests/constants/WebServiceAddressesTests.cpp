/*
 * Checks that the service addresses are built from configurable origins and fixed paths. A lookup
 * function stands in for the environment and feeds one origin to a DeploymentConfiguration, from
 * which the catalogue is constructed. The first test expands placeholders with the origins of that
 * same configuration, so it proves how the parts are put together and not what the origins are.
 * Literal addresses at the end of both tests pin actual results, and the second test also looks
 * for doubled slashes.
 */
#include "constants/WebServiceAddresses.h"

#include <gtest/gtest.h>

using vardel::constants::DeploymentConfiguration;
using vardel::constants::WebServiceAddresses;

namespace
{
    using Member = const juce::String WebServiceAddresses::*;

    // Every address with "{web}", "{media}", "{updates}" and "{site}" standing for the origins.
    struct Address { Member member; const char* value; };

    // Also used are {relay}, {collector}, {ip} and {ipFallback}. Rows without a placeholder must
    // come out the same for whatever origin is configured. A base may end with a slash, as
    // {media}/media/ does, or without one, as {web} does, and that decides whether the part joined
    // to it starts with a slash.
    const Address addresses[] = {
        { &WebServiceAddresses::webServiceBaseUrl, "{web}" },
        { &WebServiceAddresses::mediaBaseUrl, "{media}/media/" },
        { &WebServiceAddresses::updateFilesBaseUrl, "{updates}/Version+Files/" },
        { &WebServiceAddresses::apiV1Path, "/api/v1" },
        { &WebServiceAddresses::apiV2Path, "/api/v2" },
        { &WebServiceAddresses::apiV1BaseUrl, "{web}/api/v1" },
        { &WebServiceAddresses::apiV2BaseUrl, "{web}/api/v2" },
        { &WebServiceAddresses::oauthTokenUrl, "{web}/o/token/" },
        { &WebServiceAddresses::oauthAuthorizeUrl, "{web}/o/authorize/" },
        { &WebServiceAddresses::tokenPath, "/token/" },
        { &WebServiceAddresses::tokenRefreshPath, "/token/refresh/" },
        { &WebServiceAddresses::userPath, "/user/" },
        { &WebServiceAddresses::packagesPath, "/packages/" },
        { &WebServiceAddresses::presetsPath, "/presets/" },
        { &WebServiceAddresses::activeNotificationsPath, "/notifications/active/" },
        { &WebServiceAddresses::keyDeliveryPath, "/key-delivery/" },
        { &WebServiceAddresses::sfxLoadMorePath, "/sfx/api/load-more/" },
        { &WebServiceAddresses::sfxStreamPath, "/sfx/api/stream/" },
        { &WebServiceAddresses::sfxPreviewPath, "/sfx/api/preview/" },
        { &WebServiceAddresses::oauthClientId, "Wm3xQe7RtB5nLc2VhY8pKd4ZsG6jFa0UoN1iXb9T" },
        { &WebServiceAddresses::oauthRedirectUri, "vardel-studio://auth" },
        { &WebServiceAddresses::oauthCodeParameter, "code" },
        { &WebServiceAddresses::magicLinkUri, "vardel-studio://login" },
        { &WebServiceAddresses::versionHeader, "VS-VERSION: 3.2.1" },
        { &WebServiceAddresses::multipartContentTypeHeader, "Content-Type: multipart/form-data" },
        { &WebServiceAddresses::signUpUrl, "{web}/accounts/signup/?utm_source=vardel_studio_app&utm_medium=login&next=/welcome/" },
        { &WebServiceAddresses::passwordResetUrl, "{web}/accounts/password/reset/" },
        { &WebServiceAddresses::privacyPolicyUrl, "{site}/privacy-policy/" },
        { &WebServiceAddresses::termsUrl, "{site}/terms-and-conditions/" },
        { &WebServiceAddresses::learnPageUrl, "{site}/learn/" },
        { &WebServiceAddresses::versionNumberFileUrl, "{updates}/Version+Files/VS_Version_Number.txt" },
        { &WebServiceAddresses::versionDescriptionFileUrl, "{updates}/Version+Files/VS_Version_Description.txt" },
        { &WebServiceAddresses::windowsInstallerUrl, "{updates}/Version+Files/VS_LatestVersion_WIN.exe" },
        { &WebServiceAddresses::analyticsImportUrl, "{relay}/tr7vpz2hm5xsca/import" },
        { &WebServiceAddresses::analyticsProfileUrl, "{collector}/engage" },
        { &WebServiceAddresses::ipEchoUrl, "{ip}/" },
        { &WebServiceAddresses::ipEchoFallbackUrl, "{ipFallback}/" },
        { &WebServiceAddresses::devPageOrigin, "http://localhost:5173" },
        { &WebServiceAddresses::devPageOriginWithSlash, "http://localhost:5173/" },
    };

    // Turns a table value into the expected address, so {web}/api/v1 becomes the web origin
    // followed by /api/v1. A value without placeholders passes through unchanged.
    juce::String expand (const char* value, const DeploymentConfiguration& deployment)
    {
        // The order of the replacements does not matter: the closing brace keeps {ip} from
        // matching inside {ipFallback}.
        return juce::String (value).replace ("{web}", deployment.webServiceOrigin)
                                   .replace ("{media}", deployment.mediaOrigin)
                                   .replace ("{updates}", deployment.updateFilesOrigin)
                                   .replace ("{site}", deployment.siteOrigin)
                                   .replace ("{relay}", deployment.analyticsRelayOrigin)
                                   .replace ("{collector}", deployment.analyticsCollectorOrigin)
                                   .replace ("{ipFallback}", deployment.ipEchoFallbackOrigin)
                                   .replace ("{ip}", deployment.ipEchoOrigin);
    }

    // Sets one origin for all services at once and leaves the separate variables unset.
    DeploymentConfiguration configurationWithOrigins (const juce::String& origin)
    {
        // The origin is captured by value, so the lookup stays valid even if it is called after
        // this function has returned.
        return DeploymentConfiguration ([origin] (const juce::String& name)
        {
            // Other names get an empty string, which here means that nothing is set. An empty
            // origin makes this one look unset as well.
            return name == DeploymentConfiguration::allOriginsVariable ? origin : juce::String();
        });
    }
}

TEST (WebServiceAddresses, EveryAddressFromItsOrigin)
{
    // The three cases are nothing configured, an origin with a trailing slash, and an origin with
    // a path of its own.
    for (const auto* origin : { "", "http://127.0.0.1:8765/", "https://staging.example.test/root" })
    {
        // Both the catalogue and the expected values use this one object, so the origins are
        // already in the form the configuration gives them.
        const auto deployment = configurationWithOrigins (origin);
        const WebServiceAddresses catalogue (deployment);

        for (const auto& address : addresses)
            EXPECT_EQ (catalogue.*(address.member), expand (address.value, deployment)) << address.value << " with " << origin;
    }

    // The loop alone would still pass if a built-in origin changed, because both sides would
    // change together. This literal pins the web origin used when nothing is configured.
    EXPECT_EQ (WebServiceAddresses (configurationWithOrigins ("")).apiV1BaseUrl, "https://studio.vardel.com/api/v1");
}

TEST (WebServiceAddresses, BaseAndPathJoinWithOneSlash)
{
    // Two trailing slashes are given on purpose; left in place, they would show up in the middle
    // of the joined addresses.
    const WebServiceAddresses catalogue (configurationWithOrigins ("http://127.0.0.1:8765//"));
    // The scheme is cut off first because its own "//" would otherwise be found. If there is no
    // scheme the result is empty and the slash check passes, so the check on the start of the
    // address is needed beside it.
    const auto afterScheme = [] (const juce::String& url) { return url.fromFirstOccurrenceOf ("://", false, false); };

    // The thumbnail path has no leading slash because the media base already ends with one; the
    // API and stream paths bring their own.
    for (const auto& url : { catalogue.apiV1BaseUrl + catalogue.tokenPath, catalogue.apiV2BaseUrl + catalogue.userPath,
                             catalogue.webServiceBaseUrl + catalogue.sfxStreamPath, catalogue.mediaBaseUrl + "browser_thumbnails/a.png",
                             catalogue.versionNumberFileUrl, catalogue.oauthTokenUrl, catalogue.learnPageUrl })
    {
        EXPECT_FALSE (afterScheme (url).contains ("//")) << url;
        EXPECT_TRUE (url.startsWith ("http://127.0.0.1:8765/")) << url;
    }

    // Finding no double slash would not reveal a missing one, so one joined address is compared in
    // full.
    EXPECT_EQ (catalogue.apiV1BaseUrl + catalogue.tokenPath, "http://127.0.0.1:8765/api/v1/token/");
}
