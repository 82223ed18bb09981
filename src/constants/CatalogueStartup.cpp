/*
 * Calls each catalogue's accessor once, which makes its function-local static come into being, and
 * records whether a JUCE application object already existed at that moment. The first constructor
 * call does the work; later ones return at once.
 */
#include "constants/CatalogueStartup.h"

#include "constants/AlertCatalogue.h"
#include "constants/AnalyticsCatalogue.h"
#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/BuildIdentity.h"
#include "constants/ComponentIds.h"
#include "constants/ComponentProperties.h"
#include "constants/ContentLibraryKeys.h"
#include "constants/InterfaceTexts.h"
#include "constants/KeyCatalogues.h"
#include "constants/PresetBrowserKeys.h"
#include "constants/ProToolsTexts.h"
#include "constants/ResolveTexts.h"
#include "constants/ThemeCatalogue.h"
#include "constants/WebServiceAddresses.h"
#include "constants/ComponentHelpTexts.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vardel::constants
{
namespace
{
    // Both flags are constant-initialised, so they hold false before any dynamic initialiser runs
    // and no later initialisation can overwrite what the constructor stored.
    std::atomic<bool> started { false };
    std::atomic<bool> builtBeforeApplication { false };
}

CatalogueStartup::CatalogueStartup()
{
    // The flag is set before the building starts, so a constructor call made meanwhile returns
    // without waiting for the catalogues to be complete.
    if (started.exchange (true))
        return;

    // Sampled before the first catalogue is built, so the answer describes the start of the work.
    const bool noApplicationYet = juce::JUCEApplicationBase::getInstance() == nullptr;

    buildIdentity();
    deploymentConfiguration();
    webServiceAddresses();
    analyticsCatalogue();
    analyticsPropertiesLock();
    alerts();
    keyCatalogues();
    contentLibraryKeys();
    thumbnailCacheKeys();
    favouritesKeys();
    bridgeErrorCodes();
    bridgeErrorMessages();
    themeCatalogue();
    componentIds();
    componentProperties();
    interfaceTexts();
    proToolsTexts();
    resolveTexts();
    componentHelpTextPairs();
    onboarding::helpTextMap();

    builtBeforeApplication = noApplicationYet;
}

bool CatalogueStartup::wereBuiltBeforeApplication() noexcept
{
    return builtBeforeApplication;
}
}
