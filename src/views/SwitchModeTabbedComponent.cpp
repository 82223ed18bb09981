/*
 * Builds the three mode pages and shows the one whose tab index equals the mode value. The
 * constructor makes the views before it adds any tabs, then binds the mode value, and later
 * changes arrive in valueChanged, which hands the number on as the tab index. Every view pointer
 * is set once construction ends, so the callback setters dereference the library view without a
 * check.
 */
#include "views/SwitchModeTabbedComponent.h"

#include "app/VardelStudioAudioProcessor.h"

namespace vardel
{
namespace
{
    // An unset factory and one that returns null both end in a plain component, so callers get a
    // non-null view either way.
    template <typename Factory, typename... Args>
    std::unique_ptr<juce::Component> makeView (const Factory& factory, Args&&... args)
    {
        if (factory)
            if (auto view = factory (std::forward<Args> (args)...))
                return view;

        return std::make_unique<juce::Component>();
    }
}

SwitchModeTabbedComponent::SwitchModeTabbedComponent (VardelStudioAudioProcessor& processor, WebManager& webManager,
                                                      const juce::Value& editorModeValue, const ViewFactories& viewFactories)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      factories (viewFactories)
{
    setComponentID ("SwitchModeTabbedComponent");

    editModeView = makeView (factories.createEditModeView, processor);
    performModeView = makeView (factories.createPerformModeView, processor, webManager);
    contentLibraryView = makeView (factories.createContentLibraryView, webManager, processor.getPackageManager());

    setOutline (0);
    const auto tabColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    setComponentID ("Switch Mode");
    setName ("Switch Mode");
    setTabBarDepth (0);

    // The index given here is the mode number, so reordering the tabs changes what each mode
    // shows. Passing true also lets the tabbed component delete a page, so no tab may be removed
    // while its unique_ptr still owns the view.
    addTab ("Perform Mode", tabColour, performModeView.get(), true, 0);
    addTab ("Edit Mode", tabColour, editModeView.get(), true, 1);
    addTab ("Content Library", tabColour, contentLibraryView.get(), true, 2);

    // Clicks that miss the children fall through to whatever lies behind, while the views still
    // receive theirs.
    setInterceptsMouseClicks (false, true);

    // The listener must be in place before referTo, or the first notification would be missed and
    // the starting mode not selected.
    modeValue.addListener (this);
    // Referring notifies at once, which selects the current mode's page.
    modeValue.referTo (editorModeValue);
}

SwitchModeTabbedComponent::~SwitchModeTabbedComponent()
{
    modeValue.removeListener (this);

    // The tabbed component's own clean-up finds the pages already gone.
    contentLibraryView.reset();
    editModeView.reset();
    performModeView.reset();
}

void SwitchModeTabbedComponent::setOnOpenLibrarySettings (std::function<void()> callback)
{
    // Without this hook the callback is dropped. With it, the component passed may be the plain
    // fallback from makeView.
    if (factories.setOnOpenLibrarySettings)
        factories.setOnOpenLibrarySettings (*contentLibraryView, std::move (callback));
}

void SwitchModeTabbedComponent::setOnDownloadsActiveChanged (std::function<void (bool)> callback)
{
    if (factories.setOnDownloadsActiveChanged)
        factories.setOnDownloadsActiveChanged (*contentLibraryView, std::move (callback));
}

void SwitchModeTabbedComponent::valueChanged (juce::Value& value)
{
    // JUCE may pass a copy of the Value, so the underlying source is compared and not the object's
    // address.
    if (value.refersToSameSourceAs (modeValue))
        setCurrentTabIndex ((int) value.getValue());
}

void SwitchModeTabbedComponent::resized()
{
    juce::TabbedComponent::resized();

    // Setting bounds triggers a layout only when the size changes, so each view is laid out
    // explicitly. The null check matters while the views are being built or torn down.
    for (auto* view : { performModeView.get(), editModeView.get(), contentLibraryView.get() })
        if (view != nullptr)
            view->resized();
}
}
