/*
 * Checks which files a drag from the recorder area carries, what those files are called, and what
 * happens when they are dropped outside the window. A test first gives the recorder a take or a
 * render, then asks the area for its files or starts a drag. DragTest needs no mouse and counts
 * the area's used and delivered callbacks. DesktopDragTest adds a window and a simulated mouse,
 * and there each beginDrag is paired with an endDrag, so the next press does not meet the old drag
 * image. The external drop is tested by calling prepareExternalDrop directly.
 */
#include "support/AnalyticsRecorder.h"
#include "support/DesktopMouse.h"

#include "RecorderAreaTestSupport.h"

using vardel::Recorder;
using vardel::RecorderContainerArea;
using namespace vardel::test;

namespace
{
    struct DragTest : public RecorderAreaFixture
    {
        // The lambdas capture this and write to the two counters, so tests can tell a drag that
        // merely started (used) from one whose files were handed over (delivered).
        DragTest()
        {
            area.onRecordingUsed = [this] { ++used; };
            area.onRecordingDelivered = [this] { ++delivered; };
        }

        // Recorder 0 gets the bare preset name, and recorders 1 to 4 get the preset, an underscore
        // and labels[i - 1]. With "Rain" and "Wind" as the second label, recorder 2 becomes
        // "Rain_Wind"; an empty label leaves "Rain_".
        void nameTracks (const juce::String& preset, const juce::StringArray& labels)
        {
            recorder.setRecorderName (0, preset);
            for (int i = 1; i < 5; ++i)
                recorder.setRecorderName (i, preset + "_" + labels[i - 1]);
        }

        /** A render's files (mix first) written into the mix and stem folders. */
        std::vector<juce::File> renderResult (const juce::File& folder, const juce::StringArray& names)
        {
            std::vector<juce::File> files;
            for (int i = 0; i < names.size(); ++i)
            {
                // Position alone decides the folder: the first name goes into Mix, the others into
                // Stem. Callers must therefore list the mix first.
                const auto file = folder.getChildFile (i == 0 ? "Mix" : "Stem").getChildFile (names[i]);
                file.getParentDirectory().createDirectory();
                // Four characters of text are enough, because these tests compare paths and
                // existence and do not read audio.
                file.replaceWithText ("RIFF");
                files.push_back (file);
            }
            // The files are set before the state changes, so the result is already in place when
            // the recorder reports a render.
            recorder.setRenderResult (files, 2.0);
            recorder.setState (Recorder::renderResult);
            settle();
            return files;
        }

        static juce::StringArray namesOf (const juce::StringArray& paths)
        {
            juce::StringArray names;
            // An empty path stays as an empty entry, so the result keeps the length and order of
            // the input.
            for (const auto& path : paths)
                names.add (path.isEmpty() ? juce::String() : juce::File (path).getFileName());
            return names;
        }

        AnalyticsRecorder analytics;
        RecorderContainerArea area { recorder, thumbnail, [this] { ++refreshes; }, source, viewMode };
        int used = 0, delivered = 0;
    };
}

TEST_F (DragTest, EveryDragOfATakeExportsNewCopiesNamedByTheNamer)
{
    nameTracks ("Rain", { "", "Wind", "", "" });
    recordTake();

    EXPECT_EQ (namesOf (area.getRecordingFiles (false)), juce::StringArray ("VS_Rain_1.wav"));
    // The same request a second time exports again under the next number instead of handing back
    // the first file.
    EXPECT_EQ (namesOf (area.getRecordingFiles (false)), juce::StringArray ("VS_Rain_2.wav"));

    const auto stems = area.getRecordingFiles (true);
    ASSERT_EQ (stems.size(), 4);
    // stems[1] belongs to recorder 2, whose label is "Wind". Its number is 1 although the mix has
    // already reached 2, so each name counts on its own.
    EXPECT_EQ (juce::File (stems[1]), dragFolder.getChildFile ("Stem/VS_Rain_Wind_1.wav"));
    EXPECT_TRUE (juce::File (stems[1]).existsAsFile());
    // The first mix copy must survive the second export, since a host may still refer to a file
    // dropped earlier.
    EXPECT_TRUE (dragFolder.getChildFile ("Mix/VS_Rain_1.wav").existsAsFile());
}

TEST_F (DragTest, APresetNameWithSeparatorsAndControlCharactersGivesOneFileInsideMix)
{
    // The slash would open a subfolder if it reached the path unchanged; the colon and the line
    // feed are further characters that must not end up in the file name.
    nameTracks ("Rain/Heavy: take\n2", { "", "", "", "" });
    recordTake();

    const auto files = area.getRecordingFiles (false);
    ASSERT_EQ (files.size(), 1);
    const juce::File file (files[0]);
    EXPECT_EQ (file.getParentDirectory(), dragFolder.getChildFile ("Mix"));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.getFileName().containsAnyOf ("/:\n\\"));
    // The search is recursive and counts folders too, so a subfolder made from "Rain/Heavy" would
    // raise the count above one.
    EXPECT_EQ (dragFolder.getChildFile ("Mix").findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
}

