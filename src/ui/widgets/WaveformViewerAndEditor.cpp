#include "ui/widgets/WaveformViewerAndEditor.h"

#include "constants/ModuleSystemConstants.h"
#include "core/ResourceLock.h"
#include "platform/Cursors.h"

namespace vardel
{
WaveformViewerAndEditor::WaveformViewerAndEditor (juce::Colour waveformColour)
    : viewer (waveformColour), panCursor (platform::draggingHandCursor())
{
    viewer.acceptsFolders = true;
    viewer.singleItemOnly = false;
    viewer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (viewer);
    addAndMakeVisible (grainDisplay);
    addMouseListener (this, true);
}

WaveformViewerAndEditor::~WaveformViewerAndEditor()
{
    removeMouseListener (this);
}

void WaveformViewerAndEditor::addListener (Listener* listener)
{
    listeners.add (listener);
}

void WaveformViewerAndEditor::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void WaveformViewerAndEditor::setSampleSource (ResourceLock& lock, SampleEngine& source)
{
    auto* sourceEngine = &source;

    // The engine itself is passed as the buffer, so a hidden viewer points to it until its next
    // paint.
    viewer.setBuffer (*sourceEngine);
    bufferLength = sourceEngine->getNumSamples();
    sampleRate = (float) sourceEngine->getSampleFileRate (0);
    notifyVisibleRangeChanged();

    grainDisplay.grains = &sourceEngine->grains;
    grainDisplay.totalSamples = bufferLength;
    grainDisplay.numChannels = sourceEngine->getNumChannels();
    // Must be set before updateRegions, which reads the samples through this member.
    engine = sourceEngine;
    grainDisplay.source = &lock;
    grainDisplay.engine = sourceEngine;

    // An engine without samples leaves the regions and ranges as they were; mouseDrag compares the
    // counts before it edits.
    if (! sourceEngine->samples.isEmpty())
        updateRegions();
}

void WaveformViewerAndEditor::setStatusText (const juce::String& text)
{
    // The text appears while the viewer has no waveform, and its wording also decides its colour
    // there.
    viewer.statusText = text;
    viewer.repaint();
}

void WaveformViewerAndEditor::clear()
{
    viewer.clearWaveform();
    viewer.sampleName.clear();
    viewer.repaint();

    grainDisplay.grains = nullptr;
    grainDisplay.source = nullptr;
    // With this pointer null, timerCallback returns at once and stops touching the engine's
    // grains.
    grainDisplay.engine = nullptr;
}

void WaveformViewerAndEditor::setChildComponentIDs (const juce::String& id)
{
    grainDisplay.setComponentID (id);
    viewer.setComponentID (id);
}

void WaveformViewerAndEditor::showFileChooser()
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::canSelectMultipleItems;

    // Turns null if the editor is deleted before the choice comes back, and the callback then does
    // nothing.
    juce::Component::SafePointer<WaveformViewerAndEditor> safeThis (this);

    fileDialog.launch (this, "Select file", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), audioFileWildcards, flags,
                       [safeThis] (const juce::Array<juce::File>& chosen)
    {
        if (safeThis == nullptr)
            return;

        juce::StringArray paths;
        for (const auto& file : chosen)
            paths.add (file.getFullPathName());

        // Chosen files take the same route as dropped ones, with the same extension count and
        // listener call. An empty choice leaves the status text alone.
        if (! paths.isEmpty())
            safeThis->filesDropped (paths, 0, 0);
    });
}

// ---- ranges --------------------------------------------------------------------------------

juce::Range<int> WaveformViewerAndEditor::constrain (juce::Range<int> range, juce::Range<int> into)
{
    // Shifts the range into the other one and keeps its length; a range at least as long becomes
    // the whole of it. Within 100..200, 180..230 becomes 150..200 and 90..120 becomes 100..130.
    const int n = range.getLength();

    if (n >= into.getLength())
        return into;

    const int start = range.getStart() < into.getStart() ? into.getStart() : juce::jmin (range.getStart(), into.getEnd() - n);
    return { start, start + n };
}

