/*
 * Saves images as PNG files for a person to look at and compares images pixel by pixel. Each write
 * works out the folder afresh, so a changed environment variable applies to the next one.
 */
#include "support/Snapshots.h"

namespace vardel::test
{
juce::File snapshotFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VARDEL_SNAPSHOT_DIR", {});
    return configured.isNotEmpty() ? juce::File (configured)
                                   : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("snapshots");
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = snapshotFolder();
    folder.createDirectory();

    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so without this an old image would stay in
    // front of the new one.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
}
