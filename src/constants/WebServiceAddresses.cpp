#include "constants/WebServiceAddresses.h"

namespace vardel::constants
{
WebServiceAddresses::WebServiceAddresses (const DeploymentConfiguration& deployment)
    : webServiceBaseUrl (deployment.webServiceOrigin),
      mediaBaseUrl (deployment.mediaOrigin + "/media/"),
      updateFilesBaseUrl (deployment.updateFilesOrigin + "/Version+Files/"),
      oauthClientId (deployment.oauthClientId),
      oauthClientSecret (deployment.oauthClientSecret),
      repoCacheKey (deployment.repoCacheKey),
      privacyPolicyUrl (deployment.siteOrigin + "/privacy-policy/"),
      termsUrl (deployment.siteOrigin + "/terms-and-conditions/"),
      learnPageUrl (deployment.siteOrigin + "/learn/")
{
}

const WebServiceAddresses& webServiceAddresses()
{
    static const WebServiceAddresses addresses (deploymentConfiguration());
    return addresses;
}
}
