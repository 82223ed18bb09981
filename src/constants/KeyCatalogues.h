#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace vardel::constants
{
    /** Keys that several subsystems must spell alike: picture types, send targets, preset file
        names, ambience generator, walkthrough and manifest keys, installer breadcrumbs. */
    struct KeyCatalogues
    {
        /** File extension (lower case, with its dot) to media type, in extension order. */
        const std::map<juce::String, juce::String> imageMediaTypes {
            { ".gif", "image/gif" },
            { ".jpeg", "image/jpeg" },
            { ".jpg", "image/jpeg" },
            { ".png", "image/png" },
            { ".webp", "image/webp" },
        };
        /** Files with this extension are checked for the WebP signature before they are accepted. */
        const juce::String webpExtension { ".webp" };

        // Ids of the editing hosts that recordings are sent to; also the values of "sendHost".
        const juce::String sendTargetProTools { "protools" };
        const juce::String sendTargetResolve { "resolve" };

        // What a recording drag or send carries ("Type" of a drag, "Source" of a send).
        const juce::String recordingDragType { "Recording" };
        const juce::String renderDragType { "Render" };
        const juce::String recordingSendSource { "Recording" };
        const juce::String renderAndSendSource { "Render and Send" };

        // Preset file names.
        const juce::String presetExtension { ".vsp" };
        const juce::String presetExtensionNoDot { "vsp" };
        const juce::String presetFilePattern { "*.vsp" };

        // Properties of the engine list entries the preset-browser data sends to the pages.
        const juce::Identifier isNewKey { "isNew" };
        const juce::Identifier hasMorphaneKey { "hasMorphane" };

        // Ambience generator.
        const juce::String textToPresetThreadName { "TTPThread" };
        const juce::Identifier filesEmbeddingsKey { "FilesEmbeddings" };
        const juce::Identifier fileNameKey { "fileName" };
        const juce::Identifier catIdKey { "catID" };
        const juce::Identifier assetNameKey { "assetName" };
        const juce::Identifier embeddingsKey { "embeddings" };
        const juce::Identifier contentKey { "content" };
        const juce::Identifier textKey { "text" };
        const juce::String filesEmbeddingsName { "FilesEmbeddings" };

        // Walkthrough tree: a "Walkthrough" root with one "Step" child per step.
        const juce::Identifier walkthroughType { "Walkthrough" };
        const juce::Identifier stepType { "Step" };
        const juce::Identifier stepIndexKey { "StepIndex" };
        const juce::Identifier stepNameKey { "StepName" };
        const juce::Identifier componentIdKey { "ComponentID" };
        const juce::Identifier stepInstructionKey { "StepInstruction" };
        const juce::Identifier bubblePlacementKey { "BubblePlacement" };
        const juce::Identifier isMandatoryKey { "IsMandatory" };
        const juce::Identifier requiresDragAndDropKey { "RequiresDragAndDrop" };
        const juce::Identifier isQuickTipKey { "IsQuickTip" };
        const juce::Identifier kickerKey { "Kicker" };
        const juce::Identifier gestureKey { "Gesture" };
        const juce::Identifier highlightIdsKey { "HighlightIDs" };
        const juce::Identifier clickAdvancesKey { "ClickAdvances" };
        const juce::Identifier endsWithTargetKey { "EndsWithTarget" };
        const juce::Identifier tipPrimaryButtonKey { "tipPrimaryButton" };

        // Content package manifests.
        const juce::Identifier manifestNameKey { "name" };
        const juce::Identifier manifestDescriptionKey { "description" };
        const juce::Identifier manifestSlugKey { "slug" };
        const juce::Identifier manifestVersionKey { "version" };
        const juce::Identifier manifestAudioAssetsKey { "audio_assets" };

        // Error-reporting breadcrumbs of the package installer.
        const std::string packageInstallCategory { "Package Install" };
        const std::string packageNameKey { "Package Name" };
        const std::string urlKey { "url" };
        const std::string statusCodeKey { "status_code" };

        // Id and type name of a module's node in the state tree.
        const juce::Identifier idKey { "id" };
        const juce::Identifier typeKey { "type" };
    };

    const KeyCatalogues& keyCatalogues();
}
