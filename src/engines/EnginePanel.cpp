/*
 * Shared behaviour of the engine modules' panels: the sample list and its picker, the waveform
 * with its zoom buttons and scroll bar, removal dialogs and fixed layouts. The panel's sampleView
 * refers to the same list as the model, so adding or removing a node here also changes the model's
 * list. Dropped files become list nodes, then reloadSamples starts the load, and samplesLoaded
 * points the waveform at the result. A pick is written to selectedSample, comes back as a
 * selection request, and is carried out by applySampleSelection. The waveform and the scroll bar
 * move each other, with notifications off in one direction so that the exchange ends.
 */
#include "engines/EnginePanel.h"

#include "constants/ModuleSystemConstants.h"
#include "constants/StateIds.h"
#include "framework/Vwidget.h"
#include "ml/audio/AudioDataset.h"
#include "platform/StoredPaths.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
namespace
{
    const char* const zoomInSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">)"
                                  R"(<rect width="12" height="12" fill="#FFFFFF"/>)"
                                  R"(<rect x="5" y="0" width="2" height="12" rx="1" fill="#B1B1B1"/>)"
                                  R"(<rect x="0" y="5" width="12" height="2" rx="1" fill="#B1B1B1"/></svg>)";
    const char* const zoomOutSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">)"
                                   R"(<rect width="12" height="12" fill="#FFFFFF"/>)"
                                   R"(<rect x="0" y="5" width="12" height="2" rx="1" fill="#B1B1B1"/></svg>)";
    const char* const clearSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">)"
                                 R"(<path d="M5 5 L13 13 M13 5 L5 13" stroke="#8A8A8A" stroke-width="2" stroke-linecap="round"/></svg>)";
    const char* const clearHoverSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">)"
                                      R"(<path d="M5 5 L13 13 M13 5 L5 13" stroke="#D9D9D9" stroke-width="2" stroke-linecap="round"/></svg>)";
    const char* const addIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
                                   R"(<path d="M12 5 L12 19 M5 12 L19 12" stroke="#B1B1B1" stroke-width="2" stroke-linecap="round"/></svg>)";
    const char* const removeIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
                                      R"(<path d="M6 7 L18 7 M10 7 L10 5 L14 5 L14 7 M8 7 L9 19 L15 19 L16 7" stroke="#B1B1B1" )"
                                      R"(stroke-width="2" fill="none" stroke-linejoin="round"/></svg>)";

    /** [start, start + length] kept inside 0..1: a range at least as long becomes 0..1. */
    juce::Range<double> constrainToUnit (double start, double length)
    {
        // Handled first because a length above 1 would give the limit below an upper bound under
        // zero.
        if (length >= 1.0)
            return { 0.0, 1.0 };

        // Moves the range and keeps its length: start 0.9 with length 0.3 becomes 0.7..1.0, and
        // start -0.1 with length 0.4 becomes 0..0.4.
        start = juce::jlimit (0.0, 1.0 - length, start);
        return { start, start + length };
    }
}

//==============================================================================
bool PendingSelection::takeIfChanged (Selection& result) noexcept
{
    // Loaded once, so that the comparison, the remembered value and the unpacked result all come
    // from the same request even if the word is replaced meanwhile.
    const auto pending = word.load();

    // Only the latest word counts. Requests overwritten before this call are never seen, and a
    // word that went from A to B and back to A since the last take reports no change. The result
    // is left untouched then.
    if (pending == applied)
        return false;

    applied = pending;
    result = unpack (pending);
    return true;
}

