/*
 * Takes the start-up notice from the folder set-up's return value or from a caught AssetException,
 * then writes and flushes it to stdout unless it is empty.
 */
#include "core/AssetManager.h"

#include "core/DataFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

AssetManager::AssetManager()
{
    if (juce::PluginHostType().isPluginval())
        return;

    try
    {
        startupNotice = initialiseDataFolders();
    }
    catch (const vardel::AssetException& failure)
    {
        startupNotice = failure.what();
    }

    if (startupNotice.isNotEmpty())
    {
        std::fputs ((startupNotice + "\n").toRawUTF8(), stdout);
        std::fflush (stdout);
    }
}
