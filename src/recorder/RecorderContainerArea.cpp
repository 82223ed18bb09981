/*
 * Ties the recorder, the offline renderer and the host senders to one panel with a record and a
 * render tab. Clicks and outside events mostly just change a Value or a flag; valueChanged and
 * updateControls then derive visibility and enablement from the current state, and resized picks
 * the full or compact layout. Results leave by dragging or by sending, both fed from the rendered
 * files or from a fresh export of the recording. Callbacks from the recorder and renderer are
 * posted to the message thread with a weak reference, since the panel may be gone by then.
 */
#include "recorder/RecorderContainerArea.h"

#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "constants/ComponentIds.h"
#include "constants/InterfaceTexts.h"
#include "constants/KeyCatalogues.h"
#include "platform/ExternalDrag.h"

namespace vardel
{
    namespace
    {
        // These values are passed to the analytics log as event numbers, so they must not be
        // renumbered.
        enum AnalyticsEvent
        {
            draggedRecording = 3,
            startedRender = 4,
            completedRender = 5,
            toggledStartStop = 12,
            sentToHost = 34,
            clickedTabButton = 39
        };

        const juce::String stemsReminderText { "Recording your Performance in Stems is currently turned OFF.\n"
                                               "To turn it ON, go to: Burger Menu > Settings > Drag & Drop > Recording Preferences" };
        const juce::String programRenderReminder { "Render needs an audio output device.\nTo choose one, go to: Burger Menu > Audio/MIDI Settings" };
        const juce::String pluginRenderReminder { "Render needs the host's audio engine to be running." };
        const juce::String prepareFailedText { "Couldn't prepare the recording to send. Please try again." };

        bool stemsEnabled()
        {
            // A setting that was never stored reads as void and counts as enabled; only a stored
            // false value turns stems off.
            const auto value = SettingsStore::getInstance().getValue (settings_keys::enable_stems);
            return value.isVoid() || (bool) value;
        }

        juce::String durationText (double seconds) { return juce::String (seconds); }

        /** Cuts up to amount pixels off the left or right of the row. */
        juce::Rectangle<int> take (juce::Rectangle<int>& from, int amount, bool fromRight)
        {
            // A row 50 pixels wide that is asked for 70 yields its 50 and is left empty, so later
            // cuts get zero width instead of a negative one.
            amount = juce::jmin (amount, from.getWidth());
            return fromRight ? from.removeFromRight (amount) : from.removeFromLeft (amount);
        }

        /** The row's full width at the given height (at most the row's), vertically centred. */
        juce::Rectangle<int> centredIn (juce::Rectangle<int> row, int height)
        {
            // For a row 36 pixels high and a height of 32, the result starts 2 pixels below the
            // row's top.
            return row.withSizeKeepingCentre (row.getWidth(), juce::jmin (height, row.getHeight()));
        }

        void setUpLabel (juce::Label& label, float height, float kerning)
        {
            label.setFont (juce::Font (height).withExtraKerningFactor (kerning));
            label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
            label.setBorderSize ({});
        }
    }

