#pragma once

#include "ui/widgets/DisplayTicker.h"
#include "ui/widgets/GrainDisplay.h"
#include "ui/widgets/InWindowFileDialog.h"
#include "ui/widgets/WaveformViewer.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vardel
{
    class ResourceLock;

    /** The waveform area of the engine panels: an engine's joined samples, one sample (region)
        shown at a time, wheel zoom, middle-button panning, mouse editing of the shown sample's
        selection, file drops and a file chooser, and the grain display refreshed every 30 ms
        of its window's frames (a view taken out of its window, as an inactive tab's is, takes
        up what its engine did meanwhile when it comes back). */
    class WaveformViewerAndEditor : public ZoomableComponent,
                                    public juce::FileDragAndDropTarget
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** One (start, end) pair per sample, relative to the sample's start. */
            virtual void selectionsChanged (WaveformViewerAndEditor* editor, std::vector<std::pair<int, int>> selections) = 0;
            /** The dropped or chosen paths, as given. */
            virtual void filesDropped (WaveformViewerAndEditor* editor, const juce::StringArray& files) = 0;
            virtual double scrollTo (float) { return 0.0; }
            /** The visible range relative to the shown sample, 0..1. */
            virtual void visibleRangeChanged (juce::Range<float>) {}
            virtual double centreOn (float) { return 0.0; }
        };

        struct WaveformRegion
        {
            int regionStart = 0;
            int regionEnd = 0;
            int selectionStart = 0;
            int selectionEnd = 0;
            bool insideChanged = false;
            bool inside = false;
            bool lowerAreaChanged = false;
            bool inLowerArea = false;
            bool nearStartChanged = false;
            bool nearStart = false;
            bool nearEndChanged = false;
            bool nearEnd = false;
        };

        enum DragMode
        {
            noDrag = 0,
            moveSelection = 2,
            dragStart = 3,
            dragEnd = 4,
            dragEither = 5
        };

        explicit WaveformViewerAndEditor (juce::Colour waveformColour);
        ~WaveformViewerAndEditor() override;

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** Shows the sound's engine; a sound without an engine is ignored. */
        void setSampleSource (ResourceLock& lock, SampleEngine& sourceEngine);
        void setStatusText (const juce::String& text);
        /** Moves the view to a proportion of the shown sample, keeping its length; listeners are not told. */
        void setScrollPosition (float proportion);
        /** Forgets the waveform and detaches the grain display; the regions stay. */
        void clear();
        void updateRegions();
        void showRegion (int index);
        /** Widens (positive) or narrows the view around the mouse position by the proportion. */
        void zoom (float amount);
        void setChildComponentIDs (const juce::String& id);
        void showFileChooser();

        juce::Range<int> getVisibleSampleRange() const noexcept { return visibleRange; }
        juce::Range<int> getLimitRange() const noexcept { return limitRange; }
        const std::vector<WaveformRegion>& getRegions() const noexcept { return regions; }

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override {}
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        WaveformViewer viewer;
        GrainDisplay grainDisplay;

        juce::Range<int> totalRange;
        juce::Range<int> limitRange;
        juce::Range<int> visibleRange;
        bool regionsEnabled = true;
        /** Chosen by the engine panel for its engine type (0 granular, 1 vehicle, 2 sampler). */
        int displayMode = 0;
        bool zoomEnabled = true;
        int minimumVisibleLength = 32;
        int totalLength = 0;
        std::vector<WaveformRegion> regions;
        int hoveredRegion = -1;
        int shownRegion = 0;
        int dragMode = noDrag;
        int mouseSample = 0;
        int lastMouseX = 0;
        int lastMouseY = 0;
        bool isMiddleDragging = false;
        bool selectionDirty = false;

        const int handleTolerance = 5;
        const float lowerAreaProportion = 0.66f;
        const juce::Colour shadeColour { 0x66000000 };
        const juce::Colour lowerAreaColour { 0x1affffff };
        const juce::Colour markerActiveColour { 0xb2ffffff };
        const juce::Colour markerColour { 0x80ffffff };

        SampleEngine* engine = nullptr;
        int bufferLength = 0;
        float sampleRate = 0.0f;

        static constexpr const char* importExtensions = "wav;aif;aiff;flac;ogg;mp3;opus;";
        static constexpr int timerIntervalMs = 30;
        static constexpr int settleTicks = 30;

        std::function<void (int)> onCurrentSampleChanged;
        int idleTicks = 0;

    private:
        /** Follows the engine's grains (the display ticker's call). A sample the engine moved on
            to is reported while grains sound, and, catching up, whatever they do. */
        void refreshGrains (bool catchingUp = false);
        void parentHierarchyChanged() override;

        void applyNormalisedRange();
        juce::Range<float> rangeRelativeToLimit() const;
        void notifyVisibleRangeChanged();
        static juce::Range<int> constrain (juce::Range<int> range, juce::Range<int> into);
        int sampleAtX (int x) const;
        void updateHoverState();
        void updateDragMode();
        void setCursorForDragMode();
        void writeSelectionToEngine (int index);
        bool hasValidHoveredRegion() const noexcept;

        InWindowFileDialog fileDialog;
        juce::ListenerList<Listener> listeners;
        const juce::MouseCursor panCursor;
        DisplayTicker grainTicker { *this, timerIntervalMs, [this] { refreshGrains(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewerAndEditor)
    };
}
