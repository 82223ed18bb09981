#pragma once

#include <juce_core/juce_core.h>

/** The web pages the settings open, from the deployment's addresses. */
juce::URL getAccountPageAddress();
juce::URL getProductWebsiteAddress();
