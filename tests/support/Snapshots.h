#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vardel::test
{
    /** Where tests put their screenshots for review: VARDEL_SNAPSHOT_DIR, else "snapshots"
        beside the test program. */
    juce::File snapshotFolder();

    /** Writes the image as <name>.png into the snapshot folder; the file written. */
    juce::File writeSnapshot (const juce::Image& image, const juce::String& name);

    /** The same size and every pixel alike. */
    bool imagesEqual (const juce::Image& a, const juce::Image& b);
}
