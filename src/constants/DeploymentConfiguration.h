#pragma once

#include "constants/CatalogueStartup.h"
#include "platform/LocalService.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vardel::constants
{
    /** Where this deployment's services live, and the identifiers and credentials the program
        presents to them.

        Every value has a build-time default, which an environment variable replaces; the
        variable VARDEL_SERVICE_ORIGIN replaces every origin at once (tests point all clients at
        127.0.0.1 with it), and a variable of its own replaces a single value. Values are read
        once, when the catalogues are built. Unusable values (an origin that is not https, or
        plain http to a host other than this machine's loopback, text with spaces or control
        characters) are ignored. Nothing here is logged.

        When no variable names an origin, the run command's deployment file may name the
        user's local service: every origin is then that service's, and error reports go to it. */
    struct DeploymentConfiguration
    {
        /** Gives the value of a variable, or an empty text when it is not set. */
        using Lookup = std::function<juce::String (const juce::String& variableName)>;

        /** Every value from the lookup where it gives a usable one, else from the defaults. */
        explicit DeploymentConfiguration (const Lookup& lookup);

        /** From the environment, and from the deployment file when no variable names an origin. */
        static DeploymentConfiguration fromEnvironment (const juce::File& deploymentFile = platform::LocalServiceDeployment::file());

        /** The local service the origins came from; unusable when they did not come from one. */
        platform::LocalServiceDeployment localService;

        // Origins: scheme, host, optional port and path, never with a trailing "/".
        juce::String webServiceOrigin;
        juce::String mediaOrigin;
        juce::String updateFilesOrigin;
        juce::String siteOrigin;
        juce::String analyticsRelayOrigin;
        juce::String analyticsCollectorOrigin;
        /** Two services that answer "/" with the caller's public address as plain text. */
        juce::String ipEchoOrigin;
        juce::String ipEchoFallbackOrigin;
        /** The language-model service; its messages endpoint is this + "/v1/messages". */
        juce::String languageModelOrigin;

        // Identifiers and credentials.
        juce::String oauthClientId;
        /** Empty unless the deployment supplies one (never built in). */
        juce::String oauthClientSecret;
        juce::String analyticsRelaySourceId;
        juce::String analyticsProjectAId;
        juce::String analyticsProjectAToken;
        juce::String analyticsProjectBId;
        juce::String analyticsProjectBToken;
        /** The repo cache's key (64 hexadecimal digits); empty unless the deployment supplies one. */
        juce::String repoCacheKey;
        /** The error-reporting service's DSN; empty unless the deployment supplies one
            (reports then stay on this machine). Not an origin: the shared origin leaves it. */
        juce::String errorReportDsn;
        /** The key (64 hexadecimal digits) that unlocks the delivered language-model key; the
            release pipeline supplies it, so it is empty unless the deployment does. */
        juce::String languageModelKeyDecryptionKey;

        static constexpr const char* allOriginsVariable = "VARDEL_SERVICE_ORIGIN";
    };

    /** The process-wide configuration, read from the environment; it makes its local service
        the one platform::LocalService keeps answering. */
    const DeploymentConfiguration& deploymentConfiguration();
}