//==============================================================================
EnginePanel::EnginePanel (Vwidget& m, VardelSampleOscillatorSound& s, std::function<void()> reload, Style panelStyle)
    : VwidgetGUI (m), style (std::move (panelStyle)), waveform (style.waveformColour), model (m), sound (s),
      reloadSamples (std::move (reload))
{
    // Engine panels lay out their own title: no top bar.
    hideTopBar();
    topBar.setVisible (false);

    if (style.holdsAudioDataset)
        audioDataset = ml::AudioDataset::getSharedInstance();

    if (auto* modelList = model.getSamplesTree())
    {
        // Refers to the model's list instead of copying it, so the panel's edits reach the model's
        // own callbacks too.
        sampleView.referTo (*modelList);
        sampleView.onParentChanged = nullptr; // the model reloads on its own
    }

    addAndMakeVisible (waveform);
    waveform.setChildComponentIDs ("Waveform");
    waveform.setStatusText (style.dropHint);
    waveform.viewer.showGrid = false;
    waveform.viewer.showSampleName = false;
    waveform.addListener (this);
    waveform.setSampleSource (sound, sound.engine);
    // The sound keeps a pointer to this panel from here until the destructor removes it, so the
    // sound has to outlive the panel.
    sound.addListener (this);
}

// Undoes the registrations of the constructor and the initialise methods. The sample list and the
// sound belong to the model side and can outlive the panel, and the callbacks capture this, so
// none may stay connected.
EnginePanel::~EnginePanel()
{
    sound.removeListener (this);
    scrollBar.removeListener (this);
    waveform.removeListener (this);
    sampleView.onSampleAdded = nullptr;
    sampleView.onSampleRemoved = nullptr;
    sampleView.onSampleIndexChanged = nullptr;
    sampleView.onSelectedSampleChanged = nullptr;
    sampleView.onParentChanged = nullptr;
}

// The display name of a sample: the file name without its last extension, so "kick.01.wav" gives
// "kick.01". The file need not exist.
juce::String EnginePanel::sampleNameFromPath (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (platform::toLocalPath (path)).getFileNameWithoutExtension();
}

// Entries in the sample list, whether or not their audio has been loaded. The picker's total and
// the browser rows use this count.
int EnginePanel::getNumSampleNodes() const
{
    return sampleView.tree.getNumChildren();
}

// Samples the engine holds now, or 0 without an engine. It can differ from getNumSampleNodes()
// between a change to the list and the end of the load that follows.
int EnginePanel::getNumLoadedSamples()
{
    auto* engine = sound.getSampleEngine();
    return engine != nullptr ? engine->samples.size() : 0;
}

//==============================================================================
void EnginePanel::initialisePicking()
{
    samplePicker.setComponentID ("SampleSelectDropdown");
    addAndMakeVisible (samplePicker);
    samplePicker.onClick = [this] { showSampleBrowser(); };
    samplePicker.onNext = [this] { selectNextSample(); };
    samplePicker.onPrevious = [this] { selectPreviousSample(); };
    refreshPickerCount();

    // With an empty list this puts the waveform, the sound and the picker into the same cleared
    // state as after a removal. It runs before the list callbacks below are set.
    if (getNumSampleNodes() == 0)
        removeAllSamples();

    sampleView.onSampleAdded = [this] (SamplesTree::Sample&)
    {
        // removeAllSamples() sets this flag while it empties the list, and resets the picker
        // itself afterwards.
        if (! removingAllSamples)
            refreshPickerCount();
    };
    sampleView.onSampleRemoved = [this] (int index)
    {
        if (removingAllSamples)
            return;

        // Selects the neighbour before the removed sample: removing index 3 asks for 2, removing
        // index 0 asks for 0. When the last node is gone, there is nothing to select and the panel
        // is cleared instead.
        if (getNumSampleNodes() > 0)
            selectSample (juce::jmax (0, index - 1));
        else
            removeAllSamples();

        refreshPickerCount();
    };
    // The model writes sampleIndex to show the sample being played, so this request only updates
    // the display. Passing true would write the played sample back into the engine as if it had
    // been picked.
    sampleView.onSampleIndexChanged = [this] (int index) { requestSelection (index, false); };
    sampleView.onSelectedSampleChanged = [this] (int index) { requestSelection (index, true); };
    // The selection already stored in the list raised no callback here, so it is requested once by
    // hand.
    requestSelection (sampleView.selectedSample.get(), true);
}

void EnginePanel::refreshPickerCount()
{
    samplePicker.counterTotal = (juce::uint64) getNumSampleNodes();
    samplePicker.updateCounterText();
}

// Writes the choice into the list and nothing more. The display and the engine follow through
// onSelectedSampleChanged, which is connected in initialisePicking().
void EnginePanel::selectSample (int index)
{
    sampleView.selectedSample = index;
}