void WaveformViewerAndEditor::applyNormalisedRange()
{
    // An empty total keeps this full range, which avoids a division by zero.
    juce::Range<float> normalised (0.0f, 1.0f);

    if (const int total = totalRange.getLength(); total != 0)
    {
        // No start is subtracted because updateRegions makes totalRange begin at 0. With a total
        // of 1000, a view of 250..500 becomes 0.25..0.5.
        const float start = (float) visibleRange.getStart() / (float) total;
        normalised = { start, juce::jmax ((float) visibleRange.getEnd() / (float) total, start) };
    }

    // Both children and this component get the same fractions, which keeps waveform, grains and
    // selection markers lined up.
    viewer.setVisibleRange (normalised);
    grainDisplay.setVisibleRange (normalised);
    setVisibleRange (normalised);
}

juce::Range<float> WaveformViewerAndEditor::rangeRelativeToLimit() const
{
    const int length = limitRange.getLength();

    if (length == 0)
        return { 0.0f, 1.0f };

    // Measured from the start of the shown sample, unlike applyNormalisedRange. With a limit of
    // 1000..3000, a view of 1500..2000 gives 0.25..0.5.
    const float start = (float) (visibleRange.getStart() - limitRange.getStart()) / (float) length;
    return { start, juce::jmax ((float) (visibleRange.getEnd() - limitRange.getStart()) / (float) length, start) };
}

void WaveformViewerAndEditor::notifyVisibleRangeChanged()
{
    const auto range = rangeRelativeToLimit();
    listeners.call ([range] (Listener& l) { l.visibleRangeChanged (range); });
}

void WaveformViewerAndEditor::updateRegions()
{
    // Rebuilt regions start with their hover flags off, while hoveredRegion keeps its old index;
    // users of that index therefore check it against the new list.
    regions.clear();

    const int count = engine != nullptr ? engine->samples.size() : 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& record = engine->samples.getReference (i);
        WaveformRegion region;
        region.regionStart = record.offset;
        region.regionEnd = record.length > 0 ? record.offset + record.length : record.offset;
        // The selection is in joined-buffer samples like the region itself, so no offset is added.
        region.selectionStart = record.selectionStart.load();
        const int selectionLength = record.selectionLength.load();
        region.selectionEnd = selectionLength > 0 ? region.selectionStart + selectionLength : region.selectionStart;
        regions.push_back (region);
    }

    if (! regions.empty())
    {
        // The last region's end stands for the whole length, which relies on the samples being
        // stored in order of offset. Samples of 1000 and 500 laid end to end give 1500.
        totalLength = regions.back().regionEnd;
        totalRange = { 0, juce::jmax (0, totalLength) };
        // showRegion needs totalRange to constrain against. If zooming is off it returns early,
        // and the limit and view stay at the whole buffer.
        limitRange = visibleRange = totalRange;
        showRegion (shownRegion);
    }
    else
    {
        totalLength = 0;
        totalRange = limitRange = visibleRange = {};
    }
}

void WaveformViewerAndEditor::showRegion (int index)
{
    // Remembered even if nothing can be shown yet, because updateRegions and resized pass it in
    // again.
    shownRegion = index;

    if (! zoomEnabled || totalLength <= 0)
        return;

    const auto* record = engine != nullptr ? engine->samples.find (index) : nullptr;
    const int start = record != nullptr ? record->offset : 0;
    const int length = record != nullptr ? juce::jmax (0, record->length) : 0;

    // Limit and view become equal, so showing a sample also undoes its zoom. Without a record both
    // are empty at 0, and listeners receive 0..1.
    limitRange = visibleRange = constrain ({ start, start + length }, totalRange);
    applyNormalisedRange();
    notifyVisibleRangeChanged();
}

