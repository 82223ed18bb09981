/*
 * Builds the three mode views and the content library view through one template, which
 * default-constructs the view and uses one text as both its name and its component ID.
 */
#include "ui/views/ModeViews.h"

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
        // The view itself lets clicks through, while children added to it still receive them.
        view->setInterceptsMouseClicks (false, true);
        return view;
    }
}

ModeViews createModeViews (VardelStudioAudioProcessor&, juce::Value&)
{
    return { makeStandIn<PerformView> ("Perform Mode"), makeStandIn<EditView> ("Edit Mode"),
             makeStandIn<SharedModeView> ("Shared Mode Area") };
}

std::unique_ptr<ContentLibraryView> createContentLibraryView (VardelStudioAudioProcessor&, WebManager&)
{
    return makeStandIn<ContentLibraryView> ("Content Library");
}
}