// Steps through the loaded samples and wraps at the end: with 3 loaded, index 2 goes to 0. Fewer
// than two leave nothing to step to.
void EnginePanel::selectNextSample()
{
    const auto n = getNumLoadedSamples();

    if (n >= 2)
        selectSample ((currentSampleIndex + 1) % n);
}

void EnginePanel::selectPreviousSample()
{
    const auto n = getNumLoadedSamples();

    // Adding n before subtracting keeps the dividend from going negative at the first sample: with
    // 3 loaded, index 0 gives (0 + 3 - 1) % 3 = 2.
    if (n >= 2)
        selectSample ((currentSampleIndex + n - 1) % n);
}

// Carries out a selection request: the counter, the name and the waveform region follow the index
// in each case, the engine only with selectInEngine. An empty list is left alone, as
// removeAllSamples() has already reset the picker.
void EnginePanel::applySampleSelection (int index, bool selectInEngine)
{
    const auto count = getNumSampleNodes();

    if (count == 0)
        return;

    currentSampleIndex = index;

    // Remembered apart from currentSampleIndex, which also follows the played sample. The browser
    // marks this one.
    if (selectInEngine)
        engineSampleIndex = index;

    // The counter starts at 1, so index 0 of 5 shows position 1. An index of -1 shows 0, and one
    // past the end stays at the total.
    samplePicker.counterPosition = juce::jlimit (0, count, index + 1);
    samplePicker.updateCounterText();

    const auto name = juce::isPositiveAndBelow (index, count) ? sampleView.tree.getChild (index)[ids::name].toString() : juce::String();

    if (samplePicker.getButtonText() != name)
        samplePicker.setButtonText (name);

    waveform.showRegion (index);

    // The engine's current sample moves only to a sample that it has loaded and that is not muted.
    // In other cases the picker and waveform still show the new index while the engine keeps its
    // old one.
    if (auto* engine = sound.getSampleEngine(); selectInEngine && engine != nullptr)
        if (const auto* record = engine->samples.find (index); record != nullptr && ! record->muted.load())
            engine->currentSample.store (index);
}

//==============================================================================
std::unique_ptr<SampleBrowser> EnginePanel::createSampleBrowser()
{
    juce::OwnedArray<SampleBrowser::Sample> rows;

    for (int i = 0; i < getNumSampleNodes(); ++i)
    {
        auto node = sampleView.tree.getChild (i);
        auto* row = rows.add (new SampleBrowser::Sample());
        row->name = node[ids::name].toString();
        row->path = node[ids::path].toString();
        row->index = i;
        // The row's switches refer to the node's own properties, so a click in the browser changes
        // the sample list directly, without undo.
        row->mute.referTo (node.getPropertyAsValue (ids::mute, nullptr));
        row->solo.referTo (node.getPropertyAsValue (ids::solo, nullptr));
    }

    // The popup grows with the list up to popupMaximumRows rows.
    const auto height = juce::jmin (popupMaximumRows, rows.size()) * popupRowHeight;
    auto browser = std::make_unique<SampleBrowser> (popupWidth, height, popupRowHeight, rows);

    // Without sample picking, the browser is a plain list: the row buttons are hidden and the
    // callbacks below stay unset.
    if (! style.picksSamples)
    {
        for (int i = 0; i < browser->getNumRows(); ++i)
        {
            auto* row = browser->getRow (i);
            row->muteButton.setVisible (false);
            row->soloButton.setVisible (false);
            row->removeButton.setVisible (false);
        }

        return browser;
    }

    browser->selectSample (engineSampleIndex);
    browser->onSampleClicked = [this] (int row)
    {
        selectSample (row);
        juce::PopupMenu::dismissAllActiveMenus();
    };
    browser->onRemoveClicked = [this] (int row)
    {
        // Removing the node runs onSampleRemoved, which picks the neighbour and updates the
        // counter.
        sampleView.removeSample (row);
        juce::PopupMenu::dismissAllActiveMenus();
        waveform.updateRegions();
    };
    // Shows the row whose solo changed without making it the engine's selected sample.
    browser->onSoloChanged = [this] (int row, bool) { requestSelection (row, false); };
    return browser;
}

