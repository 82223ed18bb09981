/*
 * Defines the bridge's error codes as string constants, both as named members and as a list. The
 * members are initialised in declaration order, so the list must stay below the codes it copies. A
 * new code needs an entry in both places, as the list isn't generated.
 */
#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vardel::constants
{
    /** The codes of the page bridge's error replies, which the pages branch on. Each code's
        text is its name. */
    struct BridgeErrorCodes
    {
/* Stringising the name keeps member and text identical: AUTH_REQUIRED holds "AUTH_REQUIRED".
   Renaming a member therefore also changes what the pages receive. */
#define VARDEL_BRIDGE_ERROR_CODE(name) const juce::String name { #name };
        /* The macro supplies the semicolon, so these lines have none. */
        VARDEL_BRIDGE_ERROR_CODE (MISSING_ARGUMENT)
        VARDEL_BRIDGE_ERROR_CODE (NO_PRESET_DATA)
        VARDEL_BRIDGE_ERROR_CODE (PRESET_NOT_FOUND)
        VARDEL_BRIDGE_ERROR_CODE (INVALID_VERSION)
        VARDEL_BRIDGE_ERROR_CODE (PRESET_LOCKED)
        VARDEL_BRIDGE_ERROR_CODE (SFX_ACCESS_DENIED)
        VARDEL_BRIDGE_ERROR_CODE (AUTH_REQUIRED)
        VARDEL_BRIDGE_ERROR_CODE (RATE_LIMITED)
        VARDEL_BRIDGE_ERROR_CODE (NETWORK_ERROR)
        VARDEL_BRIDGE_ERROR_CODE (INTERNAL_ERROR)
        VARDEL_BRIDGE_ERROR_CODE (HOST_UNAVAILABLE)
        VARDEL_BRIDGE_ERROR_CODE (HOST_SEND_FAILED)
        VARDEL_BRIDGE_ERROR_CODE (PREVIEW_DECODE_FAILED)
        VARDEL_BRIDGE_ERROR_CODE (PREVIEW_SUPERSEDED)
        VARDEL_BRIDGE_ERROR_CODE (UNSUPPORTED_IMAGE)
        VARDEL_BRIDGE_ERROR_CODE (IMAGE_TOO_LARGE)
#undef VARDEL_BRIDGE_ERROR_CODE

        /** Every code, in declaration order. */
        const std::vector<juce::String> all {
            MISSING_ARGUMENT, NO_PRESET_DATA, PRESET_NOT_FOUND, INVALID_VERSION, PRESET_LOCKED,
            SFX_ACCESS_DENIED, AUTH_REQUIRED, RATE_LIMITED, NETWORK_ERROR, INTERNAL_ERROR,
            HOST_UNAVAILABLE, HOST_SEND_FAILED, PREVIEW_DECODE_FAILED, PREVIEW_SUPERSEDED,
            UNSUPPORTED_IMAGE, IMAGE_TOO_LARGE,
        };
    };

    /* Returns the one shared, constant instance. */
    const BridgeErrorCodes& bridgeErrorCodes();
}
