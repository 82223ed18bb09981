/*
 * Fixes the literal values of two catalogues of shared texts, JSON or tree property names and
 * folder names. Tables of pointers to members let one loop check many fields of the same type, so
 * fields of another type need their own table. The folder checks differ from the rest: they run
 * under a temporary data root and compare paths worked out at the time of the call with that
 * root's product folder.
 */
#include "constants/KeyCatalogues.h"

#include "constants/ContentLibraryKeys.h"
#include "platform/DataFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using vardel::constants::KeyCatalogues;

// Compares the whole table at once, so an added image type fails the test just as a missing one
// does.
TEST (KeyCatalogues, ImageMediaTypes)
{
    // Order matters, because vectors compare element by element. The list has to follow the
    // table's iteration order, in which .jpeg comes before .jpg since 'e' sorts before 'g'.
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { ".gif", "image/gif" }, { ".jpeg", "image/jpeg" }, { ".jpg", "image/jpeg" }, { ".png", "image/png" }, { ".webp", "image/webp" },
    };
    const auto& table = vardel::constants::keyCatalogues().imageMediaTypes;
    // Copying into pairs of plain strings gives both sides the same type; the entries of an
    // associative container have a const key and could not be compared directly.
    const std::vector<std::pair<juce::String, juce::String>> entries (table.begin(), table.end());
    EXPECT_EQ (entries, expected);
    // The table does not fold case: .jpg is found and .JPG is not, so a caller has to lower the
    // extension before looking it up.
    EXPECT_EQ (table.count (".JPG"), 0u) << "extensions are looked up in lower case";
    EXPECT_EQ (vardel::constants::keyCatalogues().webpExtension, ".webp");
}

// Covers three field types in turn: juce::String, juce::Identifier and std::string. A pointer to
// member carries the field's type, which is why the loop is written out three times.
TEST (KeyCatalogues, TextsAndKeys)
{
    const auto& keys = vardel::constants::keyCatalogues();

    using Text = const juce::String KeyCatalogues::*;
    struct TextCase { Text member; const char* value; };
    // The type name is repeated on each row because a range-for over a braced list can only deduce
    // its element type from typed elements. The preset extension appears in three forms, .vsp, vsp
    // and *.vsp, which have to change together.
    for (const auto& c : { TextCase { &KeyCatalogues::sendTargetProTools, "protools" }, TextCase { &KeyCatalogues::sendTargetResolve, "resolve" },
                           TextCase { &KeyCatalogues::recordingDragType, "Recording" }, TextCase { &KeyCatalogues::renderDragType, "Render" },
                           TextCase { &KeyCatalogues::recordingSendSource, "Recording" },
                           TextCase { &KeyCatalogues::renderAndSendSource, "Render and Send" },
                           TextCase { &KeyCatalogues::presetExtension, ".vsp" }, TextCase { &KeyCatalogues::presetExtensionNoDot, "vsp" },
                           TextCase { &KeyCatalogues::presetFilePattern, "*.vsp" },
                           TextCase { &KeyCatalogues::textToPresetThreadName, "TTPThread" },
                           TextCase { &KeyCatalogues::filesEmbeddingsName, "FilesEmbeddings" } })
        EXPECT_EQ (keys.*(c.member), c.value);

    using Key = const juce::Identifier KeyCatalogues::*;
    struct KeyCase { Key member; const char* value; };
    // Identifiers are case sensitive, so the mixed styles such as isNew, StepIndex and
    // audio_assets are part of the values and must not be made uniform. FilesEmbeddings is
    // expected both here as a key and above as a text. Converting to a string makes a failure show
    // the actual spelling.
    for (const auto& c : { KeyCase { &KeyCatalogues::isNewKey, "isNew" }, KeyCase { &KeyCatalogues::hasMorphaneKey, "hasMorphane" },
                           KeyCase { &KeyCatalogues::filesEmbeddingsKey, "FilesEmbeddings" }, KeyCase { &KeyCatalogues::fileNameKey, "fileName" },
                           KeyCase { &KeyCatalogues::catIdKey, "catID" }, KeyCase { &KeyCatalogues::assetNameKey, "assetName" },
                           KeyCase { &KeyCatalogues::embeddingsKey, "embeddings" }, KeyCase { &KeyCatalogues::contentKey, "content" },
                           KeyCase { &KeyCatalogues::textKey, "text" },
                           KeyCase { &KeyCatalogues::walkthroughType, "Walkthrough" }, KeyCase { &KeyCatalogues::stepType, "Step" },
                           KeyCase { &KeyCatalogues::stepIndexKey, "StepIndex" }, KeyCase { &KeyCatalogues::stepNameKey, "StepName" },
                           KeyCase { &KeyCatalogues::componentIdKey, "ComponentID" },
                           KeyCase { &KeyCatalogues::stepInstructionKey, "StepInstruction" },
                           KeyCase { &KeyCatalogues::bubblePlacementKey, "BubblePlacement" },
                           KeyCase { &KeyCatalogues::isMandatoryKey, "IsMandatory" },
                           KeyCase { &KeyCatalogues::requiresDragAndDropKey, "RequiresDragAndDrop" },
                           KeyCase { &KeyCatalogues::isQuickTipKey, "IsQuickTip" }, KeyCase { &KeyCatalogues::kickerKey, "Kicker" },
                           KeyCase { &KeyCatalogues::gestureKey, "Gesture" }, KeyCase { &KeyCatalogues::highlightIdsKey, "HighlightIDs" },
                           KeyCase { &KeyCatalogues::clickAdvancesKey, "ClickAdvances" },
                           KeyCase { &KeyCatalogues::endsWithTargetKey, "EndsWithTarget" },
                           KeyCase { &KeyCatalogues::tipPrimaryButtonKey, "tipPrimaryButton" },
                           KeyCase { &KeyCatalogues::manifestNameKey, "name" },
                           KeyCase { &KeyCatalogues::manifestDescriptionKey, "description" },
                           KeyCase { &KeyCatalogues::manifestSlugKey, "slug" }, KeyCase { &KeyCatalogues::manifestVersionKey, "version" },
                           KeyCase { &KeyCatalogues::manifestAudioAssetsKey, "audio_assets" },
                           KeyCase { &KeyCatalogues::idKey, "id" }, KeyCase { &KeyCatalogues::typeKey, "type" } })
        EXPECT_EQ ((keys.*(c.member)).toString(), c.value);

    using Standard = const std::string KeyCatalogues::*;
    struct StandardCase { Standard member; const char* value; };
    // These fields are std::string, whose comparison with a char pointer looks at the characters
    // and not at the address.
    for (const auto& c : { StandardCase { &KeyCatalogues::packageInstallCategory, "Package Install" },
                           StandardCase { &KeyCatalogues::packageNameKey, "Package Name" },
                           StandardCase { &KeyCatalogues::urlKey, "url" }, StandardCase { &KeyCatalogues::statusCodeKey, "status_code" } })
        EXPECT_EQ (keys.*(c.member), c.value);
}

