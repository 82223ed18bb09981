/*
 * Builds the Resolve texts once, on first use, and shares them.
 */
#include "constants/ResolveTexts.h"

namespace vardel::constants
{
// resolveScriptName is declared before the hint, so it is ready to be joined in here.
ResolveTexts::ResolveTexts()
    : resolvePlaceAudioHint ("To place the audio, choose Workspace > Scripts > " + resolveScriptName
                             + " in DaVinci Resolve. In Resolve Studio, set Preferences > System > General > External scripting to Local and Send places it for you.")
{
}

const ResolveTexts& resolveTexts()
{
    static const ResolveTexts texts;
    return texts;
}
}
