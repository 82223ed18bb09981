#pragma once

#include "app/ProcessorRenderSource.h"
#include "recorder/RecorderContainerArea.h"
#include "views/InfoArea.h"
#include "views/LevelMeter.h"
#include "views/ModeViews.h"
#include "views/ModulationAssigner.h"
#include "views/PerformanceArea.h"
#include "views/TooltipLookAndFeel.h"

#include <map>
#include <memory>

class VardelStudioAudioProcessor;

namespace vardel
{
    /** The area the perform and edit modes share, laid over the mode views: the perform area
        with its templates, the modulation assigner, the recorder area, the level meter and the
        info area. Module-host events become panels in the perform area. Perform mode lays out
        a wide play surface beside the browser column, edit mode a narrow column on the right;
        the content library hides it all but the info area. */
    class SharedModeComponent : public SharedModeView,
                                public VwidgetAudioProcessor::VListener,
                                public Recorder::Listener,
                                public juce::ActionListener,
                                public juce::Value::Listener
    {
    public:
        SharedModeComponent (VardelStudioAudioProcessor& processor, juce::Value& editorMode, Recorder& recorder);
        ~SharedModeComponent() override;

        void vwidgetAdded (Vwidget*) override;
        void vwidgetRemoved (Vwidget*) override;
        void valueChanged (juce::Value&) override;
        void actionListenerCallback (const juce::String& message) override;
        void recorderStateChanged (int newState) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // What the editor sets.
        void setPresetBrowserState (bool hidden, int width) override;
        void setEditColumnWidth (int width) override;
        void setPerformControlsShown (bool shown) override;
        void setInfoText (const juce::String& text) override;
        void setInfoNotice (const juce::String& text) override;
        RecorderContainerArea* getRecorderArea() override { return &recorderArea; }
        void setModulationDragHighlight (bool on) override;

        /** Adds a module of the type to the perform area (the area's add request). */
        void addModuleOfType (const juce::String& type);
        /** The size a panel of the module type takes in the fitted arrangement. */
        static juce::Rectangle<int> slotBoundsFor (const juce::String& moduleType, juce::Rectangle<int> proposed);
        /** Where a new panel of the type goes, in the perform or edit layout, plain or small. */
        static juce::Rectangle<int> defaultBoundsFor (const juce::String& moduleType, bool performLayout, bool smallVariant);

        VwidgetGUI* getPanel (const juce::String& moduleId) const;
        int getNumPanels() const noexcept { return panels.size(); }
        juce::Rectangle<float> getEditStripBounds() const noexcept { return editStripBounds; }
        bool isAutoplayVisible() const noexcept { return autoplayVisible; }

        /** The module types that the perform area shows (the factory's presets place them there too). */
        static inline const juce::StringArray performAreaTypes { "MacroSlider", "XYPad", "XYPadPeak", "XYPad4Zone", "XYPadDistance", "XYPadPolar", "TriggerButton" };
        const juce::StringArray modulationSourceTypes { "XYPad", "XYPad4Zone", "XYPadPeak", "XYPadDistance", "XYPadPolar", "MacroSlider", "TriggerButton" };

    private:
        void initialisePerformanceArea();
        void initialiseModulationAssigner();
        void wireAutoplay();
        void placeModulePanel (VwidgetGUI& panel, Vwidget& module);
        void setPanelPerformFlag (VwidgetGUI& panel, int mode);
        void removePanel (const juce::String& moduleId);
        void autoplayVisibilityChanged (const juce::var& value);
        void showModeControls (bool editMode, bool playSurfaceShown);
        void layOutEdit (int w, int h);
        void layOutPerform (int w, int h);
        int currentMode() const;

        CustomLayout::FlexSettings flexSettings;
        VardelStudioAudioProcessor& processor;
        ProcessorRenderSource renderSource;

    public:
        PerformanceArea performArea;
        ModulationAssigner modulationAssigner;
        LevelMeter levelMeter;

    private:
        juce::OwnedArray<VwidgetGUI> panels;
        std::map<juce::String, VwidgetGUI*> panelsById;
        bool autoplayVisible = true;
        bool presetBrowserHidden = false;
        int presetBrowserWidth = 414;
        int editColumnWidth = 370;
        juce::Rectangle<float> editStripBounds;

    public:
        InfoArea infoArea;

    private:
        Recorder& recorder;
        juce::Value modeValue;
        bool performControlsShown = true;

    public:
        RecorderContainerArea recorderArea;

    private:
        std::unique_ptr<juce::ButtonParameterAttachment> autoplayAttachment;
        std::unique_ptr<CustomParameter> autoplayVisibility;
        TooltipLookAndFeel tooltipLookAndFeel;
        juce::TooltipWindow tooltipWindow { this, 500 };

        /** Made on the message thread at construction, so that other threads only copy it. */
        juce::WeakReference<SharedModeComponent> selfReference;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SharedModeComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedModeComponent)
    };
}
