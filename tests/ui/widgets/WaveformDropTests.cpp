/*
 * Checks which dragged files and folders the waveform editor accepts and what it passes on when
 * they are dropped. Each test builds a small tree of files under a temporary root, hands the paths
 * to the editor's drag methods directly, then reads the status text, the drag flag and the drops
 * logged by a listener. The last test sets the viewer's two item rules by hand.
 */
#include "WaveformTestSamples.h"

#include <gtest/gtest.h>

using vardel::WaveformViewerAndEditor;

namespace
{
    struct Drops : ::testing::Test
    {
        Drops()
        {
            root.createDirectory();
            editor.setSize (400, 100);
            editor.addListener (&log);
        }

        ~Drops() override
        {
            editor.removeListener (&log);
            // Passing false keeps the deletion from following symbolic links, which matters for
            // the test that leaves a link loop under the root.
            root.deleteRecursively (false);
        }

        // Creates parent folders as needed and writes one letter of text, so the files that pass
        // as audio do so by extension and not by content.
        juce::File touch (const juce::String& relativePath)
        {
            auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("x");
            return file;
        }

        juce::File root = juce::File::createTempFile ("drops");
        vardel::test::EditorLog log;
        WaveformViewerAndEditor editor { juce::Colour (0xff37c9db) };
    };
}

TEST_F (Drops, FolderWithoutAudioIsRefused)
{
    touch ("texts/a.txt");
    touch ("texts/b.txt");
    const juce::StringArray items { root.getChildFile ("texts").getFullPathName() };

    EXPECT_FALSE (editor.isInterestedInFileDrag (items));
    editor.filesDropped (items, 10, 10);
    EXPECT_TRUE (log.drops.empty());
    EXPECT_EQ (editor.viewer.statusText, "");
}

TEST_F (Drops, DeepAudioFileInAFolderIsAccepted)
{
    // The audio file is four folders down and its extension is in capitals, so the search must go
    // deep and ignore case.
    touch ("deep/a/b/c/Rain.OPUS");
    const juce::StringArray items { root.getChildFile ("deep").getFullPathName() };

    EXPECT_TRUE (editor.isInterestedInFileDrag (items));
    EXPECT_EQ (editor.viewer.lastFileCount, 1);

    editor.fileDragEnter (items, 5, 5);
    EXPECT_TRUE (editor.viewer.isDragOver);
    editor.filesDropped (items, 5, 5);
    ASSERT_EQ (log.drops.size(), 1u);
    // Listeners get the dropped folder's path itself, not the audio file found in it.
    EXPECT_EQ (log.drops[0], items);
    EXPECT_FALSE (editor.viewer.isDragOver);
}

TEST_F (Drops, FilesThatCannotBeImportedAreCountedYetReachTheListeners)
{
    // One of the two items fails, giving the singular message, yet the listener receives the whole
    // list, notes.txt included.
    const juce::StringArray one { touch ("Kick.wav").getFullPathName(), touch ("notes.txt").getFullPathName() };
    editor.filesDropped (one, 0, 0);
    EXPECT_EQ (editor.viewer.statusText, "Sample Failed to Import");
    ASSERT_EQ (log.drops.size(), 1u);
    EXPECT_EQ (log.drops[0], one);

    const juce::StringArray two { touch ("a.mp4").getFullPathName(), touch ("b.doc").getFullPathName(), touch ("c.AIFF").getFullPathName() };
    editor.filesDropped (two, 0, 0);
    // The .mp4 and .doc files count as failures; .AIFF does not.
    EXPECT_EQ (editor.viewer.statusText, "2 Samples Failed to Import");
    EXPECT_EQ (log.drops.size(), 2u);

    editor.filesDropped ({ touch ("d.flac").getFullPathName() }, 0, 0);
    EXPECT_EQ (editor.viewer.statusText, "");

    editor.setEnabled (false);
    editor.filesDropped (one, 0, 0);
    // Still the three earlier drops: a disabled editor passes nothing on.
    EXPECT_EQ (log.drops.size(), 3u);
}

TEST_F (Drops, FolderWithALinkLoopIsSearchedToTheEnd)
{
    const auto wav = touch ("loop/inner/Hit.wav");
    const auto folder = root.getChildFile ("loop");
    // Makes inner/back point to the loop folder above it, so a search that followed it blindly
    // would never end or would list Hit.wav again.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("inner/back"), true));

    const auto found = editor.viewer.collectAudioFiles ({ folder.getFullPathName() });
    EXPECT_EQ (found, juce::StringArray { wav.getFullPathName() });
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ folder.getFullPathName() }));
}

TEST_F (Drops, ItemCountRules)
{
    const auto a = touch ("a.wav").getFullPathName(), b = touch ("b.wav").getFullPathName();
    vardel::WaveformViewer viewer (juce::Colours::white);

    EXPECT_TRUE (viewer.acceptsFiles ({ a }));
    EXPECT_FALSE (viewer.acceptsFiles ({ a, b }));
    EXPECT_FALSE (viewer.acceptsFiles ({}));

    viewer.acceptsFolders = true;
    EXPECT_TRUE (viewer.acceptsFiles ({ a, b }));
    // This rule wins over acceptsFolders: two items now yield an empty list, not just the first
    // item.
    viewer.singleItemOnly = true;
    EXPECT_TRUE (viewer.collectAudioFiles ({ a, b }).isEmpty());
    EXPECT_FALSE (viewer.acceptsFiles ({ a, b }));
}
