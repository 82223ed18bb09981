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
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}
}
