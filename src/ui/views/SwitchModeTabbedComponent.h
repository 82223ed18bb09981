/*
 * Shows one of three pages according to a shared mode number. The constructor builds the views
 * through optional factories, adds them as pages and ties modeValue to the editor's value, so that
 * a later change arrives in valueChanged and turns the page. The callback setters hand the content
 * library view to hooks supplied with the factories, so this class needs no concrete view types.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VardelStudioAudioProcessor;
class WebManager;
class PackageManager;

namespace vardel
{
    /** The three full-width views as pages of a tabbed component without a tab bar, following
        the editor's mode value. */
    class SwitchModeTabbedComponent : public juce::TabbedComponent,
                                      public juce::Value::Listener
    {
    public:
        /* Entries may be left empty: a missing view factory gives a blank page, and without a hook
           the matching setter does nothing. */
        struct ViewFactories
        {
            std::function<std::unique_ptr<juce::Component> (VardelStudioAudioProcessor&)> createEditModeView;
            std::function<std::unique_ptr<juce::Component> (VardelStudioAudioProcessor&, WebManager&)> createPerformModeView;
            std::function<std::unique_ptr<juce::Component> (WebManager&, std::shared_ptr<PackageManager>)> createContentLibraryView;
            std::function<void (juce::Component& contentLibrary, std::function<void()>)> setOnOpenLibrarySettings;
            std::function<void (juce::Component& contentLibrary, std::function<void (bool)>)> setOnDownloadsActiveChanged;
        };

        SwitchModeTabbedComponent (VardelStudioAudioProcessor& processor, WebManager& webManager,
                                   juce::Value& editorModeValue, const ViewFactories& factoriesToUse = {})
            : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), factories (factoriesToUse)
        {
            /* A missing factory or a null result is replaced by an empty component, because
               addTab, resized and the setters use the pointers without a check. */
            const auto make = [] (std::unique_ptr<juce::Component> view) { return view != nullptr ? std::move (view) : std::make_unique<juce::Component>(); };
            editModeView = make (factories.createEditModeView ? factories.createEditModeView (processor) : nullptr);
            performModeView = make (factories.createPerformModeView ? factories.createPerformModeView (processor, webManager) : nullptr);
            contentLibraryView = make (factories.createContentLibraryView ? factories.createContentLibraryView (webManager, nullptr) : nullptr);
            setOutline (0);
            setTabBarDepth (0);
            const auto colour = findColour (juce::ResizableWindow::backgroundColourId);
            /* The tab index is the mode number: 0 perform, 1 edit, 2 content library. Passing
               false leaves ownership with the unique_ptr members. */
            addTab ("Perform Mode", colour, performModeView.get(), false, 0);
            addTab ("Edit Mode", colour, editModeView.get(), false, 1);
            addTab ("Content Library", colour, contentLibraryView.get(), false, 2);
            setInterceptsMouseClicks (false, true);
            modeValue.addListener (this);
            modeValue.referTo (editorModeValue);
            /* Selects the starting page without relying on a notification from the value. */
            valueChanged (modeValue);
        }

        ~SwitchModeTabbedComponent() override
        {
            modeValue.removeListener (this);
            /* The views are members and die before the tabbed base class, so the pages are removed
               while the views still exist. */
            clearTabs();
        }

        void setOnOpenLibrarySettings (std::function<void()> callback)
        {
            if (factories.setOnOpenLibrarySettings) factories.setOnOpenLibrarySettings (*contentLibraryView, std::move (callback));
        }
        void setOnDownloadsActiveChanged (std::function<void (bool)> callback)
        {
            if (factories.setOnDownloadsActiveChanged) factories.setOnDownloadsActiveChanged (*contentLibraryView, std::move (callback));
        }

        void valueChanged (juce::Value& value) override
        {
            const auto mode = (int) value.getValue();
            /* A mode outside 0 to 2, such as 3, becomes -1, which leaves no page selected. */
            setCurrentTabIndex (mode >= 0 && mode <= 2 ? mode : -1, false);
        }

        void resized() override
        {
            juce::TabbedComponent::resized();
            /* Setting unchanged bounds does not trigger resized in JUCE, so each view is told to
               lay itself out again. */
            for (auto* view : { performModeView.get(), editModeView.get(), contentLibraryView.get() })
                view->resized();
        }

        std::unique_ptr<juce::Component> performModeView;
        std::unique_ptr<juce::Component> editModeView;
        std::unique_ptr<juce::Component> contentLibraryView;
        juce::Value modeValue;

    private:
        ViewFactories factories;
    };
}