void EnginePanel::showSampleBrowser()
{
    juce::PopupMenu menu;
    menu.addCustomItem (-1, std::unique_ptr<juce::PopupMenu::CustomComponent> (createSampleBrowser()));
    menu.addItem (juce::PopupMenu::Item ("Add More Samples").setID (1).setImage (createEmbeddedSvg (addIconSvg)));
    menu.addItem (juce::PopupMenu::Item ("Remove All Samples").setID (2).setImage (createEmbeddedSvg (removeIconSvg)));

    // The menu is asynchronous and the panel may be deleted while it is open. The deletion check
    // covers the menu, and the SafePointer below covers the result callback.
    const auto options = juce::PopupMenu::Options()
                             .withDeletionCheck (*this)
                             .withTargetComponent (&samplePicker)
                             .withMinimumNumColumns (1)
                             .withStandardItemHeight (popupRowHeight);

    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<EnginePanel> (this)] (int result)
    {
        if (auto* panel = safe.getComponent())
            panel->handleSampleMenuResult (result);
    });
}

// Results are the item IDs given in showSampleBrowser(). A dismissed menu reports 0, which does
// nothing.
void EnginePanel::handleSampleMenuResult (int result)
{
    if (result == 1)
        waveform.showFileChooser();
    else if (result == 2)
        showSampleRemovalDialog();
}

// Shared by both removal dialogs, which differ in title, associated component and the member
// function that receives the result. That function runs later, and only if the panel still exists.
void EnginePanel::showRemovalDialog (const juce::String& title, juce::Component& associated, void (EnginePanel::*finished) (int))
{
    associated.getProperties().set ("AlertWidth", dialogWidth);
    associated.getProperties().set ("AlertHeight", dialogHeight);

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (removalMessage)
                             .withButton ("Cancel")
                             .withButton ("Remove")
                             .withAssociatedComponent (&associated);

    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<EnginePanel> (this), finished] (int result)
    {
        if (auto* panel = safe.getComponent())
            (panel->*finished) (result);
    });
}

void EnginePanel::showSampleRemovalDialog()
{
    showRemovalDialog ("Sample Removal", samplePicker, &EnginePanel::sampleRemovalDialogFinished);
}

void EnginePanel::sampleRemovalDialogFinished (int result)
{
    if (result != 0)
        return;

    removeAllSamples();
    sendActionMessage (analyticsEventClearedEngine);
}

void EnginePanel::showRemoveEngineDialog()
{
    // Without a callback to remove the module there is nothing to confirm, so no dialog opens.
    if (removeModuleCallback)
        showRemovalDialog ("Removing Engine", *this, &EnginePanel::removeEngineDialogFinished);
}

void EnginePanel::removeEngineDialogFinished (int result)
{
    // The callback is checked again because time has passed since the dialog was opened.
    if (result != 0 || ! removeModuleCallback)
        return;

    // Sent while the panel still exists; the removal itself is posted to run after this call has
    // returned.
    sendActionMessage (analyticsEventRemovedEngine);

    // By value: the callback removes the module and this panel with it.
    juce::MessageManager::callAsync ([callback = removeModuleCallback, id = model.getId()] { callback (id); });
}

void EnginePanel::removeAllSamples()
{
    {
        // Covers the loop only. Without the flag, each removal would select a neighbour and the
        // last one would enter this method again through onSampleRemoved.
        const juce::ScopedValueSetter<bool> removing (removingAllSamples, true);

        // Taken from the end, so the remaining nodes keep their indices while the list shrinks.
        while (getNumSampleNodes() > 0)
            sampleView.tree.removeChild (getNumSampleNodes() - 1, nullptr);
    }

    waveform.clear();
    waveform.setStatusText (style.dropHint);
    sound.clearSamples();

    samplePicker.setButtonText ({});
    samplePicker.counterTotal = 0;
    samplePicker.counterPosition = 0;
    samplePicker.updateCounterText();

    waveform.updateRegions();
}

