#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VardelStudioAudioProcessor;
class WebManager;
class PackageManager;

namespace vardel
{
    /** The editor's three full-width views (perform, edit, content library) as the pages of a
        tabbed component without a visible tab bar. It follows the editor's mode value: 0
        perform, 1 edit, 2 content library; any other value shows none of them. */
    class SwitchModeTabbedComponent : public juce::TabbedComponent,
                                      public juce::Value::Listener
    {
    public:
        /** How the product makes the three views; an unset factory gives an empty component. */
        struct ViewFactories
        {
            std::function<std::unique_ptr<juce::Component> (VardelStudioAudioProcessor&)> createEditModeView;
            std::function<std::unique_ptr<juce::Component> (VardelStudioAudioProcessor&, WebManager&)> createPerformModeView;
            std::function<std::unique_ptr<juce::Component> (WebManager&, std::shared_ptr<PackageManager>)> createContentLibraryView;

            /** Hand the content library the editor's callbacks (opening its settings; whether
                downloads are running). */
            std::function<void (juce::Component& contentLibrary, std::function<void()>)> setOnOpenLibrarySettings;
            std::function<void (juce::Component& contentLibrary, std::function<void (bool)>)> setOnDownloadsActiveChanged;
        };

        /** Builds the views in the order edit, perform, content library and selects the page
            of the current mode before it returns. */
        SwitchModeTabbedComponent (VardelStudioAudioProcessor& processor, WebManager& webManager,
                                   const juce::Value& editorModeValue, const ViewFactories& factories = {});
        ~SwitchModeTabbedComponent() override;

        void setOnOpenLibrarySettings (std::function<void()> callback);
        void setOnDownloadsActiveChanged (std::function<void (bool)> callback);

        void valueChanged (juce::Value& value) override;
        /** Lays out the current page, then every view (hidden ones too). */
        void resized() override;

        std::unique_ptr<juce::Component> performModeView;
        std::unique_ptr<juce::Component> editModeView;
        std::unique_ptr<juce::Component> contentLibraryView;
        juce::Value modeValue;

    private:
        ViewFactories factories;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchModeTabbedComponent)
    };
}
