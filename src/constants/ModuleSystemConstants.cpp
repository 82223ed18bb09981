/*
 * Recognises audio files by extension, gathers them from a folder tree in sorted order, and tells
 * which modules count as fixed, by their type or by their id.
 */
#include "constants/ModuleSystemConstants.h"

#include "constants/ModuleTypes.h"

namespace vardel
{
const juce::StringArray fixedModuleTypes { types::AudioOut };
const juce::StringArray fixedModuleIds { types::masterEffectsIdPrefix + types::Filter,
                                         types::masterEffectsIdPrefix + types::ConvolutionReverb,
                                         types::masterEffectsIdPrefix + types::MacroSlider };

bool isAudioFile (const juce::String& path)
{
    const auto lower = path.toLowerCase();

    // Only the path is lower-cased, so the listed extensions must be lower case and without a dot.
    // If "wav" is listed, "Kick.WAV" matches as "kick.wav", while "mywav" fails for want of the
    // dot.
    for (const auto& extension : juce::StringArray::fromTokens (audioFileExtensions, ";", {}))
        if (lower.endsWith ("." + extension))
            return true;

    return false;
}

juce::Array<juce::File> findAudioFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> found;

    // Links are followed, but a link back to a folder already on the way ends there.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                             juce::File::FollowSymlinks::noCycles))
        if (isAudioFile (entry.getFile().getFullPathName()))
            found.add (entry.getFile());

    // Directory iteration promises no particular order; sorting gives the same sequence for the
    // same files.
    found.sort();
    return found;
}

bool isFixedModule (const juce::String& type, const juce::String& id)
{
    // Either match is enough: a module of another type is still fixed if its id is listed.
    return fixedModuleTypes.contains (type) || fixedModuleIds.contains (id);
}
}