//==============================================================================
void EnginePanel::selectionsChanged (WaveformViewerAndEditor*, std::vector<std::pair<int, int>> selections)
{
    // The k-th range belongs to the k-th node; ranges beyond the list are dropped.
    for (int k = 0; k < (int) selections.size() && k < getNumSampleNodes(); ++k)
    {
        const auto& [start, end] = selections[(size_t) k];
        // An end before the start is raised to it, so 500 to 200 is stored as the empty range 500
        // to 500.
        sampleView.tree.getChild (k).setProperty (ids::selection, SamplesTree::selectionToString ({ start, juce::jmax (start, end) }), nullptr);
    }
}

void EnginePanel::filesDropped (WaveformViewerAndEditor*, const juce::StringArray& files)
{
    // The wait cursor stays until samplesLoaded() hides it.
    juce::MouseCursor::showWaitCursor();
    waveform.clear();

    for (const auto& path : files)
        if (! path.containsChar ('\n'))
            sampleView.addSample (sampleNameFromPath (path), path);

    // Called once after all the nodes are in, so the drop is loaded as a whole.
    if (reloadSamples)
        reloadSamples();

    if (style.picksSamples)
    {
        refreshPickerCount();
        selectSample (getNumSampleNodes() - 1);
    }

    sendActionMessage (analyticsEventAddedSamplesEngine);
}

// A null sound or one without an engine changes nothing in the panel, but the wait cursor from
// filesDropped() is hidden in either case.
void EnginePanel::samplesLoaded (VardelSampleOscillatorSound::Ptr loaded)
{
    if (loaded != nullptr && loaded->getSampleEngine() != nullptr)
    {
        waveform.setSampleSource (*loaded, loaded->engine);

        // Selects the last loaded sample, which after a drop is the last of the new files.
        if (style.picksSamples)
            selectSample (loaded->getSampleEngine()->samples.size() - 1);

        repaint();
    }

    juce::MouseCursor::hideWaitCursor();
}

//==============================================================================
void EnginePanel::initialiseZoomControls()
{
    zoomInIcon = createEmbeddedSvg (zoomInSvg);
    zoomInHoverIcon = createEmbeddedSvg (zoomInSvg);
    zoomOutIcon = createEmbeddedSvg (zoomOutSvg);
    zoomOutHoverIcon = createEmbeddedSvg (zoomOutSvg);

    // Turns the white square behind each symbol transparent. The grey lines are a different colour
    // and stay.
    for (auto* icon : { zoomInIcon.get(), zoomInHoverIcon.get(), zoomOutIcon.get(), zoomOutHoverIcon.get() })
        icon->replaceColour (juce::Colour (0xFFFFFFFF), juce::Colour (0x00FFFFFF));

    // The hover icons come from the same drawings as the normal ones and differ only by this
    // lighter grey.
    for (auto* icon : { zoomInHoverIcon.get(), zoomOutHoverIcon.get() })
        icon->replaceColour (juce::Colour (0xFFB1B1B1), juce::Colour (0xFFD9D9D9));

    zoomInButton.setImages (zoomInIcon.get(), zoomInHoverIcon.get());
    zoomOutButton.setImages (zoomOutIcon.get(), zoomOutHoverIcon.get());
    zoomInButton.setComponentID (style.zoomInId);
    zoomOutButton.setComponentID (style.zoomOutId);
    zoomInButton.onClick = [this] { waveform.zoom (-0.1f); };
    zoomOutButton.onClick = [this] { waveform.zoom (0.1f); };
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (zoomOutButton);

    // The limits and the full range are set silently and before the listener is added, so the
    // setup does not scroll the waveform.
    scrollBar.setRangeLimits (0.0, 1.0, juce::dontSendNotification);
    scrollBar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, scrollThumbColour);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    scrollBar.setComponentID (style.scrollBarId);
    addAndMakeVisible (scrollBar);
}

void EnginePanel::initialiseClearEngineButton()
{
    clearIcon = createEmbeddedSvg (clearSvg);
    clearHoverIcon = createEmbeddedSvg (clearHoverSvg);
    clearEngineButton.setImages (clearIcon.get(), clearHoverIcon.get(), clearHoverIcon.get());
    addAndMakeVisible (clearEngineButton);
    clearEngineButton.toFront (false);
    clearEngineButton.onClick = [this] { showRemoveEngineDialog(); };
}