TEST_F (DragTest, ARenderGivesItsMixFirstAndAOneTrackRenderHasNoStems)
{
    const auto files = renderResult (dragFolder, { "VS_Rain_3.wav", "VS_Rain_Wind_3.wav", "VS_Rain_stem1_3.wav", "VS_Rain_stem2_3.wav",
                                                   "VS_Rain_stem3_3.wav" });
    // A render is handed over by its existing path, with no new copy or number, unlike a take.
    EXPECT_EQ (area.getRecordingFiles (false), juce::StringArray (files[0].getFullPathName()));
    EXPECT_EQ (namesOf (area.getRecordingFiles (true)),
               juce::StringArray ({ "VS_Rain_Wind_3.wav", "VS_Rain_stem1_3.wav", "VS_Rain_stem2_3.wav", "VS_Rain_stem3_3.wav" }));

    // With the mix as the only file, nothing is left for the stem list. Starting a stem drag must
    // then do nothing, and used stays at zero.
    renderResult (dragFolder, { "VS_Rain_4.wav" });
    EXPECT_TRUE (area.getRecordingFiles (true).isEmpty());
    area.startDrag (true);
    EXPECT_FALSE (area.isDragAndDropActive());
    EXPECT_EQ (used, 0);
}

TEST_F (DragTest, WithoutAResultOrWithAFailedExportNoDragStarts)
{
    // No take or render exists yet, so this covers the case before there is a result at all.
    area.startDrag (false);
    EXPECT_FALSE (area.isDragAndDropActive());

    // Tracks that never recorded have no take to copy: their paths come back empty.
    recorder.setState (Recorder::finished);
    settle();
    const auto files = area.getRecordingFiles (false);
    // A failed export still yields one entry, which is empty. Code that checks only the size of
    // the list would take this for a file.
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].isEmpty());
    area.startDrag (false);
    EXPECT_FALSE (area.isDragAndDropActive());
    EXPECT_EQ (used, 0);
}

//==============================================================================
namespace
{
    struct DesktopDragTest : public DragTest
    {
        void SetUp() override
        {
            // GTEST_SKIP returns from SetUp, so the window is not shown and the test body does not
            // run.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "drags need a display: run under xvfb-run";

            holder.setVisible (true);
        }

        /** Presses on the component and drags a little, staying inside the window, until the
            area's drag has begun (the drag source may see the first moves late). */
        void beginDrag (juce::Component& source)
        {
            const auto from = holder.boundsOf (source).getCentre().toFloat();
            desktop.press (from);
            last = from.translated (30.0f, -30.0f);
            desktop.dragTo (last);

            // The nudges alternate between 2 pixels right and 2 pixels left, so the pointer stays
            // beside the first drag point. After 20 tries the loop gives up silently, which is why
            // tests assert isDragAndDropActive themselves.
            for (int nudge = 0; nudge < 20 && ! area.isDragAndDropActive(); ++nudge)
            {
                last = last.translated (nudge % 2 == 0 ? 2.0f : -2.0f, 0.0f);
                desktop.dragTo (last, 2);
            }
        }

        /** Releases the mouse and waits for the drag image to go: it snaps back onto the
            waveform and fades there in a window of its own, which would take the next press. */
        void endDrag()
        {
            desktop.release (last);
            // Both conditions are needed: the drag can be over while its image still exists as an
            // extra desktop window. The wait ends once the window count is back to windowsAtStart,
            // or fails after 3 seconds.
            EXPECT_TRUE (pumpMessagesUntil ([this]
            {
                return ! area.isDragAndDropActive() && juce::Desktop::getInstance().getNumComponents() <= windowsAtStart;
            }, 3000));
        }

        juce::DragAndDropTarget::SourceDetails details()
        {
            // The description comes from the running drag, so this is meant to be called between
            // beginDrag and endDrag. The source component is the waveform whichever button began
            // the drag.
            return { area.getCurrentDragDescription(), &area.thumbnailViewer, {} };
        }

        AreaHolder holder { area };
        DesktopMouse desktop { holder };
        // Members are initialised in order of declaration, so any windows that holder and desktop
        // open are already in this count. Moving it above them could make endDrag wait in vain.
        const int windowsAtStart = juce::Desktop::getInstance().getNumComponents();
        // Where beginDrag left the pointer; endDrag releases the button at this point.
        juce::Point<float> last;
    };