void WaveformViewerAndEditor::zoom (float amount)
{
    if (! zoomEnabled || totalLength <= 0)
        return;

    const int p = mouseSample;
    const double factor = 1.0 + (double) amount;
    // Both ends scale their distance from the mouse, so the sample under it keeps its place unless
    // constrain shifts the view. With the mouse at 400 and a view of 0..1000, an amount of -0.5
    // gives 200..700.
    const int a = p + (int) ((double) (visibleRange.getStart() - p) * factor);
    const int b = p + (int) ((double) (visibleRange.getEnd() - p) * factor);
    // An amount below -1 makes the factor negative and swaps the ends, so they are sorted here.
    const juce::Range<int> zoomed (juce::jmin (a, b), juce::jmax (a, b));

    // A result of minimumVisibleLength or shorter is dropped and the view stays; listeners are
    // still called with the unchanged range.
    if (zoomed.getLength() > minimumVisibleLength)
        visibleRange = constrain (zoomed, limitRange);

    applyNormalisedRange();
    notifyVisibleRangeChanged();
}

void WaveformViewerAndEditor::setScrollPosition (float proportion)
{
    // In a limit of 1000..3000 with a view 500 long, 0.875 asks for 2750, and constrain pulls the
    // view back to 2500..3000.
    const int start = limitRange.getStart() + (int) ((float) limitRange.getLength() * proportion);
    const int length = juce::jmax (0, visibleRange.getLength());

    visibleRange = constrain ({ start, start + length }, limitRange);
    applyNormalisedRange();
    repaint();
}

// ---- mouse ---------------------------------------------------------------------------------

int WaveformViewerAndEditor::sampleAtX (int x) const
{
    // A width of at least 1 prevents a division by zero before layout. In a 200 pixel editor
    // showing 1000..2000, x 50 is sample 1250. x is not clamped, so a drag beyond the edge gives
    // samples outside the view.
    const int width = juce::jmax (1, getWidth());
    return visibleRange.getStart() + (int) ((double) x / (double) width * (double) visibleRange.getLength());
}

bool WaveformViewerAndEditor::hasValidHoveredRegion() const noexcept
{
    // Rejects the initial -1 as well as an index left over from a longer list.
    return juce::isPositiveAndBelow (hoveredRegion, (int) regions.size());
}

void WaveformViewerAndEditor::updateHoverState()
{
    // Updated before the early return because zoom uses it as its fixed point even when region
    // editing is off.
    mouseSample = sampleAtX (lastMouseX);

    if (! regionsEnabled || totalLength <= 0 || regions.empty())
        return;

    const int width = juce::jmax (1, getWidth());
    // Converts the handle reach from pixels to samples, so it stays the same size on screen at any
    // zoom: 5 pixels of 500 in a view of 10000 samples are 100 samples.
    const int tolerance = (int) ((double) handleTolerance / (double) width * (double) visibleRange.getLength());
    const int lowerEdge = (int) ((float) getHeight() * lowerAreaProportion);
    bool anyChanged = false;

    const auto setFlag = [&anyChanged] (bool& flag, bool& changed, bool value)
    {
        changed = flag != value;
        flag = value;
        anyChanged = anyChanged || changed;
    };

    for (size_t i = 0; i < regions.size(); ++i)
    {
        auto& r = regions[i];
        // The end is excluded, so a sample on the border of two adjoining regions belongs to the
        // later one.
        const bool inside = r.regionStart <= mouseSample && mouseSample < r.regionEnd;

        setFlag (r.inside, r.insideChanged, inside);
        setFlag (r.inLowerArea, r.lowerAreaChanged,
                 r.selectionStart <= mouseSample && mouseSample < r.selectionEnd && lastMouseY > lowerEdge);
        // Requiring the mouse to be inside keeps a neighbour's handle on a shared border from
        // being picked.
        setFlag (r.nearStart, r.nearStartChanged, inside && std::abs (r.selectionStart - mouseSample) < tolerance);
        setFlag (r.nearEnd, r.nearEndChanged, inside && std::abs (r.selectionEnd - mouseSample) < tolerance);

        // Keeps the last region hovered when the mouse is over none; updateDragMode checks the
        // inside flag for that reason.
        if (inside)
            hoveredRegion = (int) i;
    }

    if (anyChanged)
    {
        updateDragMode();
        repaint();
    }
}