// Fills the box from names and passes each later choice to storeIndex as an index into names. The
// item IDs are index + 1, because a combo box uses 0 for no selection.
void EnginePanel::initialiseTriggerBox (const juce::StringArray& names, std::function<void (int)> storeIndex)
{
    triggerBox.addItemList (names, 1);
    triggerBox.setComponentID ("Trigger");
    triggerBox.setSelectedId (1, juce::dontSendNotification);

    // The stored mode replaces the default first item. A text that is not in names gives -1 + 1 =
    // 0, which leaves the box without a selection.
    if (auto* midiMode = model.getCustomParameter ("MIDIMode"))
        triggerBox.setSelectedId (names.indexOf (midiMode->getValue().toString()) + 1, juce::dontSendNotification);

    triggerBox.onChange = [this, names, storeIndex = std::move (storeIndex)]
    {
        storeIndex (names.indexOf (triggerBox.getText()));

        // Choices made before the mouse has ever entered the panel are stored but not reported.
        if (mouseEntered)
            sendActionMessage (analyticsEventChangedMidiTriggerEngine);
    };

    addAndMakeVisible (triggerBox);
}

// Silent on purpose: a notification would reach scrollBarMoved() and send the position back to the
// waveform it came from.
void EnginePanel::applyScrollRange (juce::Range<double> range)
{
    scrollBar.setCurrentRange (range, juce::dontSendNotification);
}

void EnginePanel::zoomChanged (float visibleLength)
{
    const auto current = scrollBar.getCurrentRange();
    // Zooms around the middle of the visible range: 0.2..0.6 with a new length of 0.2 starts at
    // 0.2 + (0.4 - 0.2) / 2 = 0.3 and becomes 0.3..0.5. Near an edge the range is shifted to stay
    // inside: 0..0.2 widened to 0.6 becomes 0..0.6.
    const auto start = current.getStart() + (current.getLength() - (double) visibleLength) / 2.0;
    applyScrollRange (constrainToUnit (start, (double) visibleLength));
}

void EnginePanel::visibleRangeChanged (juce::Range<float> range)
{
    if (range.isEmpty())
        return;

    applyScrollRange (constrainToUnit ((double) range.getStart(), (double) range.getLength()));
}

void EnginePanel::visibleCentreChanged (float centre)
{
    const auto length = scrollBar.getCurrentRange().getLength();
    // Keeps the length and moves the middle: length 0.4 around 0.5 gives 0.3..0.7, while around
    // 0.1 it stops at 0..0.4.
    applyScrollRange (constrainToUnit ((double) centre - length / 2.0, length));
}

void EnginePanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    waveform.setScrollPosition ((float) newRangeStart);
}

void EnginePanel::mouseEnter (const juce::MouseEvent&)
{
    mouseEntered = true;
}

//==============================================================================
void EnginePanel::paintBackground (juce::Graphics& g, int colourId) const
{
    // The fill starts 2 pixels in, where the outline ends: a 2 pixel line centred 1 pixel from the
    // edge covers pixels 0 to 2. The limits at 0 keep a panel smaller than the border from getting
    // negative sizes.
    const auto w = (float) juce::jmax (0, getWidth() - 4);
    const auto h = (float) juce::jmax (0, getHeight() - 4);
    g.setColour (colourId == 0 ? defaultBackground : findColourOr (*this, colourId, defaultBackground));
    g.fillRoundedRectangle (2.0f, 2.0f, w, h, 3.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2), 5.0f, 2.0f);
}

void EnginePanel::updateTabColours (juce::TabbedComponent* tabs, int colourId)
{
    if (tabs == nullptr)
        return;

    const auto colour = findColourOr (*this, colourId, defaultBackground);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, colour);

    for (int i = 0; i < tabs->getNumTabs(); ++i)
        tabs->setTabBackgroundColour (i, colour);
}