    RecorderContainerArea::RecorderContainerArea (Recorder& recorderToUse, juce::AudioThumbnail& thumbnail,
                                                  std::function<void()> refreshThumbnail, RecorderRenderSource& source,
                                                  const juce::Value& viewModeSource)
        : thumbnailViewer (thumbnail, std::move (refreshThumbnail)),
          timeReadout (recorderToUse),
          recorder (recorderToUse),
          renderSource (source)
    {
        const auto& ids = constants::componentIds();
        setComponentID (ids.recorderContainerArea);

        recordTab.setComponentID (ids.recordTabButton);
        renderTab.setComponentID (ids.renderTabButton);

        for (auto* tab : { &recordTab, &renderTab })
        {
            // The look and feel is not owned by the tabs; the destructor detaches it again.
            tab->setLookAndFeel (&tabLookAndFeel);
            tab->setColour (juce::TextButton::textColourOnId, juce::Colours::white.withAlpha (0.7f));
            tab->setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.3f));
            addAndMakeVisible (*tab);
        }

        recordTab.setToggleState (true, juce::dontSendNotification);
        // The handler only changes the Value. The toggle states follow in valueChanged, so a click
        // on the tab already chosen is recognised here by its toggle state and neither switches
        // nor logs.
        recordTab.onClick = [this]
        {
            if (recordTab.getToggleState())
                return;

            recordTabSelected = true;
            logEvent (clickedTabButton, [] { juce::StringPairArray p; p.set ("Record/Render", "Record"); return p; }());
        };
        renderTab.onClick = [this]
        {
            if (renderTab.getToggleState())
                return;

            recordTabSelected = false;
            logEvent (clickedTabButton, [] { juce::StringPairArray p; p.set ("Record/Render", "Render"); return p; }());
        };

        thumbnailViewer.setTooltip ("DRAG RECORDING");
        thumbnailViewer.onDragStart = [this] { startDrag (false); };
        addAndMakeVisible (thumbnailViewer);

        stereoDragButton.setComponentID (ids.bounceComponent);
        // The button is constructed with the same name as the stem button, so it gets its own
        // here.
        stereoDragButton.setName (ids.bounceComponent);
        stereoDragButton.setTooltip ("DRAG RECORDING");
        stereoDragButton.getDragSource().onDragStart = [this] { startDrag (false); };
        addAndMakeVisible (stereoDragButton);

        stemDragButton.setComponentID (ids.stemDndButton);
        stemDragButton.setTooltip ("DRAG STEMS");
        // A drag with stems turned off shows the reminder instead of starting; the listener added
        // below does the same for a plain press.
        stemDragButton.getDragSource().onDragStart = [this]
        {
            if (stemsEnabled())
                startDrag (true);
            else
                showStemsReminder();
        };
        stemDragButton.addMouseListener (this, false);
        addAndMakeVisible (stemDragButton);

        addChildComponent (recordingIndication);

        setUpLabel (recordedLabel, 11.0f, 0.06f);
        addChildComponent (recordedLabel);

        sendControl.onSend = [this] { sendMixToHost (constants::keyCatalogues().recordingSendSource); };
        addChildComponent (sendControl);
        setUpLabel (sendLabel, 11.0f, 0.08f);
        sendLabel.setJustificationType (juce::Justification::centred);
        addChildComponent (sendLabel);

        addAndMakeVisible (timeReadout);

        renderButton.onClick = [this] { renderClicked(); };
        addChildComponent (renderButton);

        setUpLabel (setRangeLabel, 14.0f, 0.04f);
        setRangeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffcccccc));
        addChildComponent (setRangeLabel);
        addChildComponent (rangeControl);

        // An empty text replaces the percentage that the bar would otherwise draw.
        progressBar.setTextToDisplay ({});
        progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        progressBar.setColour (juce::ProgressBar::foregroundColourId,
                               juce::Colour (0xffff6a4d).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x1a)));
        addChildComponent (progressBar);

        // Only logs the click; the toggle state is flipped by the button itself.
        startStopButton.onClick = [] { logEvent (toggledStartStop); };
        addAndMakeVisible (startStopButton);

        recorder.addListener (this);
        recorder.addListener (&thumbnailViewer);
        renderSource.getRenderStateBroadcaster().addChangeListener (this);

        // The order matters: referTo adopts the source the other Value has at that moment. The
        // range control therefore ends up on the render source's duration, and an edit in the
        // control reaches the renderer directly.
        renderDuration.referTo (renderSource.getRenderDuration());
        rangeControl.getValueObject().referTo (renderDuration);
        viewMode.referTo (viewModeSource);

        // Listeners are added after the referTo calls, which would otherwise notify this
        // half-built panel at once.
        for (auto* value : { &isRendering, &recordTabSelected, &viewMode, &renderDuration })
            value->addListener (this);

        updateControls();
    }

    RecorderContainerArea::~RecorderContainerArea()
    {
        // Leaves the modal state if the panel is destroyed during a render, so that it does not go
        // away while still modal.
        if (modalWhileRendering)
            exitModalState (0);

        for (auto* value : { &isRendering, &recordTabSelected, &viewMode, &renderDuration })
            value->removeListener (this);

        stemDragButton.removeMouseListener (this);
        renderSource.getRenderStateBroadcaster().removeChangeListener (this);
        recorder.removeListener (&thumbnailViewer);
        recorder.removeListener (this);

        // JUCE requires that no component still uses a look and feel when it is destroyed.
        for (auto* tab : { &recordTab, &renderTab })
            tab->setLookAndFeel (nullptr);
    }

    void RecorderContainerArea::logEvent (int eventNumber, const juce::StringPairArray& properties)
    {
        logAnalyticsEvent (eventNumber, properties);
    }

    //==============================================================================
    void RecorderContainerArea::setSender (HostSenders* senders)
    {
        hostSenders = senders;
        const auto& tooltip = constants::interfaceTexts().customTooltip;

        if (senders != nullptr)
        {
            renderButton.getProperties().set (tooltip, constants::interfaceTexts().renderAndSendTooltip);
        }
        else
        {
            // Forgets a send that was waiting for a render to end, as there is nobody left to send
            // it.
            sendAfterRender = 0;
            renderButton.getProperties().remove (tooltip);
        }

        // Both calls are needed: the first sets the visibility of the send control, the second
        // makes or removes room for it.
        updateControls();
        resized();
    }

    void RecorderContainerArea::bindSendHost (const juce::Value& sendHost)
    {
        // Shares the chosen host with the given Value, so a change on either side shows on the
        // other.
        sendControl.getChosenHostValue().referTo (sendHost);
        sendControl.updateTooltips();
    }

    bool RecorderContainerArea::isResultAvailable() const
    {
        const auto state = recorder.getState();
        // An earlier result does not count while a new render is under way.
        return (state == Recorder::renderResult || state == Recorder::finished) && ! isRenderingNow();
    }

    bool RecorderContainerArea::isCompactLayout() const
    {
        return (int) viewMode.getValue() == 1;
    }

    // Recomputes every control from the current state, so it can be called at any time and any
    // number of times on the message thread. New state that affects a control belongs here rather
    // than in the event handlers.
    void RecorderContainerArea::updateControls()
    {
        const auto state = recorder.getState();
        const auto recording = state == Recorder::recording || state == Recorder::stopping;
        const auto rendering = isRenderingNow();
        const auto recordTabOn = (bool) recordTabSelected.getValue();
        const auto compact = isCompactLayout();
        const auto available = isResultAvailable();

        // The render tab cannot stay selected while autoplayVisible is false. Changing the Value
        // brings valueChanged, which calls this method again, so the rest of this pass is skipped.
        if (! recordTabOn && ! autoplayVisible)
        {
            recordTabSelected = true;
            return;
        }

        recordTab.setEnabled (! rendering);
        // Recording locks the render tab and rendering locks the record tab, so the panel stays on
        // the tab whose work is running.
        renderTab.setEnabled (autoplayVisible && ! recording);
        renderTab.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (autoplayVisible ? 0.3f : 0.05f));

        stemDragButton.setVisible (true);
        stereoDragButton.setVisible (true);
        // Dragging is blocked during a send; startDrag checks the same flag for the thumbnail,
        // which is not disabled here.
        stemDragButton.setEnabled (available && ! sending);
        stereoDragButton.setEnabled (available && ! sending);
        thumbnailViewer.setVisible (! rendering);
        timeReadout.setVisible (! rendering);
        timeReadout.setEnabled (state != Recorder::idle);

        const auto sendVisible = hostSenders != nullptr && ! compact;
        sendControl.setVisible (sendVisible);
        sendLabel.setVisible (sendVisible);
        // Unlike the drag buttons, the send control stays enabled during a send, and its send half
        // is marked busy instead.
        sendControl.setEnabled (available || sending);
        sendControl.getSendHalf().setBusy (sending);
        // Reads the enablement set just above, so it has to come after it.
        sendLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (sendControl.isEnabled() ? 0.7f : 0.3f));

        // The callback fires only on a change. The cached value is updated first, so a callback
        // that leads back into this method does not fire again.
        if (available != cachedAvailability)
        {
            cachedAvailability = available;

            if (onRecordingAvailabilityChanged)
                onRecordingAvailabilityChanged (available);
        }

        const auto idle = state == Recorder::idle;

        if (idle != cachedIdle)
        {
            cachedIdle = idle;

            if (onIdleChanged)
                onIdleChanged (idle);
        }

        recordingIndication.setVisible (recordTabOn && recording);

        startStopButton.setVisible (recordTabOn);
        startStopButton.setEnabled (autoplayVisible);
        startStopButton.setCompact (compact);

        const auto onRenderTab = ! recordTabOn;
        renderButton.setVisible (onRenderTab);
        // A duration of 0 leaves nothing to render. The button is not disabled by a running
        // render, because a click then cancels it.
        renderButton.setEnabled ((int) renderDuration.getValue() != 0);
        rangeControl.setVisible (onRenderTab);
        setRangeLabel.setVisible (onRenderTab);
        rangeControl.setEnabled (! rendering);
        setRangeLabel.setEnabled (! rendering);
        progressBar.setVisible (onRenderTab && rendering);

        recordTab.setVisible (! compact);
        renderTab.setVisible (! compact);

        recordedLabel.setColour (juce::Label::textColourId, idle ? juce::Colours::white.withAlpha ((juce::uint8) 0x1a)
                                                                 : juce::Colour (0xffcccccc));
        // In the compact layout this label and the recording indication have the same bounds; the
        // condition on recording keeps them from showing together.
        recordedLabel.setVisible (compact && ! recording);
    }

    //==============================================================================
    void RecorderContainerArea::recorderStateChanged (int)
    {
        // The state argument is not passed on: updateControls reads the recorder's state when it
        // runs, so several quick changes end in the latest one.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<RecorderContainerArea> (this)]
        {
            if (auto* area = safe.get())
                area->updateControls();
        });
    }

    void RecorderContainerArea::valueChanged (juce::Value& value)
    {
        // The Value handed to a listener need not be the member object itself, so the source is
        // compared rather than the address.
        if (value.refersToSameSourceAs (isRendering))
        {
            updateControls();
            const auto rendering = isRenderingNow();

            // While modal, the panel keeps mouse and keyboard input from the components outside
            // it. The flag pairs each enter with one exit, even if the same rendering state is
            // reported twice.
            if (rendering && ! modalWhileRendering)
            {
                modalWhileRendering = true;
                enterModalState (false);
            }
            else if (! rendering && modalWhileRendering)
            {
                modalWhileRendering = false;
                exitModalState (0);
            }
        }
        else if (value.refersToSameSourceAs (recordTabSelected))
        {
            const auto recordOn = (bool) recordTabSelected.getValue();
            recordTab.setToggleState (recordOn, juce::dontSendNotification);
            renderTab.setToggleState (! recordOn, juce::dontSendNotification);
            updateControls();
            resized();
        }
        else if (value.refersToSameSourceAs (viewMode))
        {
            // The compact layout hides both tabs, so a selected render tab could not be left
            // again; the record tab is chosen for it.
            if ((int) viewMode.getValue() == 1)
                recordTabSelected = true;

            updateControls();
            resized();
        }
        else if (value.refersToSameSourceAs (renderDuration))
        {
            updateControls();
        }
    }

    void RecorderContainerArea::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // Change messages may be merged, so the current state is read instead of being inferred
        // from the number of calls. An unchanged value causes no notification.
        isRendering = renderSource.isOfflineRendering();
    }

    void RecorderContainerArea::mouseDown (const juce::MouseEvent& e)
    {
        // The panel also receives its own mouse events here, hence the check of the component. A
        // disabled stem button gives no reminder.
        if (e.eventComponent == &stemDragButton && stemDragButton.isEnabled() && ! stemsEnabled())
            showStemsReminder();
    }

    //==============================================================================
    void RecorderContainerArea::renderClicked()
    {
        // During a render the same button cancels. The flag is kept because the render may still
        // report success if it completes before the stop takes effect.
        if (isRenderingNow())
        {
            renderCancelled = true;
            renderSource.stopOfflineRendering();
            return;
        }

        if (! renderSource.isPreparedToPlay())
        {
            showRenderReminder();
            return;
        }

        // Whole seconds only: a value of 8.5 renders 8 seconds.
        const auto seconds = (double) (int) renderDuration.getValue();
        // sendAfterRender moves through three values: 0 for no send, 1 for a send requested with
        // this render, 2 for a render that has ended and is ready to send. Ctrl asks for it, and
        // only while the send control is visible, so not in the compact layout.
        sendAfterRender = sendControl.isVisible() && juce::ModifierKeys::currentModifiers.isCtrlDown() ? 1 : 0;
        renderCancelled = false;

        juce::StringPairArray started;
        started.set ("Duration", durationText (seconds));
        logEvent (startedRender, started);

        renderProgress = 0.0;
        const auto safe = juce::WeakReference<RecorderContainerArea> (this);

        // Both callbacks post to the message thread and look at the weak reference only there.
        // Neither touches the panel on the calling thread.
        renderSource.performOfflineRendering (
            seconds,
            [safe, seconds] (bool success)
            {
                juce::MessageManager::callAsync ([safe, seconds, success]
                {
                    if (auto* area = safe.get())
                        area->renderFinished (success, seconds);
                });
            },
            [safe] (float progress)
            {
                juce::MessageManager::callAsync ([safe, progress]
                {
                    if (auto* area = safe.get())
                        area->renderProgress = (double) progress;
                });
            });
    }

    void RecorderContainerArea::renderFinished (bool success, double seconds)
    {
        juce::StringPairArray completed;
        completed.set ("Success", success ? "true" : "false");
        completed.set ("Duration", durationText (seconds));
        logEvent (completedRender, completed);

        // A request of 1 becomes 2 only after a successful render that was not cancelled. A failed
        // render, or a cancelled one that still succeeded, gives 0.
        sendAfterRender = sendAfterRender == 1 && success && ! renderCancelled ? 2 : 0;
        renderCancelled = false;
        checkRenderAndSend();
    }

    // Called at the end of a render and again after each send. If another send is running when the
    // render ends, the value 2 stays and the later call picks it up.
    void RecorderContainerArea::checkRenderAndSend()
    {
        if (sendAfterRender != 2 || sending)
            return;

        // Cleared before sending, so the check made after that send does not start it a second
        // time.
        sendAfterRender = 0;

        // If the recorder no longer holds the render result, the request is dropped instead of
        // sending some other recording.
        if (recorder.getState() == Recorder::renderResult)
            sendMixToHost (constants::keyCatalogues().renderAndSendSource);
    }

    //==============================================================================
    void RecorderContainerArea::sendMixToHost (const juce::String& source)
    {
        if (hostSenders == nullptr || sending)
            return;

        const auto& host = sendControl.getChosenHost();
        auto* sender = findHostSender (*hostSenders, host.id);

        if (sender == nullptr)
            return;

        juce::StringArray files;

        if (recorder.getState() == Recorder::renderResult)
        {
            // The first rendered file is the mix; the stems follow it.
            if (! recorder.getRenderedFiles().empty())
                files.add (recorder.getRenderedFiles().front().getFullPathName());
        }
        else
        {
            for (const auto& path : recorder.exportRecordings (mixTrackIds, getMixRecordingsFolder()))
                files.add (path);
        }

        // An export may give no path, an empty one or one without a file behind it; each ends in
        // the same message before the panel is marked as sending.
        if (files.isEmpty() || files[0].isEmpty() || ! juce::File (files[0]).existsAsFile())
        {
            showResult (prepareFailedText, shortBubbleMs);
            return;
        }

        // Must be set before send is called: if the sender reports back at once, sendFinished
        // clears the flag, and setting it afterwards would leave the panel busy for good.
        sending = true;
        updateControls();

        // The host's name is copied into the callback, because another host may be chosen while
        // the send runs.
        sender->send (juce::File (files[0]),
                      [safe = juce::WeakReference<RecorderContainerArea> (this), hostName = host.displayName, source] (const HostSender::Result& result)
                      {
                          if (auto* area = safe.get())
                              area->sendFinished (result, hostName, source);
                      });
    }

    void RecorderContainerArea::sendFinished (const HostSender::Result& result, const juce::String& hostName, const juce::String& source)
    {
        sending = false;
        updateControls();

        // Posted rather than called, so a waiting send starts only after this method has shown its
        // result and the sender's callback has returned.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<RecorderContainerArea> (this)]
        {
            if (auto* area = safe.get())
                area->checkRenderAndSend();
        });

        // There are three outcomes: a failure shows its message, a manual step counts the
        // recording as used, and a plain success counts it as used and delivered.
        if (! (result.success || result.needsManualStep))
        {
            showResult (result.message, shortBubbleMs);
            return;
        }

        if (onRecordingUsed)
            onRecordingUsed();

        // Tested before success is reported: a result with both flags set is treated as a manual
        // step, with no log entry and no delivery callback.
        if (result.needsManualStep)
        {
            showResult (result.message, longBubbleMs);
            return;
        }

        juce::StringPairArray sent;
        sent.set ("Source", source);
        sent.set ("Target Host", hostName);
        logEvent (sentToHost, sent);

        if (onRecordingDelivered)
            onRecordingDelivered();

        showResult ("Sent to " + hostName, shortBubbleMs);
    }

    //==============================================================================
    juce::StringArray RecorderContainerArea::getRecordingFiles (bool stems)
    {
        juce::StringArray files;

        // A render result already exists as files and is used as it is; a recording is exported on
        // each call.
        if (recorder.getState() == Recorder::renderResult)
        {
            const auto& rendered = recorder.getRenderedFiles();

            // With five rendered files, the mix is index 0 and the stems are 1 to 4. A render with
            // a single file has no stems, and the list stays empty.
            if (! stems && ! rendered.empty())
                files.add (rendered.front().getFullPathName());
            else if (stems && rendered.size() >= 2)
                for (size_t i = 1; i < rendered.size(); ++i)
                    files.add (rendered[i].getFullPathName());

            return files;
        }

        const auto exported = stems ? recorder.exportRecordings (stemTrackIds, getStemRecordingsFolder())
                                    : recorder.exportRecordings (mixTrackIds, getMixRecordingsFolder());

        for (const auto& path : exported)
            files.add (path);

        return files;
    }

    // Starts the drag inside JUCE and remembers its files, kind and type. They are used again only
    // if the pointer leaves the program's windows, in shouldDropFilesWhenDraggedExternally.
    void RecorderContainerArea::startDrag (bool stems)
    {
        if (sending)
            return;

        auto files = getRecordingFiles (stems);
        files.removeEmptyStrings();

        if (files.isEmpty())
            return;

        dragFiles = files;
        dragIsStems = stems;
        dragType = recorder.getState() == Recorder::renderResult ? constants::keyCatalogues().renderDragType
                                                                 : constants::keyCatalogues().recordingDragType;

        if (onRecordingUsed)
            onRecordingUsed();

        const auto& image = stems ? thumbnailViewer.getStemsDragImage() : thumbnailViewer.getMixDragImage();
        auto& desktop = juce::Desktop::getInstance();
        // JUCE does not hand back the window it creates for the drag image, so the desktop's
        // windows are noted before the call and compared afterwards.
        juce::Array<juce::Component*> windowsBefore;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windowsBefore.add (desktop.getComponent (i));

        // The image ends just above and left of the pointer: JUCE takes a point under its window
        // for one outside the program's windows, and would start the system's drag over our own.
        const juce::Point<int> imageOffset (-image.getWidth(), -image.getHeight());
        // The joined text serves only as a non-empty description; the paths themselves are taken
        // from dragFiles. The true argument lets the drag leave the program's windows.
        startDragging (files.joinIntoString (","), &thumbnailViewer, juce::ScaledImage (image, 1.0), true, &imageOffset);

        // Cleared first, so the window of an earlier drag is not mistaken for this one's if no new
        // window appears.
        dragImageWindow = nullptr;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (! windowsBefore.contains (desktop.getComponent (i)))
                dragImageWindow = desktop.getComponent (i);
    }

    bool RecorderContainerArea::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                                      juce::StringArray&, bool&)
    {
        juce::StringArray files;
        bool canMoveFiles = false;

        // Returning false keeps JUCE from starting its own file drag. The system drag is started
        // from a posted message instead, with the file list captured by value.
        if (prepareExternalDrop (details, files, canMoveFiles))
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<RecorderContainerArea> (this), files, canMoveFiles]
            {
                if (safe == nullptr)
                    return;

                // The image window is taken off the desktop before the system's drag begins, so
                // the two do not overlap.
                if (auto* window = safe->dragImageWindow.getComponent())
                    window->removeFromDesktop();

                juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, safe.getComponent());
            });

        return false;
    }

    bool RecorderContainerArea::prepareExternalDrop (const juce::DragAndDropTarget::SourceDetails& details,
                                                     juce::StringArray& files, bool& canMoveFiles)
    {
        // The list kept at the drag's start, not the description split at ",": a "," in a
        // folder name must not cut a path in two.
        if (details.description.toString().isEmpty() || dragFiles.isEmpty())
            return false;

        juce::StringArray existing;

        // Files that have vanished since the drag began are dropped and the rest still go. The
        // absolute path test comes first because juce::File expects a full path.
        for (const auto& path : dragFiles)
            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                existing.add (path);

        if (existing.isEmpty())
            return false;

        juce::StringPairArray dragged;
        dragged.set ("DnD type", dragIsStems ? "Stems" : "Mix");
        dragged.set ("Type", dragType);
        logEvent (draggedRecording, dragged);

        // Delivery is reported when the files are handed to the system drag; whether they are then
        // dropped anywhere is not known here.
        if (onRecordingDelivered)
            onRecordingDelivered();

        files = platform::externalDragFileList (existing);
        // The receiver may only copy, so the recording stays where it is for another drag or send.
        canMoveFiles = false;
        return true;
    }

    //==============================================================================
    void RecorderContainerArea::showBubble (std::unique_ptr<juce::BubbleMessageComponent>& bubble, juce::Component& target,
                                            int placement, const juce::String& text, int milliseconds)
    {
        // The bubble is added to the top-level component so that this small panel does not clip
        // it. The parent is checked on each call, as the panel may have moved to another window.
        auto* parent = getTopLevelComponent();

        // Created on first use and kept. The placement is applied only then, so one bubble always
        // opens on the same side.
        if (bubble == nullptr)
        {
            bubble = std::make_unique<juce::BubbleMessageComponent> (150);
            bubble->setAllowedPlacement (placement);
        }

        if (bubble->getParentComponent() != parent)
            parent->addChildComponent (*bubble);

        juce::AttributedString message;
        message.append (text, juce::Font (15.0f), juce::Colour (resultTextColour));
        // The last two arguments let a mouse click dismiss the bubble and keep it from deleting
        // itself, which would clash with the unique_ptr that owns it.
        bubble->showAt (&target, message, milliseconds, true, false);
        bubble->toFront (false);
    }

    void RecorderContainerArea::showResult (const juce::String& text, int milliseconds)
    {
        // The bubble points at the send control, so the result is dropped when that is hidden, as
        // in the compact layout.
        if (! sendControl.isShowing())
            return;

        resultBubbleText = text;
        showBubble (resultBubble, sendControl, juce::BubbleComponent::above, text, milliseconds);
    }

    void RecorderContainerArea::showStemsReminder()
    {
        reminderText = stemsReminderText;
        showBubble (stemsReminder, stemDragButton, juce::BubbleComponent::left, stemsReminderText, stemsReminderMs);
    }

    void RecorderContainerArea::showRenderReminder()
    {
        // The program lets the user choose a device, whereas a plug-in depends on its host, so the
        // advice differs.
        reminderText = renderSource.isStandaloneProgram() ? programRenderReminder : pluginRenderReminder;
        showBubble (renderReminder, renderButton, juce::BubbleComponent::above, reminderText, renderReminderMs);
    }

    //==============================================================================
    void RecorderContainerArea::resized()
    {
        if (isCompactLayout())
            layOutCompact();
        else
            layOutFull();
    }

    // Cuts fixed strips from the top and sides and gives the remaining width to the thumbnail. At
    // 300 pixels with a sender, 104 go on the right and 40 on the left, leaving 156; without a
    // sender it is 204. Each cut is limited to what is left, so a panel that is too small gets
    // empty bounds, not negative ones.
    void RecorderContainerArea::layOutFull()
    {
        auto area = getLocalBounds();

        auto tabRow = area.removeFromTop (juce::jmin (area.getHeight(), 16));
        auto tabs = tabRow;
        recordTab.setBounds (take (tabs, 70, false));
        take (tabs, 12, false);
        renderTab.setBounds (take (tabs, 70, false));

        area.removeFromTop (juce::jmin (area.getHeight(), 20));
        auto mainRow = area.removeFromTop (juce::jmin (area.getHeight(), 36));
        auto row = mainRow;

        if (hostSenders != nullptr)
        {
            const auto sendBounds = centredIn (take (row, 40, true), 32);
            sendControl.setBounds (sendBounds);
            // The label shares the tab row's height and stands directly above the send control.
            sendLabel.setBounds (sendBounds.getX(), tabRow.getY(), sendBounds.getWidth(), tabRow.getHeight());
            take (row, 8, true);
        }

        take (row, 4, true);
        stemDragButton.setBounds (centredIn (take (row, 44, true), 32));
        take (row, 8, true);

        stereoDragButton.setBounds (centredIn (take (row, 32, false), 32));
        take (row, 8, false);
        const auto thumbnailBounds = centredIn (row, 32);
        thumbnailViewer.setBounds (thumbnailBounds);
        // Lies over the thumbnail's place; updateControls shows the thumbnail only outside a
        // render and the bar only during one.
        progressBar.setBounds (row.withSizeKeepingCentre (row.getWidth(), juce::jmin (6, row.getHeight())));

        auto band = area.removeFromTop (juce::jmin (area.getHeight(), 15));
        // The readout is centred on the 15 pixel band but keeps the main row's height. In a panel
        // tall enough, the band runs from 72 to 87, its centre is 79, and a 36 pixel readout
        // covers 61 to 97.
        auto readoutRow = juce::Rectangle<int> (row.getX(), 0, row.getWidth(), mainRow.getHeight()).withCentre ({ row.getCentreX(), band.getCentreY() });
        take (readoutRow, 6, false);
        // The 46 pixels are reserved even while the indication is hidden, so the readout does not
        // jump when recording starts.
        recordingIndication.setBounds (take (readoutRow, 46, false));
        timeReadout.setBounds (readoutRow);

        // Anchored to the panel's lower edge: at a height of 120 the row starts at 96, although
        // the strips above end at 87.
        auto bottom = getLocalBounds().withTop (area.getY()).removeFromBottom (juce::jmin (area.getHeight(), 24));
        // Centred under the thumbnail, not in the whole panel. It may overlap the render controls,
        // which belong to the other tab and are hidden when it shows.
        startStopButton.setBounds (juce::Rectangle<int> (juce::jmin (98, row.getWidth()), bottom.getHeight())
                                       .withCentre ({ row.getCentreX(), bottom.getCentreY() }));

        auto bottomRow = bottom;
        renderButton.setBounds (take (bottomRow, 98, true));
        take (bottomRow, 14, true);
        rangeControl.setBounds (centredIn (take (bottomRow, 64, true), 16));
        setRangeLabel.setBounds (bottomRow);
    }

    // One row without tabs or send control. At a width of 300, 147 pixels are used on the left and
    // 44 on the right, leaving 109 for the thumbnail. Controls not placed here keep their old
    // bounds and are hidden by updateControls.
    void RecorderContainerArea::layOutCompact()
    {
        auto area = getLocalBounds();

        startStopButton.setBounds (centredIn (take (area, 40, false), 26));
        stemDragButton.setBounds (centredIn (take (area, 36, true), 26));
        take (area, 8, false);

        auto column = take (area, 60, false);
        // With an odd height the readout gets the extra pixel: 27 splits into 13 and 14.
        const auto top = column.removeFromTop (column.getHeight() / 2);
        recordedLabel.setBounds (top);
        recordingIndication.setBounds (top);
        timeReadout.setBounds (column);

        take (area, 5, false);
        stereoDragButton.setBounds (centredIn (take (area, 26, false), 26));
        take (area, 8, false);
        take (area, 8, true);
        thumbnailViewer.setBounds (area);
        progressBar.setBounds (area.withSizeKeepingCentre (area.getWidth(), juce::jmin (6, area.getHeight())));
    }

    //==============================================================================
    juce::Font RecorderContainerArea::TabButtonLnF::getTextButtonFont (juce::TextButton&, int)
    {
        return juce::Font (11.0f).withExtraKerningFactor (0.08f);
    }

    void RecorderContainerArea::TabButtonLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
    {
        // A transparent fill leaves the tab without a background; only its text shows the state.
        g.setColour (juce::Colours::transparentBlack);
        g.fillRect (button.getLocalBounds());
    }

    void RecorderContainerArea::TabButtonLnF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
    {
        // Hovering or pressing brightens a tab just as selecting it does.
        const auto on = highlighted || down || button.getToggleState();
        g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
    }
}
