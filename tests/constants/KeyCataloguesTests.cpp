#include "constants/KeyCatalogues.h"

#include <gtest/gtest.h>

using vardel::constants::KeyCatalogues;

TEST (KeyCatalogues, ImageMediaTypes)
{
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { ".gif", "image/gif" }, { ".jpeg", "image/jpeg" }, { ".jpg", "image/jpeg" }, { ".png", "image/png" }, { ".webp", "image/webp" },
    };
    const auto& table = vardel::constants::keyCatalogues().imageMediaTypes;
    const std::vector<std::pair<juce::String, juce::String>> entries (table.begin(), table.end());
    EXPECT_EQ (entries, expected);
    EXPECT_EQ (table.count (".JPG"), 0u) << "extensions are looked up in lower case";
    EXPECT_EQ (vardel::constants::keyCatalogues().webpExtension, ".webp");
}

TEST (KeyCatalogues, TextsAndKeys)
{
    const auto& keys = vardel::constants::keyCatalogues();

    using Text = const juce::String KeyCatalogues::*;
    struct TextCase { Text member; const char* value; };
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
    for (const auto& c : { StandardCase { &KeyCatalogues::packageInstallCategory, "Package Install" },
                           StandardCase { &KeyCatalogues::packageNameKey, "Package Name" },
                           StandardCase { &KeyCatalogues::urlKey, "url" }, StandardCase { &KeyCatalogues::statusCodeKey, "status_code" } })
        EXPECT_EQ (keys.*(c.member), c.value);
}
