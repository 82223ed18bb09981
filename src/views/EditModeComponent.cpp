/*
 * Keeps the engine tabs in step with the host's modules and fits them to the view. Modules present
 * at construction and those announced later both pass through vwidgetAdded, which forwards only
 * the types in engineTypes. Removals reach the tabs on the message thread, at once or by a posted
 * call.
 */
#include "views/EditModeComponent.h"

#include "core/Profiler.h"
#include "views/ModeLayout.h"

namespace vardel
{
EditModeComponent::EditModeComponent (VwidgetAudioProcessor& hostToUse, const juce::ValueTree& customData)
    : host (hostToUse), engineTabs (hostToUse, customData)
{
    selfReference = this;
    setComponentID ("EditMode");
    setName ("Edit Mode");
    addAndMakeVisible (engineTabs);

    for (auto* module : host.getVwidgets())
        vwidgetAdded (module);

    host.addListener (this);
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (true);
}

EditModeComponent::~EditModeComponent()
{
    host.removeListener (this);
}

void EditModeComponent::vwidgetAdded (Vwidget* module)
{
    ProfilerScope scope ("gui.edit.add");

    if (module != nullptr && engineTypes.contains (module->getType()))
        engineTabs.addModule (*module);
}

void EditModeComponent::vwidgetRemoved (Vwidget* module)
{
    ProfilerScope scope ("gui.edit.remove");

    if (module == nullptr || ! engineTypes.contains (module->getType()))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        engineTabs.removeModule (module->getId());
        return;
    }

    // The id is copied because the module may be gone when this runs; the weak reference makes the
    // call do nothing if the view went first.
    juce::MessageManager::callAsync ([weak = selfReference, id = juce::String (module->getId())]
    {
        if (auto* view = weak.get())
            view->engineTabs.removeModule (id);
    });
}

void EditModeComponent::setEditColumnWidth (int width)
{
    editColumnWidth = width;
    resized();
}

void EditModeComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto scaled = modelayout::scaleFor ((float) (h + modelayout::topBarHeight), w, modelayout::designWidth, h, 614);
    const auto c = modelayout::editColumnWidth (editColumnWidth, scaled.W);
    // These bounds are in unscaled units, which the transform then scales: at a scale of 0.5 the
    // left margin of 6 covers 3.
    engineTabs.setBounds (6, 0, scaled.W - c - 8, scaled.H - 38);
    engineTabs.setTransform (juce::AffineTransform::scale (scaled.s));
}
}
