#pragma once

#include "constants/DeploymentConfiguration.h"

namespace vardel::constants
{
    /** Every address the program reaches and the fixed header lines of its API requests.

        A request URL is a base address immediately followed by a path: paths carry their own
        slashes and bases never end in one (except the two folder bases), so nothing is added or
        removed between them. */
    struct WebServiceAddresses
    {
        explicit WebServiceAddresses (const DeploymentConfiguration& deployment);

        // Base addresses.
        const juce::String webServiceBaseUrl;
        /** Put in front of thumbnail references that begin with "browser_thumbnails/". */
        const juce::String mediaBaseUrl;
        const juce::String updateFilesBaseUrl;

        // API versions and derived addresses.
        const juce::String apiV1Path { "/api/v1" };
        const juce::String apiV2Path { "/api/v2" };
        const juce::String apiV1BaseUrl { webServiceBaseUrl + apiV1Path };
        /** The magic-link request and its verification. */
        const juce::String apiV2BaseUrl { webServiceBaseUrl + apiV2Path };
        const juce::String oauthTokenUrl { webServiceBaseUrl + "/o/token/" };
        const juce::String oauthAuthorizeUrl { webServiceBaseUrl + "/o/authorize/" };

        // Request paths on apiV1BaseUrl.
        const juce::String tokenPath { "/token/" };
        const juce::String tokenRefreshPath { "/token/refresh/" };
        const juce::String userPath { "/user/" };
        const juce::String packagesPath { "/packages/" };
        const juce::String presetsPath { "/presets/" };
        const juce::String activeNotificationsPath { "/notifications/active/" };
        const juce::String keyDeliveryPath { "/key-delivery/" };

        // Request paths on webServiceBaseUrl.
        const juce::String sfxLoadMorePath { "/sfx/api/load-more/" };
        const juce::String sfxStreamPath { "/sfx/api/stream/" };
        const juce::String sfxPreviewPath { "/sfx/api/preview/" };

        // Sign-in.
        const juce::String oauthClientId;
        /** Empty for a public client: the code exchange then sends none. */
        const juce::String oauthClientSecret;
        /** The deployment's repo-cache key; empty: a per-user key. */
        const juce::String repoCacheKey;
        const juce::String oauthRedirectUri { "vardel-studio://auth" };
        const juce::String oauthCodeParameter { "code" };
        /** Carries the sign-in token as the query value "token". */
        const juce::String magicLinkUri { "vardel-studio://login" };

        // Header lines.
        const juce::String versionHeader { "VS-VERSION: 3.2.1" };
        const juce::String multipartContentTypeHeader { "Content-Type: multipart/form-data" };

        // Account and outside pages.
        const juce::String signUpUrl { webServiceBaseUrl + "/accounts/signup/?utm_source=vardel_studio_app&utm_medium=login&next=/welcome/" };
        const juce::String passwordResetUrl { webServiceBaseUrl + "/accounts/password/reset/" };
        const juce::String privacyPolicyUrl;
        const juce::String termsUrl;
        const juce::String learnPageUrl;
        /** The product web page and its latest news (the update window's "Learn More"). */
        const juce::String productWebPageUrl;
        const juce::String latestNewsUrl;

        // Update files.
        const juce::String versionNumberFileUrl { updateFilesBaseUrl + "VS_Version_Number.txt" };
        const juce::String versionDescriptionFileUrl { updateFilesBaseUrl + "VS_Version_Description.txt" };
        const juce::String windowsInstallerUrl { updateFilesBaseUrl + "VS_LatestVersion_WIN.exe" };
        const juce::String linuxInstallerUrl { updateFilesBaseUrl + "VS_LatestVersion_LINUX.tar.gz" };
        /** The installer of the platform this build runs on. */
        const juce::String installerUrl { linuxInstallerUrl };

        // Analytics and the public-address lookups.
        const juce::String analyticsImportUrl;
        const juce::String analyticsProfileUrl;
        const juce::String ipEchoUrl;
        const juce::String ipEchoFallbackUrl;

        /** Origin of a local development server of the page sources, allowed by the web views. */
        const juce::String devPageOrigin { "http://localhost:5173" };
        const juce::String devPageOriginWithSlash { devPageOrigin + "/" };
    };

    /** The process-wide addresses, built from the process-wide deployment configuration. */
    const WebServiceAddresses& webServiceAddresses();
}
