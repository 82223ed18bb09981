#pragma once

#include "framework/ValueTreeAttachment.h"
#include "framework/Vwidget.h"
#include "framework/VwidgetAudioProcessor.h"
#include "ui/widgets/CustomLayout.h"
#include "ui/widgets/InWindowFileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** The play surface of the perform mode: a free layout of module panels (macro sliders, XY
        pads, trigger buttons) that the user arranges, saves as a UI template (a .vtl file of a
        "TEMPLATE" tree: the modules, then their layout slots) and switches between templates.

        The live layout is the "LAYOUT" child of the host state's CUSTOMDATA, so it travels with
        presets and the host state. The owner creates the panels and places them here. A hidden
        set of editor controls (add, edit, save, clear) shows when the templates folder holds a
        file with the editor marker extension. Message thread only. */
    class PerformanceArea : public juce::Component,
                            public juce::ActionBroadcaster
    {
    public:
        PerformanceArea (juce::ValueTree customData, VwidgetAudioProcessor& processor, const juce::StringArray& moduleTypes);
        ~PerformanceArea() override;

        /** Binds the layout to CUSTOMDATA's "LAYOUT" child and follows its replacement. */
        void initialiseListeners();
        void initialiseEditorControls();
        /** Lists the template files of the templates folder and its subfolders. */
        void refreshTemplateList();
        /** The layout selector's change: asks before a destructive switch. */
        void confirmTemplateSwitch();
        /** The answer to the switch question: 1 cancel, 0 switch to the template of that item id. */
        void switchTemplate (int result, int templateId);
        /** Replaces the area's modules and layout by the template's. A template that is not
            valid (see isValidTemplate) shows the invalid-template alert and changes nothing;
            false then. */
        bool applyTemplate (const juce::XmlElement& templateXml);
        /** Removes every module of the area and empties the layout. */
        void clearLayout();
        /** The template of the current area: its modules as placed, then the layout. */
        std::unique_ptr<juce::XmlElement> createTemplateState();
        /** The editor selector's change. */
        void runEditorControl();

        /** Shows a module's panel in the slot named by its id, or in a new slot of defaultBounds'
            size at the first free place (findFreePlace). */
        void addModuleComponent (juce::Component& panel, juce::Rectangle<int> defaultBounds);
        /** The first place, top to bottom and then left to right, where a rectangle of that size
            overlaps none of the taken ones: at the origin, right of a taken one or below one;
            within the width and the height where each is positive and the rectangle fits in it.
            When no such place lies inside a known height, the place inside the area that
            overlaps the taken ones least, so that the panel stays in view. */
        static juce::Rectangle<int> findFreePlace (juce::Rectangle<int> size, const juce::Array<juce::Rectangle<int>>& taken,
                                                   int width, int height = 0);
        void appendModuleState (const juce::ValueTree& moduleState);

        /** Why a template would be refused; empty when it can be applied here. */
        juce::String findTemplateProblem (const juce::ValueTree& templateTree) const;

        /** Writes the template through a temporary file; false when it could not be written. */
        static bool writeTemplateFile (const juce::XmlElement& templateXml, const juce::File& file);
        /** The file a chosen save name writes: with the template extension added when it has
            another or none, so that the list shows it. */
        static juce::File templateFileFor (const juce::File& chosen);
        /** Saves the current area as a template under the chosen name and lists it; a template
            that cannot be written shows an alert that says where. False then. */
        bool saveTemplate (const juce::File& chosen);
        /** The name an item shows: the file name without folder and extension. */
        static juce::String getTemplateDisplayName (const juce::File& file);

        void paint (juce::Graphics&) override;
        void resized() override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;

        static constexpr const char* invalidTemplateTitle = "Could not load template";
        static constexpr const char* invalidTemplateMessage = "Error: Invalid template.";
        static constexpr const char* switchTitle = "Template Switch";
        static constexpr const char* switchMessage = "Please note that switching to another\n"
                                                     "template will lead to a destructive change,\n"
                                                     "resulting in the loss of all prior components,\n"
                                                     "parameter settings, and modulation\n"
                                                     "assignments";

        std::function<void (const juce::String& moduleType)> onAddModuleRequested;
        std::function<juce::Rectangle<int> (const juce::String& slotName, juce::Rectangle<int> proposed)> slotBoundsHook;
        bool addSmallVariant = false;
        CustomLayout layout;
        juce::Image backgroundImage;
        juce::ComboBox layoutSelector { "layout selector" };
        juce::ComboBox editorSelector { "editor selector" };
        juce::StringArray moduleTypes;
        InWindowFileDialog saveDialog;
        juce::ValueTree customData;
        std::unique_ptr<ValueTreeAttachment> stateAttachment;
        juce::Array<juce::File> templateFiles;
        VwidgetAudioProcessor& processor;
        juce::String editorMarkerExtension { "vtleditor" };
        bool editorControlsVisible = false;
        bool drawBackground = false;
        const int areaParentId = 1;
        int selectedTemplateId = 0;
        std::unique_ptr<juce::Drawable> selectorIcon;
        juce::ValueTree moduleList { "VWIDGETS" };

        /** Where the templates live: UITemplates in the product data folder. */
        juce::File templatesFolder;
        /** Shows a message box and hands its result on (the default: an asynchronous alert window). */
        std::function<void (const juce::MessageBoxOptions&, std::function<void (int result)>)> showAlert;
        /** Makes the temporary module a template entry is built from (the default: the product's registry). */
        std::function<std::unique_ptr<Vwidget> (const juce::String& type, const juce::String& id)> createModule;

    private:
        void showInvalidTemplateAlert();
        void restoreSelection();
        void followLayout (const juce::ValueTree& layoutChild);
        void reattachLayout();
        void showSlotBorders (bool show);

        JUCE_DECLARE_WEAK_REFERENCEABLE (PerformanceArea)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceArea)
    };
}
