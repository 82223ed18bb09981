/*
 * Pins down the error codes and the messages that go with them, since a changed spelling would
 * reach whoever compares or displays them. Tables of member pointers pair each catalogue field
 * with its expected text, so one loop can check many fields and a failure shows both strings. The
 * last test feeds small tables to the function that words the list of accepted image kinds.
 */
#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"

#include <gtest/gtest.h>

#include <set>

using namespace vardel::constants;

// Each code's text must equal the name of its member. The checks go both through the named members
// and through the catalogue's list of all codes, so the two can't disagree.
TEST (BridgeErrorCodes, EveryCodeIsItsName)
{
    using Member = const juce::String BridgeErrorCodes::*;
    // The member pointer selects a field of the catalogue at run time; the text beside it is typed
    // out separately, so a misspelt value doesn't confirm itself.
    struct Code { Member member; const char* text; };
    const Code codes[] = {
        { &BridgeErrorCodes::MISSING_ARGUMENT, "MISSING_ARGUMENT" }, { &BridgeErrorCodes::NO_PRESET_DATA, "NO_PRESET_DATA" },
        { &BridgeErrorCodes::PRESET_NOT_FOUND, "PRESET_NOT_FOUND" }, { &BridgeErrorCodes::INVALID_VERSION, "INVALID_VERSION" },
        { &BridgeErrorCodes::PRESET_LOCKED, "PRESET_LOCKED" }, { &BridgeErrorCodes::SFX_ACCESS_DENIED, "SFX_ACCESS_DENIED" },
        { &BridgeErrorCodes::AUTH_REQUIRED, "AUTH_REQUIRED" }, { &BridgeErrorCodes::RATE_LIMITED, "RATE_LIMITED" },
        { &BridgeErrorCodes::NETWORK_ERROR, "NETWORK_ERROR" }, { &BridgeErrorCodes::INTERNAL_ERROR, "INTERNAL_ERROR" },
        { &BridgeErrorCodes::HOST_UNAVAILABLE, "HOST_UNAVAILABLE" }, { &BridgeErrorCodes::HOST_SEND_FAILED, "HOST_SEND_FAILED" },
        { &BridgeErrorCodes::PREVIEW_DECODE_FAILED, "PREVIEW_DECODE_FAILED" },
        { &BridgeErrorCodes::PREVIEW_SUPERSEDED, "PREVIEW_SUPERSEDED" },
        { &BridgeErrorCodes::UNSUPPORTED_IMAGE, "UNSUPPORTED_IMAGE" }, { &BridgeErrorCodes::IMAGE_TOO_LARGE, "IMAGE_TOO_LARGE" },
    };

    const auto& catalogue = bridgeErrorCodes();
    // The loop indexes the catalogue's list with positions from this table, so a shorter list has
    // to stop the test here before it is read past its end.
    ASSERT_EQ (catalogue.all.size(), std::size (codes));
    for (size_t i = 0; i < std::size (codes); ++i)
    {
        EXPECT_EQ (catalogue.*(codes[i].member), codes[i].text);
        // Position counts as well as content: a new code must be inserted in the table above at
        // the same place as in the list.
        EXPECT_EQ (catalogue.all[i], codes[i].text) << "declaration order";
    }
    // Building a set removes repeated codes, so a duplicate would make it smaller than the list.
    EXPECT_EQ (std::set<juce::String> (catalogue.all.begin(), catalogue.all.end()).size(), catalogue.all.size());
}