void WaveformViewerAndEditor::updateDragMode()
{
    // Handles take priority over the lower area. When both ends are in reach, as in a very short
    // selection, the choice waits for the first drag movement. Anywhere else the mode stays
    // noDrag, which mouseDown takes as the start of a new selection.
    dragMode = noDrag;

    if (hasValidHoveredRegion())
    {
        const auto& r = regions[(size_t) hoveredRegion];

        if (r.inside)
        {
            if (r.nearStart && r.nearEnd)
                dragMode = dragEither;
            else if (r.nearStart)
                dragMode = dragStart;
            else if (r.nearEnd)
                dragMode = dragEnd;
            else if (r.inLowerArea)
                dragMode = moveSelection;
        }
    }

    setCursorForDragMode();
}

void WaveformViewerAndEditor::setCursorForDragMode()
{
    // The cursor goes on the grain display because it covers the editor's full area, above the
    // viewer.
    switch (dragMode)
    {
        case moveSelection: grainDisplay.setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case dragStart:
        case dragEnd:
        case dragEither: grainDisplay.setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
        default: grainDisplay.setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void WaveformViewerAndEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    lastMouseX = e.x;
    lastMouseY = e.y;
    updateHoverState();
}

void WaveformViewerAndEditor::mouseEnter (const juce::MouseEvent&)
{
    viewer.isHovered = true;
    viewer.repaint();
}

void WaveformViewerAndEditor::mouseExit (const juce::MouseEvent&)
{
    viewer.isHovered = false;

    for (auto& r : regions)
    {
        // Flags that were on are marked as changed, then cleared, so the markers lose their
        // highlight.
        r.insideChanged = r.inside;
        r.lowerAreaChanged = r.inLowerArea;
        r.nearStartChanged = r.nearStart;
        r.nearEndChanged = r.nearEnd;
        r.inside = r.inLowerArea = r.nearStart = r.nearEnd = false;
    }

    viewer.repaint();
    repaint();
}

void WaveformViewerAndEditor::mouseDown (const juce::MouseEvent& event)
{
    // With no regions there is nothing to edit, so a click of any button opens the file chooser.
    if (regions.empty())
    {
        showFileChooser();
        return;
    }

    const auto e = event.getEventRelativeTo (this);
    lastMouseX = e.x;
    lastMouseY = e.y;

    isMiddleDragging = e.mods.isMiddleButtonDown();
    if (isMiddleDragging)
        grainDisplay.setMouseCursor (panCursor);

    if (dragMode == noDrag && e.mods.isLeftButtonDown() && hasValidHoveredRegion())
    {
        auto& r = regions[(size_t) hoveredRegion];
        const int q = juce::jlimit (r.regionStart, r.regionEnd, sampleAtX (e.x));
        // Collapses the selection to the clicked sample. With both ends under the mouse,
        // updateHoverState then leads to dragEither, and a drag can open the selection to either
        // side. The engine does not get the new values until a drag changes the selection.
        r.selectionStart = r.selectionEnd = q;
        updateHoverState();
        repaint();
    }
}

void WaveformViewerAndEditor::mouseDrag (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);

    if (isMiddleDragging && zoomEnabled && totalLength > 0)
    {
        const int width = juce::jmax (1, getWidth());
        // Moving the mouse 10 pixels right in a 500 pixel editor showing 1000 samples shifts the
        // view by -20, so the waveform follows the pointer.
        const int offset = (int) ((double) (lastMouseX - e.x) / (double) width * (double) visibleRange.getLength());
        visibleRange = constrain (visibleRange + offset, limitRange);
        // Each event contributes just its own step; without this the earlier distance would be
        // added again.
        lastMouseX = e.x;
        applyNormalisedRange();
        notifyVisibleRangeChanged();
        repaint();
        return;
    }

    if (! regionsEnabled || totalLength <= 0)
        return;

    // The region index is also used to find the engine's record, so both lists must have the same
    // length.
    if (engine == nullptr || engine->samples.size() != (int) regions.size() || ! hasValidHoveredRegion())
        return;

    const int m = sampleAtX (e.x);
    // The movement is measured from the previous event. Hover flags are not recalculated during a
    // drag, so the chosen handle stays active even if the mouse runs ahead of it.
    const int delta = m - mouseSample;
    mouseSample = m;

    auto& r = regions[(size_t) hoveredRegion];
    // Taken before the switch because the dragEither case overwrites dragMode.
    const bool pickedHandle = dragMode == dragEither;

    switch (dragMode)
    {
        case moveSelection:
        {
            // Keeps the selection's length and stops at the region's edges: in 0..1000, moving
            // 800..900 by 300 gives 900..1000.
            const auto moved = constrain (juce::Range<int> (r.selectionStart, r.selectionEnd) + delta, { r.regionStart, r.regionEnd });
            r.selectionStart = moved.getStart();
            r.selectionEnd = moved.getEnd();
            break;
        }
        case dragStart:
            // The start stops at the end instead of crossing it: 200..500 moved by 400 becomes the
            // empty selection 500..500. The inner jmax keeps the upper limit from falling below
            // the lower one.
            r.selectionStart = juce::jlimit (r.regionStart, juce::jmax (r.regionStart, r.selectionEnd), r.selectionStart + delta);
            r.selectionEnd = juce::jmax (r.selectionEnd, r.selectionStart);
            break;
        case dragEnd:
            r.selectionEnd = juce::jlimit (juce::jmin (r.selectionStart, r.regionEnd), r.regionEnd, r.selectionEnd + delta);
            r.selectionStart = juce::jmin (r.selectionStart, r.selectionEnd);
            break;
        case dragEither:
            // Moving left picks the start handle; moving right, or a movement of less than a
            // sample, picks the end.
            r.nearStart = delta < 0;
            r.nearEnd = ! r.nearStart;
            dragMode = r.nearStart ? dragStart : dragEnd;
            setCursorForDragMode();
            break;
        default:
            break;
    }

    // The drag that only picks a handle moves nothing yet.
    if (! pickedHandle && (dragMode == moveSelection || dragMode == dragStart || dragMode == dragEnd))
    {
        selectionDirty = true;
        repaint();
    }

    if (selectionDirty)
        writeSelectionToEngine (hoveredRegion);
}

