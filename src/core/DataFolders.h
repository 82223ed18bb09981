#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The product's data folders and the files it keeps in them. Every operation works on the
// caller's thread, keeps no state and may be called from any thread; failures throw
// vardel::AssetException with a message for the user and the step that failed as context.

/** Joins path parts with the native separator, nothing removed or added at the joins. */
juce::String joinPath (const juce::String& first, const juce::String& second);
juce::String joinPath (const juce::String& first, const juce::String& second, const juce::String& third);

juce::File getProductDataFolder();
juce::File getUserDataFolder();
juce::File getTempFolder();
juce::File getManualFolder();
juce::File getWebViewUserDataFolder();

/** Options for every embedded web view: its user-data folder and background colour. */
juce::WebBrowserComponent::Options makeWebViewOptions();

/** samplesPath.txt, which records the factory-asset root. */
juce::File getSamplesPathFile();

/** The factory-asset root: the text of samplesPath.txt (stored paths of other systems
    translated), or the product data folder when that file is missing or empty. Never creates it. */
juce::String readSamplesPath();

juce::File getFactoryAssetsFolder();

namespace vardel
{
    /** The factory content's impulse responses: the factory-asset root joined with "IRs". */
    juce::String getImpulseResponseFolder();
}

/** True when the factory collection folder holds more than one sub-folder. */
bool countFactoryAssetFolders();

/** Records a new factory-asset root; with shouldMove, first moves the Factory Assets folder
    there (copied, checked file by file, recorded, and only then removed at the old root).
    A failure before the new root is recorded leaves the old one as it was. */
bool moveFactoryAssets (const juce::String& newRoot, bool shouldMove);

juce::File getDragAndDropFolder();
juce::File getDefaultDragAndDropFolder();
bool setDragAndDropFolder (const juce::File& folder);
void createDragAndDropDirs (const juce::File& folder);
juce::File getMixRecordingsFolder();
juce::File getStemRecordingsFolder();

juce::File getEmbeddingsCacheFile();
juce::File getEmbeddingsStatusFile();
/** The preset-tag index's cache ".ttpEmbCache" and its watcher's status ".ttpStatus". */
juce::File getPresetTagCacheFile();
juce::File getPresetTagStatusFile();
/** The audio dataset's embeddings.json. */
juce::File getAudioDatasetFile();
/** The sentence encoder's model file, ".ttpmodel" in the text-search resources. */
juce::File getEncoderModelFile();
void deleteEmbeddingsCache();
void deleteEmbeddingsStatus();

/** Creates and checks the data folders and their settings at start-up. A factory-asset root
    that does not exist (a drive not connected, a folder moved) does not stop it: the other
    folders are set up and the result is a notice for the user naming where the factory
    library is expected. Returns the empty text when all is well; throws for other failures. */
juce::String initialiseDataFolders();