TEST (BridgeErrorCodes, Messages)
{
    using Member = const juce::String BridgeErrorMessages::*;
    // The text is a juce::String because one message holds an em dash, which has to go through
    // fromUTF8; the plain const char* constructor is meant for ASCII. In that literal the space
    // after the last escape also matters, as a hex escape would otherwise swallow the following
    // letter c.
    struct Message { Member member; juce::String text; };
    // No count is compared for this table, so a message added to the catalogue is covered once it
    // gets a row here.
    const Message messages[] = {
        { &BridgeErrorMessages::missingPresetPath, "Missing preset path" },
        { &BridgeErrorMessages::missingPresetName, "Missing preset name" },
        { &BridgeErrorMessages::missingFavourites, "Missing favourites" },
        { &BridgeErrorMessages::expectedPresetFavourite, "Expected a preset name and whether it is a favourite" },
        { &BridgeErrorMessages::expectedSoundFavourite, "Expected a sound and whether it is a favourite" },
        { &BridgeErrorMessages::expectedImage, "Expected the image's data and name" },
        { &BridgeErrorMessages::prepareSfxAudioNeedsAssetId, "prepareSFXAudio requires an asset id" },
        { &BridgeErrorMessages::getSfxMasterStatusNeedsAsset, "getSFXMasterStatus requires an asset id and a filename" },
        { &BridgeErrorMessages::prefetchSfxMasterNeedsAsset, "prefetchSFXMaster requires an asset id and a filename" },
        { &BridgeErrorMessages::sfxPreviewPlayNeedsAsset, "sfxPreviewPlay needs the asset prepareSFXAudio loaded" },
        { &BridgeErrorMessages::noPresetData, "No preset data available" },
        { &BridgeErrorMessages::presetFileDoesNotExist, "Preset file does not exist" },
        { &BridgeErrorMessages::presetFileNotFound, "Preset file not found" },
        { &BridgeErrorMessages::userPresetFileNotFound, "User preset file not found" },
        { &BridgeErrorMessages::invalidPresetVersion, "Invalid preset version" },
        { &BridgeErrorMessages::presetLocked, "Preset is locked" },
        { &BridgeErrorMessages::sfxAccessDenied, "This account doesn't have access to the SFX library" },
        { &BridgeErrorMessages::sfxAuthRequired, juce::String::fromUTF8 ("Not signed in \xe2\x80\x94 couldn't authenticate with the SFX API") },
        { &BridgeErrorMessages::sfxRateLimited, "Too many requests to the SFX library" },
        { &BridgeErrorMessages::sfxConnectionFailed, "Failed to connect to the SFX API" },
        { &BridgeErrorMessages::failedToGetPresets, "Failed to get presets" },
        { &BridgeErrorMessages::failedToSearchPresets, "Failed to search presets" },
        { &BridgeErrorMessages::failedToLoadPreset, "Failed to load preset" },
        { &BridgeErrorMessages::failedToLoadUserPreset, "Failed to load user preset" },
        { &BridgeErrorMessages::imageUnreadable, "The image couldn't be read" },
        { &BridgeErrorMessages::sfxResponseUnreadable, "Failed to parse the SFX library response" },
        { &BridgeErrorMessages::sfxNoAudio, "The SFX API returned no audio" },
        { &BridgeErrorMessages::sfxSaveFailed, "Couldn't save the downloaded sound" },
        { &BridgeErrorMessages::sfxDownloadFileFailed, "Couldn't open a file to download the sound into" },
        { &BridgeErrorMessages::hostUnavailable, "Sending to a host isn't available here." },
        { &BridgeErrorMessages::hostSendFailed, "The host didn't take the sound. Check that it's open, then try again." },
        { &BridgeErrorMessages::previewDecodeFailed, "The preview couldn't be decoded" },
        { &BridgeErrorMessages::previewSuperseded, "A later preview replaced this one" },
        { &BridgeErrorMessages::imageTooLarge, "This image is larger than 5 MB. Choose a smaller one" },
        { &BridgeErrorMessages::unsupportedImage, "Choose a GIF, JPEG, PNG or WEBP image" },
    };

    const auto& catalogue = bridgeErrorMessages();
    for (const auto& message : messages)
        EXPECT_EQ (catalogue.*(message.member), message.text);

    // The limit is in decimal megabytes, in line with the 5 MB named in the message: 5 times
    // 1000000, not 5 times 1048576, which would be 5242880.
    EXPECT_EQ (catalogue.maximumImageFileBytes, 5000000);
    EXPECT_EQ (catalogue.retryAfterSecondsKey.toString(), "retryAfterSeconds");
    // Joining the three keys lets one comparison cover their spelling and order.
    EXPECT_EQ (catalogue.statusKey.toString() + catalogue.sentKey.toString() + catalogue.needsUserActionKey.toString(),
               "statussentneedsUserAction");
    // The composed messages place their argument inside fixed wording: the sound's name in the
    // middle here, the status number at the end below.
    EXPECT_EQ (BridgeErrorMessages::sfxDownloadIncomplete ("Rain Heavy"), "The download of Rain Heavy didn't complete");
    EXPECT_EQ (BridgeErrorMessages::sfxRequestFailed (503), "SFX library request failed: 503");
}

// The wording comes from the MIME types in the table, not from the extensions: .tif is described
// as TIFF. Two extensions of one type, .jpg and .jpeg, give a single JPEG. The order is that of
// the map's keys, so GIF precedes PNG although the row lists .png first, and an empty table falls
// back to the general wording with "an".
TEST (BridgeErrorCodes, AcceptedImageKindsFollowTheTable)
{
    using Table = std::map<juce::String, juce::String>;
    struct Case { Table table; const char* text; };
    for (const auto& c : { Case { { { ".png", "image/png" } }, "Choose a PNG image" },
                           Case { { { ".png", "image/png" }, { ".gif", "image/gif" } }, "Choose a GIF or PNG image" },
                           Case { { { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" }, { ".tif", "image/tiff" } }, "Choose a JPEG or TIFF image" },
                           Case { {}, "Choose an image" } })
        EXPECT_EQ (BridgeErrorMessages::describeAcceptedImages (c.table), c.text);
}
