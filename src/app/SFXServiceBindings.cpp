/*
 * Fills the set of functions through which the sound-effects service builds its replies and
 * decodes clips, so the service needs no direct dependency on the bridge or the preview player.
 * The lambdas capture nothing and can be copied or kept freely.
 */
#include "app/SFXServiceBindings.h"

#include "bridge/BridgeReply.h"
#include "preview/SFXPreviewPlayer.h"

namespace vardel
{
SFXService::Bindings makeSFXServiceBindings()
{
    SFXService::Bindings bindings;
    bindings.makeOk = [] (const juce::var& data) { return makeBridgeOk (data); };
    bindings.makeError = [] (const juce::String& code, const juce::String& message, const juce::var& details)
    {
        return makeBridgeError (code, message, details);
    };
    bindings.decodeClip = [] (const juce::MemoryBlock& encoded, int assetId) { return SFXPreviewPlayer::decodeClip (encoded, assetId); };
    return bindings;
}
}
