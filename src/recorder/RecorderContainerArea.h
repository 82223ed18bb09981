#pragma once

#include "capture/Recorder.h"
#include "recorder/RecorderButtons.h"
#include "recorder/RecorderRenderSource.h"
#include "recorder/RecorderThumbnailViewer.h"
#include "recorder/RecordingIndication.h"
#include "recorder/SetRangeControl.h"
#include "recorder/TimeReadout.h"
#include "recorder/hostsend/SendToHostControl.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** The strip in which the user records, renders a set duration, drags the result out (mix
        or stems) and sends the mix to an editing host. Two tabs, "RECORD" and "RENDER"; a full
        layout and, in the edit view, a compact one. Message thread only. */
    class RecorderContainerArea : public juce::Component,
                                  public Recorder::Listener,
                                  public juce::DragAndDropContainer,
                                  public juce::Value::Listener,
                                  public juce::ChangeListener
    {
    public:
        /** refreshThumbnail moves the audio thread's peaks into the thumbnail; viewModeSource is
            the editor's view mode (0 perform, 1 edit, 2 content library). */
        RecorderContainerArea (Recorder& recorderToUse, juce::AudioThumbnail& thumbnail, std::function<void()> refreshThumbnail,
                               RecorderRenderSource& renderSource, const juce::Value& viewModeSource);
        ~RecorderContainerArea() override;

        std::function<void (bool)> onRecordingAvailabilityChanged;
        std::function<void (bool)> onIdleChanged;
        std::function<void()> onRecordingUsed;
        std::function<void()> onRecordingDelivered;

        /** The editor's senders, or null before it destroys them. */
        void setSender (HostSenders* senders);
        /** Makes the send control's chosen host refer to the editor's setting. */
        void bindSendHost (const juce::Value& sendHost);
        /** Sends the current mix to the chosen host; source is "Recording" or "Render and Send". */
        void sendMixToHost (const juce::String& source);
        /** Visibility, enablement and colours of every control from the current state. */
        void updateControls();
        /** The Master module's AutoplayVisibility; the owner calls updateControls after it. */
        void setAutoplayVisible (bool visible) noexcept { autoplayVisible = visible; }

        /** The files a drag or send of the result carries: the render's (mix first) in the render
            state, else new copies of the latest takes (empty paths for tracks without one). */
        juce::StringArray getRecordingFiles (bool stems);
        void startDrag (bool stems);
        /** Called as the drag leaves the program's windows: hands the files still on disk to the
            system's drag (see prepareExternalDrop) and always answers false, so that JUCE does
            not end its drag image in the middle of a mouse event (7.0.5 then reads the freed
            image). The drop is started from a posted message instead. */
        bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files,
                                                   bool& canMoveFiles) override;
        /** The external drop's list: the drag's files that still exist, as the platform's drag
            wants them; logs the drag and reports the delivery. False, and nothing logged, when
            none is left. */
        bool prepareExternalDrop (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files, bool& canMoveFiles);

        bool isResultAvailable() const;
        bool isSending() const noexcept { return sending; }
        bool isRenderingNow() const { return (bool) isRendering.getValue(); }
        bool isCompactLayout() const;
        double getRenderProgress() const noexcept { return renderProgress; }
        int getSendAfterRender() const noexcept { return sendAfterRender; }
        const juce::StringArray& getDragFiles() const noexcept { return dragFiles; }

        /** Texts of the bubbles last shown, and whether each still shows. */
        juce::String getResultBubbleText() const noexcept { return resultBubbleText; }
        juce::String getReminderText() const noexcept { return reminderText; }
        juce::BubbleMessageComponent* getResultBubble() const noexcept { return resultBubble.get(); }
        juce::BubbleMessageComponent* getStemsReminder() const noexcept { return stemsReminder.get(); }
        juce::BubbleMessageComponent* getRenderReminder() const noexcept { return renderReminder.get(); }

        // Children, for the owner's attachments and for tests.
        juce::TextButton recordTab { "RECORD" };
        juce::TextButton renderTab { "RENDER" };

        class TabButtonLnF : public VardelStudio_LookAndFeel
        {
        public:
            juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        };

        RecorderThumbnailViewer thumbnailViewer;
        StereoDragAndDropButton stereoDragButton;
        RecordingIndication recordingIndication;
        juce::Label recordedLabel { {}, "Recorded" };
        StemDragAndDropButton stemDragButton;
        SendToHostControl sendControl;
        juce::Label sendLabel { {}, "SEND" };
        TimeReadout timeReadout;
        OfflineRenderButton renderButton;
        juce::Label setRangeLabel { {}, "Set Range" };
        SetRangeControl rangeControl;
        StartStopButton startStopButton;

        juce::Value isRendering { juce::var (false) };
        juce::Value recordTabSelected { juce::var (true) };
        juce::Value viewMode;
        juce::Value renderDuration;

        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;
        void recorderStateChanged (int newState) override;
        void valueChanged (juce::Value&) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        static constexpr juce::uint32 resultTextColour = 0xffb2b2b2;
        static constexpr int shortBubbleMs = 6000;
        static constexpr int longBubbleMs = 12000;
        static constexpr int stemsReminderMs = 5000;
        static constexpr int renderReminderMs = 6000;

    private:
        void renderClicked();
        void renderFinished (bool success, double seconds);
        void checkRenderAndSend();
        void sendFinished (const HostSender::Result& result, const juce::String& hostName, const juce::String& source);
        void showResult (const juce::String& text, int milliseconds);
        void showStemsReminder();
        void showRenderReminder();
        void showBubble (std::unique_ptr<juce::BubbleMessageComponent>& bubble, juce::Component& target, int placement,
                         const juce::String& text, int milliseconds);
        void layOutFull();
        void layOutCompact();
        static void logEvent (int eventNumber, const juce::StringPairArray& properties = {});

        TabButtonLnF tabLookAndFeel;
        std::unique_ptr<juce::BubbleMessageComponent> stemsReminder, renderReminder, resultBubble;
        Recorder& recorder;
        RecorderRenderSource& renderSource;
        HostSenders* hostSenders = nullptr;
        bool sending = false;
        int sendAfterRender = 0;
        bool renderCancelled = false;
        double renderProgress = 0.0;
        juce::ProgressBar progressBar { renderProgress };
        bool autoplayVisible = true;
        bool modalWhileRendering = false;
        const juce::StringArray mixTrackIds { "0" };
        const juce::StringArray stemTrackIds { "1", "2", "3", "4" };
        juce::String dragType;
        bool dragIsStems = false;
        /** The files of the drag in progress, kept as a list up to the drop. */
        juce::StringArray dragFiles;
        /** The window JUCE shows the drag image in, taken off the desktop when the system's drag
            starts: left under the pointer it would hide the drop target from the X11 drag. */
        juce::Component::SafePointer<juce::Component> dragImageWindow;
        bool cachedAvailability = false;
        bool cachedIdle = true;
        juce::String resultBubbleText, reminderText;

        JUCE_DECLARE_WEAK_REFERENCEABLE (RecorderContainerArea)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderContainerArea)
    };
}