// Checks names first and folders last, because the temporary root is only needed for the folders
// and stays in force until the test ends.
TEST (ContentLibraryKeys, TextsKeysAndFolders)
{
    using vardel::constants::ContentLibraryKeys;
    // Taken before the temporary root exists. A folder path stored inside the catalogue at this
    // point would therefore not match the paths expected at the end of the test.
    const auto& keys = vardel::constants::contentLibraryKeys();

    using Key = const juce::Identifier ContentLibraryKeys::*;
    struct KeyCase { Key member; const char* value; };
    // Here the expected text is turned into an Identifier too. JUCE pools identifier names, so
    // equal spellings compare equal.
    for (const auto& c : { KeyCase { &ContentLibraryKeys::manifestResourcesKey, "resources" },
                           KeyCase { &ContentLibraryKeys::manifestPresetsKey, "presets" },
                           KeyCase { &ContentLibraryKeys::manifestImagesKey, "images" },
                           KeyCase { &ContentLibraryKeys::manifestFormatVersionKey, "manifest_version" },
                           KeyCase { &ContentLibraryKeys::manifestCategoriesKey, "categories" },
                           KeyCase { &ContentLibraryKeys::manifestTagsKey, "tags" },
                           KeyCase { &ContentLibraryKeys::manifestAuthorKey, "author" },
                           KeyCase { &ContentLibraryKeys::manifestAssetsOnlyKey, "assets_only" },
                           KeyCase { &ContentLibraryKeys::registryVersionKey, "registry_version" },
                           KeyCase { &ContentLibraryKeys::registryPackagesKey, "packages" },
                           KeyCase { &ContentLibraryKeys::registryResolvedKey, "resolved" },
                           KeyCase { &ContentLibraryKeys::registryIntegrityKey, "integrity" },
                           KeyCase { &ContentLibraryKeys::registryDependenciesKey, "dependencies" } })
        EXPECT_EQ (keys.*(c.member), juce::Identifier (c.value));

    EXPECT_EQ (keys.assetsOnlyTag, "assets-only");
    EXPECT_EQ (keys.factoryContentSlug, "DIZadozed");
    EXPECT_EQ (keys.factoryAssetsFolderName, "Factory Assets");
    // The raw string keeps the JSON quotes unescaped. Spacing counts as well: there is no space
    // after the comma but one before the second colon. Both property names also appear in the
    // table above as registryVersionKey and registryPackagesKey, so renaming a key means changing
    // this text too.
    EXPECT_EQ (keys.registryDefaultText, R"({"registry_version": "1","packages" : {}})");

    // The folders follow the product data folder as it is when asked, not when the catalogue was built.
    const vardel::test::ScopedStudioRoot root;
    const auto data = vardel::platform::productDataFolder();
    // Shows that the temporary root really took effect. Without this, the two comparisons below
    // could agree with each other while both pointed at the user's real data folder.
    EXPECT_TRUE (data.isAChildOf (root.getRoot()));
    EXPECT_EQ (keys.packageCachesFolder(), data.getChildFile ("PackageCaches"));
    EXPECT_EQ (keys.downloadStatesFolder(), data.getChildFile ("CPM_DownloadStates"));
}
