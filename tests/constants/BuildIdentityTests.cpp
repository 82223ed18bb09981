#include "constants/BuildIdentity.h"
#include "constants/KeyCatalogues.h"
#include "constants/ThemeCatalogue.h"
#include "constants/StateIds.h"

#include <gtest/gtest.h>

using namespace vardel::constants;

TEST (BuildIdentity, Values)
{
    const auto& build = buildIdentity();
    EXPECT_EQ (build.fullVersion, "3.2.1+a6f61a1");
    EXPECT_EQ (build.versionNumber, "3.2.1");
    EXPECT_EQ (build.versionPreRelease, "");
    EXPECT_EQ (build.commitHash, "a6f61a1");
    EXPECT_EQ (build.buildBranch, "release");
    // The plug-in wrappers report the project's version: the two must not drift apart.
    EXPECT_EQ (build.versionNumber, JucePlugin_VersionString);
}

TEST (BuildIdentity, CataloguesAreBuiltDuringStaticInitialisation)
{
    // The test runner is a JUCE application: catalogues first built by a test would see it.
    ASSERT_NE (juce::JUCEApplicationBase::getInstance(), nullptr);
    EXPECT_TRUE (CatalogueStartup::wereBuiltBeforeApplication());
}

TEST (BuildIdentity, IdentifiersOfEqualTextAreEqualAcrossCatalogues)
{
    const auto& keys = keyCatalogues();
    EXPECT_EQ (keys.idKey, vardel::ids::id);
    EXPECT_EQ (keys.typeKey, vardel::ids::type);
    EXPECT_EQ (keys.manifestVersionKey, vardel::ids::version);
    EXPECT_EQ (keys.textKey, vardel::ids::text);
    EXPECT_EQ (keys.manifestNameKey, vardel::ids::name);
    EXPECT_EQ (keys.manifestNameKey.getCharPointer().getAddress(), vardel::ids::name.getCharPointer().getAddress());
    EXPECT_EQ (themeCatalogue().routingLayoutKey, juce::Identifier ("layout"));
}
