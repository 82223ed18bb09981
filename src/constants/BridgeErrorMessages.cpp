/*
 * Composes the messages that depend on a value; the shared instance derives its image hint from
 * the media-type table when first used.
 */
#include "constants/BridgeErrorMessages.h"

#include "constants/KeyCatalogues.h"

namespace vardel::constants
{
BridgeErrorMessages::BridgeErrorMessages()
    : unsupportedImage (describeAcceptedImages (keyCatalogues().imageMediaTypes))
{
}

juce::String BridgeErrorMessages::describeAcceptedImages (const std::map<juce::String, juce::String>& mediaTypes)
{
    juce::StringArray kinds;
    // Extensions that share a media type add one kind: "image/jpeg" gives "JPEG" once.
    for (const auto& [extension, mediaType] : mediaTypes)
        kinds.addIfNotAlreadyThere (mediaType.fromFirstOccurrenceOf ("/", false, false).toUpperCase());

    if (kinds.isEmpty())
        return "Choose an image";

    // The last kind is set apart for the "or": GIF, JPEG and PNG become "GIF, JPEG" plus " or
    // PNG", while a single kind stands alone.
    auto text = kinds[kinds.size() - 1];
    if (kinds.size() > 1)
        text = kinds.joinIntoString (", ", 0, kinds.size() - 1) + " or " + text;

    return "Choose a " + text + " image";
}

juce::String BridgeErrorMessages::sfxDownloadIncomplete (const juce::String& soundName)
{
    return "The download of " + soundName + " didn't complete";
}

juce::String BridgeErrorMessages::sfxRequestFailed (int httpStatus)
{
    return "SFX library request failed: " + juce::String (httpStatus);
}

const BridgeErrorMessages& bridgeErrorMessages()
{
    static const BridgeErrorMessages messages;
    return messages;
}
}