void WaveformViewerAndEditor::writeSelectionToEngine (int index)
{
    // Needs a non-null engine and a valid region index, both checked by mouseDrag.
    if (auto* record = engine->samples.find (index))
    {
        const auto& r = regions[(size_t) index];
        record->selectionStart.store (r.selectionStart);
        // The record holds a length rather than an end; updateRegions adds it back to the start.
        record->selectionLength.store (r.selectionEnd - r.selectionStart);
    }
}

void WaveformViewerAndEditor::mouseUp (const juce::MouseEvent& event)
{
    isMiddleDragging = event.mods.isMiddleButtonDown();
    // Replaces the panning cursor with the one that fits the current drag mode.
    setCursorForDragMode();

    if (! selectionDirty)
        return;

    selectionDirty = false;

    std::vector<std::pair<int, int>> selections;
    if (engine != nullptr)
        for (int i = 0; i < engine->samples.size(); ++i)
            selections.push_back (engine->getSelectionRangeInSample (i));

    listeners.call ([this, &selections] (Listener& l) { l.selectionsChanged (this, selections); });
}

void WaveformViewerAndEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A child passes its wheel events up as well as to its mouse listeners: take them once.
    if (e.eventComponent == this && e.originalComponent != this)
        return;

    if (zoomEnabled && totalLength > 0)
        zoom (-wheel.deltaY * 0.1f);
}

// ---- drawing -------------------------------------------------------------------------------

