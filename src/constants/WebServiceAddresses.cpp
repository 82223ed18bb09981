/*
 * Derives the addresses from a deployment configuration and shares one set built on first use.
 */
#include "constants/WebServiceAddresses.h"

#include "constants/AnalyticsCatalogue.h"

namespace vardel::constants
{
// Members initialise in declaration order, not in the order of this list. The header's own
// initialisers join paths to webServiceBaseUrl and updateFilesBaseUrl, so those two must stay
// declared ahead of the addresses made from them; otherwise these would read strings not yet
// constructed.
WebServiceAddresses::WebServiceAddresses (const DeploymentConfiguration& deployment)
    : webServiceBaseUrl (deployment.webServiceOrigin),
      mediaBaseUrl (deployment.mediaOrigin + "/media/"),
      updateFilesBaseUrl (deployment.updateFilesOrigin + "/Version+Files/"),
      oauthClientId (deployment.oauthClientId),
      oauthClientSecret (deployment.oauthClientSecret),
      repoCacheKey (deployment.repoCacheKey),
      privacyPolicyUrl (deployment.siteOrigin + "/privacy-policy/"),
      termsUrl (deployment.siteOrigin + "/terms-and-conditions/"),
      learnPageUrl (deployment.siteOrigin + "/learn/"),
      productWebPageUrl (deployment.siteOrigin + "/"),
      latestNewsUrl (deployment.siteOrigin + "/news/"),
      analyticsImportUrl (analyticsImportUrlFor (deployment)),
      analyticsProfileUrl (analyticsProfileUrlFor (deployment)),
      ipEchoUrl (deployment.ipEchoOrigin + "/"),
      ipEchoFallbackUrl (deployment.ipEchoFallbackOrigin + "/")
{
}

const WebServiceAddresses& webServiceAddresses()
{
    static const WebServiceAddresses addresses (deploymentConfiguration());
    return addresses;
}
}
