#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

#include <map>

namespace vardel::constants
{
    /** The fixed messages and detail keys that go with the bridge error codes. */
    struct BridgeErrorMessages
    {
        // MISSING_ARGUMENT
        const juce::String missingPresetPath { "Missing preset path" };
        const juce::String missingPresetName { "Missing preset name" };
        const juce::String missingFavourites { "Missing favourites" };
        const juce::String expectedPresetFavourite { "Expected a preset name and whether it is a favourite" };
        const juce::String expectedSoundFavourite { "Expected a sound and whether it is a favourite" };
        const juce::String expectedImage { "Expected the image's data and name" };
        const juce::String prepareSfxAudioNeedsAssetId { "prepareSFXAudio requires an asset id" };
        const juce::String getSfxMasterStatusNeedsAsset { "getSFXMasterStatus requires an asset id and a filename" };
        const juce::String prefetchSfxMasterNeedsAsset { "prefetchSFXMaster requires an asset id and a filename" };
        const juce::String sfxPreviewPlayNeedsAsset { "sfxPreviewPlay needs the asset prepareSFXAudio loaded" };

        // NO_PRESET_DATA, PRESET_NOT_FOUND, INVALID_VERSION, PRESET_LOCKED
        const juce::String noPresetData { "No preset data available" };
        const juce::String presetFileDoesNotExist { "Preset file does not exist" };
        const juce::String presetFileNotFound { "Preset file not found" };
        const juce::String userPresetFileNotFound { "User preset file not found" };
        const juce::String invalidPresetVersion { "Invalid preset version" };
        const juce::String presetLocked { "Preset is locked" };

        // Sound-effects service answers.
        const juce::String sfxAccessDenied { "This account doesn't have access to the SFX library" };
        const juce::String sfxAuthRequired { juce::CharPointer_UTF8 ("Not signed in \xe2\x80\x94 couldn't authenticate with the SFX API") };
        const juce::String sfxRateLimited { "Too many requests to the SFX library" };
        const juce::Identifier retryAfterSecondsKey { "retryAfterSeconds" };
        const juce::String sfxConnectionFailed { "Failed to connect to the SFX API" };

        // INTERNAL_ERROR
        const juce::String failedToGetPresets { "Failed to get presets" };
        const juce::String failedToSearchPresets { "Failed to search presets" };
        const juce::String failedToLoadPreset { "Failed to load preset" };
        const juce::String failedToLoadUserPreset { "Failed to load user preset" };
        const juce::String failedToListUserPresets { "Failed to list user presets" };
        const juce::String favouritesNotSaved { "Couldn't save your favourites" };
        /** "<name> isn't available yet": a page function whose handler is not bound. */
        static juce::String notAvailableYet (const juce::String& functionName) { return functionName + " isn't available yet"; }
        const juce::String imageUnreadable { "The image couldn't be read" };
        const juce::String sfxResponseUnreadable { "Failed to parse the SFX library response" };
        const juce::String sfxNoAudio { "The SFX API returned no audio" };
        const juce::String sfxSaveFailed { "Couldn't save the downloaded sound" };
        const juce::String sfxDownloadFileFailed { "Couldn't open a file to download the sound into" };

        // Sending to an editing host.
        const juce::String hostUnavailable { "Sending to a host isn't available here." };
        /** For a failed send whose sender gave no message of its own. */
        const juce::String hostSendFailed { "The host didn't take the sound. Check that it's open, then try again." };
        const juce::Identifier statusKey { "status" };
        const juce::Identifier sentKey { "sent" };
        const juce::Identifier needsUserActionKey { "needsUserAction" };

        // Previews and pictures.
        const juce::String previewDecodeFailed { "The preview couldn't be decoded" };
        const juce::String previewSuperseded { "A later preview replaced this one" };
        /** Picture files of more bytes than this are refused with IMAGE_TOO_LARGE. */
        const juce::int64 maximumImageFileBytes = 5000000;
        const juce::String imageTooLarge { "This image is larger than 5 MB. Choose a smaller one" };
        /** "Choose a GIF, JPEG, PNG or WEBP image", from the image media-type table. */
        const juce::String unsupportedImage;

        BridgeErrorMessages();

        /** "Choose a " + each media subtype of the table once, in upper case, in key order,
            separated by ", " with the last joined by " or ", + " image". */
        static juce::String describeAcceptedImages (const std::map<juce::String, juce::String>& mediaTypes);

        /** "The download of <name> didn't complete" (NETWORK_ERROR). */
        static juce::String sfxDownloadIncomplete (const juce::String& soundName);

        /** "SFX library request failed: <status>" (INTERNAL_ERROR). */
        static juce::String sfxRequestFailed (int httpStatus);
    };

    const BridgeErrorMessages& bridgeErrorMessages();
}