void WaveformViewerAndEditor::paintOverChildren (juce::Graphics& g)
{
    if (! isEnabled() || ! regionsEnabled || totalLength < 1)
        return;

    const float total = (float) totalRange.getLength();
    if (total <= 0.0f)
        return;

    const auto mapped = [this, total] (int fromSample, float fromY, int toSample, float toY)
    {
        // Works in fractions of the total horizontally and 0 to 1 vertically, and the inherited
        // transform places the result. With a total of 2000, a selection of 500..1000 starts at
        // 0.25 and is 0.25 wide.
        const float x1 = (float) fromSample / total, x2 = (float) toSample / total;
        return juce::Rectangle<float> (x1, fromY, x2 - x1, toY - fromY).transformedBy (transform);
    };

    for (const auto& r : regions)
    {
        g.setColour (shadeColour);
        // Darkens what lies outside the selection, so an empty selection leaves the whole region
        // shaded.
        g.fillRect (mapped (r.regionStart, 0.0f, r.selectionStart, 1.0f));
        g.fillRect (mapped (r.selectionEnd, 0.0f, r.regionEnd, 1.0f));

        // Follows the priority in updateDragMode: the area lights up when a drag would move the
        // selection, not when a handle is in reach.
        if (r.inLowerArea && ! r.nearStart && ! r.nearEnd)
        {
            g.setColour (lowerAreaColour);
            g.fillRect (mapped (r.selectionStart, lowerAreaProportion, r.selectionEnd, 1.0f));
        }

        g.setColour (r.nearStart ? markerActiveColour : markerColour);
        drawTransformedLine (g, { (float) r.selectionStart / total, 0.0f, (float) r.selectionStart / total, 1.0f }, 2.0f);
        g.setColour (r.nearEnd ? markerActiveColour : markerColour);
        drawTransformedLine (g, { (float) r.selectionEnd / total, 0.0f, (float) r.selectionEnd / total, 1.0f }, 2.0f);
    }
}

void WaveformViewerAndEditor::resized()
{
    ZoomableComponent::resized();
    viewer.setBounds (getLocalBounds());
    grainDisplay.setBounds (getLocalBounds());
    // Showing the region again resets the view, so a zoom does not survive a resize.
    showRegion (shownRegion);
}

// ---- file drops ----------------------------------------------------------------------------

bool WaveformViewerAndEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return viewer.acceptsFiles (files);
}

void WaveformViewerAndEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (viewer.isEnabled() && viewer.acceptsFiles (files))
    {
        viewer.isDragOver = true;
        viewer.repaint();
    }
}

void WaveformViewerAndEditor::fileDragExit (const juce::StringArray&)
{
    if (viewer.isDragOver)
    {
        viewer.isDragOver = false;
        viewer.repaint();
    }
}

void WaveformViewerAndEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isEnabled())
        return;

    int failed = 0;
    // Goes by the extension alone; no file is opened here.
    for (const auto& item : files)
        if (! juce::File (item).hasFileExtension (importExtensions))
            ++failed;

    // No failures clears the text, one uses the singular, and 3 gives "3 Samples Failed to
    // Import". This happens before the acceptance test, so a refused drop can still show its
    // message.
    setStatusText (failed == 0 ? juce::String()
                   : failed == 1 ? juce::String ("Sample Failed to Import")
                                 : juce::String (failed) + " Samples Failed to Import");

    if (! viewer.acceptsFiles (files))
        return;

    listeners.call ([this, &files] (Listener& l) { l.filesDropped (this, files); });
    // Runs after the listeners so that samples they add to the engine during the call appear as
    // regions.
    updateRegions();
    viewer.isDragOver = false;
    viewer.repaint();
}

// ---- grain refresh -------------------------------------------------------------------------

void WaveformViewerAndEditor::refreshGrains (bool catchingUp)
{
    auto* displayed = grainDisplay.engine;
    if (displayed == nullptr)
        return;

    const bool anyInUse = std::any_of (displayed->grains.begin(), displayed->grains.end(),
                                       [] (const Grain& grain) { return grain.inUse; });

    if (anyInUse)
    {
        grainDisplay.update();
        idleTicks = 0;
    }
    else if (idleTicks < settleTicks)
    {
        ++idleTicks;
        grainDisplay.update();
    }

    if ((anyInUse || catchingUp) && onCurrentSampleChanged && displayed->sampleFinished.exchange (false))
        onCurrentSampleChanged (displayed->currentSample.load());
}

void WaveformViewerAndEditor::parentHierarchyChanged()
{
    ZoomableComponent::parentHierarchyChanged();

    // Off its window no frame came: back in one, it takes up at once what it missed.
    if (getPeer() != nullptr)
        refreshGrains (true);
}
}