void EnginePanel::layoutNestedPanels (juce::Component& page)
{
    // The colon ends the ID, so a module "osc1" matches "osc1:x" but not "osc10:x".
    const auto prefix = model.getId() + ":";

    // The page below the tab bar; 300 x 180 until the tabs have placed it.
    const auto bounds = page.getLocalBounds().isEmpty() ? juce::Rectangle<int> (300, 180) : page.getLocalBounds();
    for (auto* child : page.getChildren())
        if (child->getComponentID().startsWith (prefix))
            child->setBounds (bounds);
}

// No page for any type, with which placeNestedPanel() leaves the nested panel where it is.
juce::Component* EnginePanel::getNestedPanelPage (const juce::String&)
{
    return nullptr;
}

void EnginePanel::placeNestedPanel (VwidgetGUI& nestedPanel)
{
    if (auto* page = getNestedPanelPage (nestedPanel.getOwner().getType()))
    {
        page->addAndMakeVisible (nestedPanel);
        // Lays the panel out again so that the newly added child gets its bounds.
        resized();
    }
}

//==============================================================================
void EnginePanel::layoutLeftColumn (const LeftColumn& c)
{
    const std::pair<juce::Component*, juce::Rectangle<int>> cells[] {
        { c.level, { 13, 19, 87, 57 } }, { c.levelRand, { 21, 53, 78, 25 } }, { c.pan, { 13, 85, 87, 57 } },
        { c.panRand, { 21, 119, 78, 25 } }, { c.trigger, { 24, 153, 66, 15 } }, { c.mute, { 26, 184, 30, 14 } },
        { c.solo, { 58, 184, 30, 14 } },
    };

    // A panel passes null for a control it does not have; its cell then stays empty.
    for (const auto& [component, bounds] : cells)
        if (component != nullptr)
            component->setBounds (bounds);
}

// The extra width goes to the picker, the waveform and the scroll bar, and the items to their
// right shift by the same amount. With extra 0 the waveform and the zoom-out button both end at x
// = 442, with extra 100 both at 542.
void EnginePanel::layoutWaveformColumn (int extra, juce::Component* tabs, juce::Component& clearButton)
{
    samplePicker.setBounds (118, 2, juce::jmax (0, 324 + extra), 18);
    waveform.setBounds (118, 24, juce::jmax (0, 324 + extra), 142);
    clearButton.setBounds (740 + extra, 2, 18, 18);
    zoomOutButton.setBounds (430 + extra, 168, 12, 12);
    zoomInButton.setBounds (410 + extra, 168, 12, 12);
    scrollBar.setBounds (118, 171, juce::jmax (0, 284 + extra), 6);

    if (tabs != nullptr)
        tabs->setBounds (454 + extra, 9, 300, 180);
}

void EnginePanel::layoutRow (std::initializer_list<std::pair<juce::Component*, int>> items, juce::Rectangle<int> row)
{
    // Each item takes its width from what is left of the row: widths 60 and 60 in a row of 100
    // give 60 and 40, and later items get 0. The components must not be null here, unlike in
    // layoutLeftColumn().
    for (const auto& [component, width] : items)
        component->setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())));
}

void EnginePanel::setUpHorizontalSlider (AttachedSlider& slider, const juce::String& id, bool idOnLabel, bool nameAtLeft,
                                         const juce::String& suffix, const juce::String& format)
{
    slider.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.slider.setComponentID (id);

    if (idOnLabel)
        slider.label.setComponentID (id);

    slider.labelLayout = nameAtLeft ? AttachedSlider::LabelLayout::leftLabelColumn : AttachedSlider::LabelLayout::fixedLabelArea;

    if (suffix.isNotEmpty())
        slider.setValueSuffix (suffix);

    slider.setValueFormat (format);
}

juce::Rectangle<int> EnginePanel::knobSlot (char slot)
{
    // Slots run down each column, then on to the next: 'A' is at (5, 8), 'B' below it at (5, 89),
    // 'D' at (5 + 98, 89). Characters outside 'A' to 'F' use the nearest end.
    const int index = juce::jlimit (0, 5, slot - 'A');
    return { 5 + 98 * (index / 2), index % 2 == 0 ? 8 : 89, 70, 53 };
}
}
