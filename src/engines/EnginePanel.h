#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "framework/SamplesTree.h"
#include "panels/VwidgetGUI.h"
#include "ui/widgets/SampleBrowser.h"
#include "ui/widgets/SampleBrowserButton.h"
#include "ui/widgets/WaveformViewerAndEditor.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vardel::ml
{
    class AudioDataset;
}

namespace vardel
{
    /** What the three engine panels share: the waveform area that takes dropped files, the
        sample picker with its popup list and menu, the zoom buttons and scroll bar over the
        waveform, the engine removal and sample removal dialogs, and the reaction to loaded
        samples. Each panel configures the pieces through its Style and lays them out itself. */
    class EnginePanel : public VwidgetGUI,
                        public WaveformViewerAndEditor::Listener,
                        public VardelSampleOscillatorSound::Listener,
                        public juce::ScrollBar::Listener
    {
    public:
        struct Style
        {
            juce::Colour waveformColour { juce::Colour::fromFloatRGBA (0.7f, 0.7f, 0.7f, 1.0f) };
            juce::String dropHint { "Drag & Drop Samples Here or Click the Plus Icon" };
            juce::String scrollBarId { "Zoom" };
            juce::String zoomInId { "WaveformZoomIn" };
            juce::String zoomOutId { "WaveformZoomOut" };
            /** The sample list drives the picker (the Morphane's list does not). */
            bool picksSamples = true;
            /** Holds the shared audio dataset while the panel exists. */
            bool holdsAudioDataset = true;
        };

        static constexpr int popupWidth = 526;
        static constexpr int popupRowHeight = 50;
        static constexpr int popupMaximumRows = 4;
        static constexpr int dialogWidth = 440;
        static constexpr int dialogHeight = 172;
        static inline const juce::Colour defaultBackground { 0xFF1F252E };
        static inline const juce::Colour scrollThumbColour { 0xFF4A4A4A };

        static inline const juce::String removalMessage { "Are you sure you want to proceed with the\nremoval? This action cannot be undone!" };

        /** reloadSamples makes the model load its sample list. */
        EnginePanel (Vwidget& model, VardelSampleOscillatorSound& sound, std::function<void()> reloadSamples, Style style);
        ~EnginePanel() override;

        /** The sample name of a dropped or stored path: the file name of the local path, without
            its extension unless the name starts with its only full stop. */
        static juce::String sampleNameFromPath (const juce::String& path);

        /** The popup list of the samples (rows bound to each sample's "mute" and "solo"). */
        std::unique_ptr<SampleBrowser> createSampleBrowser();
        void showSampleBrowser();
        /** 1 opens the file chooser, 2 the sample removal dialog; anything else does nothing. */
        void handleSampleMenuResult (int result);
        void showSampleRemovalDialog();
        /** Nothing without a remove-module callback. */
        void showRemoveEngineDialog();
        /** The dialogs' results: 0 is "Remove". */
        void sampleRemovalDialogFinished (int result);
        void removeEngineDialogFinished (int result);

        virtual void removeAllSamples();
        /** Shows sample index in the picker and the waveform; with selectInEngine it becomes the
            engine's current sample as well (unless muted). Nothing without samples. */
        virtual void applySampleSelection (int index, bool selectInEngine);
        /** Hands a selection to the message thread, where applySampleSelection runs. */
        virtual void requestSelection (int index, bool selectInEngine) = 0;
        /** Writes "selected_sample". */
        void selectSample (int index);
        void selectNextSample();
        void selectPreviousSample();

        // The scroll bar follows the waveform's visible range (proportions of the whole).
        void zoomChanged (float visibleLength);
        void visibleCentreChanged (float centre);

        void selectionsChanged (WaveformViewerAndEditor*, std::vector<std::pair<int, int>> selections) override;
        void filesDropped (WaveformViewerAndEditor*, const juce::StringArray& files) override;
        void visibleRangeChanged (juce::Range<float> range) override;
        void samplesLoaded (VardelSampleOscillatorSound::Ptr sound) override;
        void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
        void mouseEnter (const juce::MouseEvent&) override;

        /** Paints the framed background in the colour of the id, else the default. */
        void paintBackground (juce::Graphics& g, int colourId) const;
        /** The colour of the id for the tabs and their pages; nothing without tabs. */
        void updateTabColours (juce::TabbedComponent* tabs, int colourId);
        /** Gives the page's nested panels (children whose id is the module id, ":" and more)
            their page bounds; a page without one is left alone. */
        void layoutNestedPanels (juce::Component& page);
        /** The page that shows a nested panel of that module type; null keeps it off the panel. */
        virtual juce::Component* getNestedPanelPage (const juce::String& moduleType);

        /** The left column shared by the engine panels; a null entry is skipped. */
        struct LeftColumn
        {
            juce::Component* level = nullptr;
            juce::Component* levelRand = nullptr;
            juce::Component* pan = nullptr;
            juce::Component* panRand = nullptr;
            juce::Component* trigger = nullptr;
            juce::Component* mute = nullptr;
            juce::Component* solo = nullptr;
        };
        static void layoutLeftColumn (const LeftColumn& column);
        /** Picker, waveform, zoom buttons, scroll bar, tabs and clear button, extra pixels wider
            than the design width. */
        void layoutWaveformColumn (int extra, juce::Component* tabs, juce::Component& clearButton);
        /** Each component takes its width or what is left of the row, whichever is smaller. */
        static void layoutRow (std::initializer_list<std::pair<juce::Component*, int>> items, juce::Rectangle<int> row);
        /** A horizontal slider: its style, the component ID on the slider (and the label, when
            asked), its name placement and readout. */
        static void setUpHorizontalSlider (AttachedSlider& slider, const juce::String& id, bool idOnLabel, bool nameAtLeft,
                                           const juce::String& suffix, const juce::String& format);

        static constexpr int designWidth = 760;
        static inline const juce::Rectangle<int> titleBounds { 6, 1, 120, 18 };
        static inline const juce::Rectangle<int> toggleRowBounds { 118, 180, 313, 16 };
        /** Knob cells in a page: A (5, 8), B (5, 89), C (103, 8), D (103, 89), E (201, 8), F (201, 89). */
        static juce::Rectangle<int> knobSlot (char slot);

        /** Fills the trigger note box and shows the stored "MIDIMode" text without notifying
            (an unknown text shows no item and stays stored); a chosen note goes to storeIndex
            and, once the pointer has entered the panel, is reported. */
        void initialiseTriggerBox (const juce::StringArray& names, std::function<void (int index)> storeIndex);

        /** Set by the engine layout: removes the module with that id from the module host. */
        std::function<void (const juce::String& moduleId)> removeModuleCallback;

        const Style style;
        SamplesTree sampleView;
        WaveformViewerAndEditor waveform;
        SampleBrowserButton samplePicker { {} };
        juce::DrawableButton zoomInButton { "zoomin", juce::DrawableButton::ImageStretched };
        juce::DrawableButton zoomOutButton { "zoomout", juce::DrawableButton::ImageStretched };
        juce::ScrollBar scrollBar { false };
        juce::DrawableButton clearEngineButton { {}, juce::DrawableButton::ImageStretched };
        juce::ComboBox triggerBox;

        int currentSampleIndex = 0;
        int engineSampleIndex = 0;
        bool mouseEntered = false;
        /** The list changes this panel makes itself (no reload or picker work in between). */
        bool removingAllSamples = false;

    protected:
        /** On the page getNestedPanelPage names for the nested module's type, then laid out again. */
        void placeNestedPanel (VwidgetGUI& nestedPanel) override;

        /** The picker shown and counting the samples, an empty engine cleared, the sample list
            callbacks installed and the stored choice requested for the engine. */
        void initialisePicking();
        /** Picker count := SAMPLE children. */
        void refreshPickerCount();
        void initialiseZoomControls();
        void initialiseClearEngineButton();
        int getNumSampleNodes() const;
        int getNumLoadedSamples();

        Vwidget& model;
        VardelSampleOscillatorSound& sound;

    private:
        std::function<void()> reloadSamples;
        std::shared_ptr<ml::AudioDataset> audioDataset;
        std::unique_ptr<juce::Drawable> zoomInIcon, zoomInHoverIcon, zoomOutIcon, zoomOutHoverIcon;
        std::unique_ptr<juce::Drawable> clearIcon, clearHoverIcon;

        void applyScrollRange (juce::Range<double> range);
        /** "Cancel" and "Remove" (result 0), sized by the associated component's properties. */
        void showRemovalDialog (const juce::String& title, juce::Component& associated, void (EnginePanel::*finished) (int));

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnginePanel)
    };

    /** Selection requests from any thread kept as one 64-bit word, so that a request is stored
        with one exchange and the message thread applies only the latest. */
    class PendingSelection
    {
    public:
        struct Selection
        {
            int index = 0;
            bool selectInEngine = false;
            bool operator== (const Selection& other) const noexcept { return index == other.index && selectInEngine == other.selectInEngine; }
        };

        void store (Selection s) noexcept { word.exchange (pack (s)); }
        /** The pending selection when it differs from the applied one, which it then becomes. */
        bool takeIfChanged (Selection& result) noexcept;

    private:
        static juce::uint64 pack (Selection s) noexcept { return ((juce::uint64) (juce::uint32) s.index << 32) | (s.selectInEngine ? 1u : 0u); }
        static Selection unpack (juce::uint64 w) noexcept { return { (int) (juce::uint32) (w >> 32), (w & 1u) != 0 }; }

        // No packed selection has all bits set: nothing is pending or applied at first.
        static constexpr juce::uint64 nothing = ~(juce::uint64) 0;
        std::atomic<juce::uint64> word { nothing };
        juce::uint64 applied = nothing;
    };
}
