/*
 * Joins a configured base address and a fixed path on each call, so no address is cached here.
 */
#include "settings/SettingsAddresses.h"

#include "constants/WebServiceAddresses.h"

juce::URL getAccountPageAddress()
{
    return juce::URL (vardel::constants::webServiceAddresses().webServiceBaseUrl + "/accounts/profile/");
}

juce::URL getProductWebsiteAddress()
{
    return juce::URL (vardel::constants::deploymentConfiguration().siteOrigin + "/");
}
