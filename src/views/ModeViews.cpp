/*
 * Builds the views of the editor and hands them to the caller, who owns them.
 */
#include "views/ModeViews.h"

#include "app/VardelStudioAudioProcessor.h"
#include "views/EditModeComponent.h"
#include "views/PerformModeComponent.h"
#include "views/SharedModeComponent.h"

namespace vardel
{
namespace
{
    template <typename View>
    std::unique_ptr<View> makeStandIn (const juce::String& name)
    {
        auto view = std::make_unique<View>();
        view->setName (name);
        view->setComponentID (name);
        // Clicks pass through the view itself, but its children can still receive them.
        view->setInterceptsMouseClicks (false, true);
        return view;
    }
}

ModeViews createModeViews (VardelStudioAudioProcessor& processor, juce::Value& mode)
{
    // If the state has no such child, this is an invalid tree, not an error.
    const auto customData = processor.getParameterManager().getState().getChildWithName ("CUSTOMDATA");
    // The views are matched by position: perform, edit, shared.
    return { std::make_unique<PerformModeComponent> (processor), std::make_unique<EditModeComponent> (processor, customData),
             std::make_unique<SharedModeComponent> (processor, mode, processor.getRecorder()) };
}

std::unique_ptr<ContentLibraryView> createContentLibraryView (VardelStudioAudioProcessor&, WebManager&)
{
    return makeStandIn<ContentLibraryView> ("Content Library");
}
}