    juce::File decodeFileUri (const juce::String& uri)
    {
        EXPECT_TRUE (uri.startsWith ("file:///")) << uri;
        return juce::File (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)));
    }
}

TEST_F (DesktopDragTest, ADragEndingInsideTheWindowDropsAndLogsNothing)
{
    nameTracks ("Rain", { "", "", "", "" });
    recordTake();

    beginDrag (area.stereoDragButton);
    ASSERT_TRUE (area.isDragAndDropActive());
    EXPECT_EQ (area.getCurrentDragDescription().toString(), dragFolder.getChildFile ("Mix/VS_Rain_1.wav").getFullPathName());
    EXPECT_EQ (used, 1);
    endDrag();

    // Starting the drag counted as used, but releasing inside the window must neither log an event
    // nor count as delivered.
    EXPECT_EQ (analytics.count ("Dragged Recording"), 0);
    EXPECT_EQ (delivered, 0);

    // The waveform drags the mix too, once per press.
    beginDrag (area.thumbnailViewer);
    ASSERT_TRUE (area.isDragAndDropActive());
    EXPECT_EQ (area.getCurrentDragDescription().toString(), dragFolder.getChildFile ("Mix/VS_Rain_2.wav").getFullPathName());
    EXPECT_EQ (used, 2);
    endDrag();
}

TEST_F (DesktopDragTest, TheExternalDropGetsEncodedUrisOfTheKeptListEvenWithCommasInTheFolder)
{
    const auto folder = dragFolder.getChildFile ("Takes, 2025");
    ScopedSetting path { settings_keys::drag_and_drop_path, folder.getFullPathName() };
    folder.createDirectory();
    // The second name holds a literal "%20", so its percent sign must be escaped as well. Left as
    // it is, one decoding would turn "c%20#" into "c #" and name another file.
    const auto files = renderResult (folder, { "100% Rain #1.wav", "a b,c%20#.wav", "Wind 2.wav" });

    beginDrag (area.stemDragButton);
    ASSERT_TRUE (area.isDragAndDropActive());
    EXPECT_EQ (area.getDragFiles(), juce::StringArray (files[1].getFullPathName(), files[2].getFullPathName()));

    juce::StringArray dropped;
    // Starts as true so that the check below proves the call cleared it; the host may copy the
    // files but not move them.
    bool canMove = true;
    ASSERT_TRUE (area.prepareExternalDrop (details(), dropped, canMove));
    EXPECT_FALSE (canMove);
    ASSERT_EQ (dropped.size(), 2);
    EXPECT_EQ (decodeFileUri (dropped[0]), files[1]);
    EXPECT_EQ (decodeFileUri (dropped[1]), files[2]);
    EXPECT_FALSE (dropped[0].containsAnyOf (" #,")) << dropped[0];
    // The event and the delivered callback come from preparing the drop, before the mouse button
    // is released.
    EXPECT_EQ (analytics.count ("Dragged Recording"), 1);
    EXPECT_EQ (analytics.getEvents().back().parameters["DnD type"], "Stems");
    EXPECT_EQ (analytics.getEvents().back().parameters["Type"], "Render");
    EXPECT_EQ (delivered, 1);
    endDrag();
}

TEST_F (DesktopDragTest, FilesDeletedBeforeTheDropAreLeftOutAndNoneLeftMeansNoDrop)
{
    nameTracks ("Rain", { "", "", "", "" });
    recordTake();

    beginDrag (area.stereoDragButton);
    const juce::File mix (area.getDragFiles()[0]);
    // The file vanishes after the drag has begun, so the list made at the start is out of date
    // when the drop is prepared.
    ASSERT_TRUE (mix.deleteFile());

    juce::StringArray dropped;
    bool canMove = false;
    EXPECT_FALSE (area.prepareExternalDrop (details(), dropped, canMove));
    EXPECT_TRUE (dropped.isEmpty());
    EXPECT_EQ (analytics.count ("Dragged Recording"), 0);
    EXPECT_EQ (delivered, 0);
    endDrag();

    // A new press exports a new copy, so the earlier deletion does not affect this drag.
    beginDrag (area.stereoDragButton);
    ASSERT_TRUE (area.prepareExternalDrop (details(), dropped, canMove));
    EXPECT_EQ (decodeFileUri (dropped[0]).getParentDirectory(), dragFolder.getChildFile ("Mix"));
    EXPECT_EQ (analytics.getEvents().back().parameters["DnD type"], "Mix");
    EXPECT_EQ (analytics.getEvents().back().parameters["Type"], "Recording");
    endDrag();
}
