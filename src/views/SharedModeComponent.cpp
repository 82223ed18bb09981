#include "views/SharedModeComponent.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/ModuleSystemConstants.h"
#include "core/Analytics.h"
#include "core/Profiler.h"
#include "panels/VwidgetGUI.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "modules/ModuleRegistry.h"
#include "modules/Vwidget_MacroSlider.h"
#include "constants/ModuleTypes.h"
#include "views/ModeLayout.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr int templateSelectedEvent = 20, addedModulationEvent = 23;

    juce::Rectangle<int> sized (int w, int h) { return { 0, 0, w, h }; }

    /** The module's type name; the macro slider presents itself as "Macro" but is one. */
    juce::String typeNameOf (const Vwidget& module)
    {
        return dynamic_cast<const Vwidget_MacroSlider*> (&module) != nullptr ? types::MacroSlider : module.getType();
    }
}

SharedModeComponent::SharedModeComponent (VardelStudioAudioProcessor& processorToUse, juce::Value& editorMode, Recorder& recorderToUse)
    : processor (processorToUse),
      renderSource (processorToUse),
      performArea (processorToUse.getParameterManager().getState().getChildWithName ("CUSTOMDATA"), processorToUse, performAreaTypes),
      modulationAssigner (processorToUse, modulationSourceTypes),
      levelMeter (&processorToUse.levelMeterSource.currentLevel),
      recorder (recorderToUse),
      recorderArea (recorderToUse, processorToUse.recorderThumbnail, {}, renderSource, editorMode)
{
    // Seasonal cobwebs alternate from pad to pad across the perform area around each pad.
    VardelStudio_LookAndFeel::performAreaFinder = [] (juce::Component& pad) -> juce::Component*
    {
        return pad.findParentComponentOfClass<PerformanceArea>();
    };

    flexSettings.direction = juce::FlexBox::Direction::row;
    flexSettings.wrap = juce::FlexBox::Wrap::wrap;
    flexSettings.alignContent = juce::FlexBox::AlignContent::flexStart;
    flexSettings.alignItems = juce::FlexBox::AlignItems::flexEnd;
    flexSettings.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    flexSettings.itemMargin = juce::FlexItem::Margin (10.0f, 10.0f, 0.0f, 9.0f);

    selfReference = this;

    setComponentID ("Shared Mode Component");
    setName ("Shared Mode Component");
    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);
    tooltipWindow.setMillisecondsBeforeTipAppears (500);

    addAndMakeVisible (infoArea);
    addChildComponent (levelMeter);

    processor.addListener (this);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (performArea);
    initialisePerformanceArea();

    for (auto* module : processor.getVwidgets())
        vwidgetAdded (module);

    addAndMakeVisible (modulationAssigner);
    modulationAssigner.setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0x00000000));
    modulationAssigner.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0x00000000));
    initialiseModulationAssigner();

    setInterceptsMouseClicks (false, true);

    wireAutoplay();

    recorder.addListener (this);
    addAndMakeVisible (recorderArea);

    processor.onAutoplayTimeLimit = [this] { recorderArea.startStopButton.setToggleState (false, juce::sendNotification); };

    modeValue.addListener (this);
    modeValue.referTo (editorMode);
}

SharedModeComponent::~SharedModeComponent()
{
    modeValue.removeListener (this);
    processor.removeListener (this);
    recorder.removeListener (this);
    // The look-and-feel must be detached before it is destroyed, since JUCE components keep only a
    // reference to it. The hooks below are cleared because they capture this or call back into
    // this class.
    tooltipWindow.setLookAndFeel (nullptr);
    processor.onAutoplayTimeLimit = nullptr;
    autoplayAttachment.reset();
    autoplayVisibility.reset();
    performArea.onAddModuleRequested = nullptr;
    performArea.slotBoundsHook = nullptr;
    performArea.layout.boundsHook = nullptr;
    performArea.removeActionListener (this);
    // The map holds plain pointers to panels owned by the array, so it is emptied before the
    // panels are deleted.
    panelsById.clear();
    panels.clear();
}

int SharedModeComponent::currentMode() const
{
    // 1 is the edit layout and 2 hides the play surface and its controls; resized() gives other
    // values the perform layout.
    return (int) modeValue.getValue();
}

void SharedModeComponent::initialisePerformanceArea()
{
    performArea.addActionListener (this);
    performArea.onAddModuleRequested = [this] (const juce::String& type) { addModuleOfType (type); };
    performArea.layout.flexSettings = flexSettings;
    performArea.slotBoundsHook = [] (const juce::String& type, juce::Rectangle<int> proposed) { return slotBoundsFor (type, proposed); };
    // The area and its layout share one hook, so both apply the same size steps to a slot.
    performArea.layout.boundsHook = performArea.slotBoundsHook;
}

void SharedModeComponent::initialiseModulationAssigner()
{
    // A drop carries a two-element array, module id and then parameter id. Other shapes, and ids
    // that no longer resolve to a module and parameter, are ignored before the state is touched.
    modulationAssigner.onModulationDropped = [this] (const juce::var& description, const juce::String& sourceId, int outputIndex,
                                                     ModulationAssignerTable*)
    {
        // Only a module id and one of its parameter ids make a modulation.
        const auto* address = description.getArray();

        if (address == nullptr || address->size() != 2 || ! (*address)[0].isString() || ! (*address)[1].isString())
            return;

        const auto destination = (*address)[0].toString(), parameter = (*address)[1].toString();
        auto* module = processor.getVwidget (destination);

        if (module == nullptr || module->getParameter (parameter) == nullptr)
            return;

        processor.getParameterManager().addModulation (sourceId, outputIndex, destination, parameter, 0.2f, 0);

        juce::StringPairArray properties;
        properties.set ("Parameter", parameter);
        logAnalyticsEvent (addedModulationEvent, properties);
    };

    modulationAssigner.onAssignmentRemoved = [this] (juce::ValueTree node)
    {
        auto& manager = processor.getParameterManager();
        auto modulations = manager.getState().getChildWithName ("MODULATIONS");

        // Only a node still sitting under the current MODULATIONS tree is removed, so one already
        // taken out or left from a replaced state has no effect. The removal goes through the undo
        // manager.
        if (node.isValid() && node.getParent() == modulations)
            modulations.removeChild (node, manager.getUndoManager());
    };
}

void SharedModeComponent::wireAutoplay()
{
    auto* master = processor.getVwidget ("Master");

    if (master == nullptr)
        return;

    // The button is bound to the host parameter behind Autoplay. The cast gives null for an
    // unlinked or unranged parameter, and the button then stays unattached.
    if (auto* autoplay = master->getParameter ("Autoplay"))
        if (auto* slot = dynamic_cast<juce::RangedAudioParameter*> (autoplay->getLinkedHostParameter()))
            autoplayAttachment = std::make_unique<juce::ButtonParameterAttachment> (*slot, recorderArea.startStopButton, nullptr);

    if (auto* visibility = master->getCustomParameter ("AutoplayVisibility"))
    {
        // onChange reports later changes only, so the present value is applied by hand first; a
        // property that was never set counts as hidden.
        autoplayVisible = visibility->getValue().isVoid() ? false : (bool) visibility->getValue();
        recorderArea.setAutoplayVisible (autoplayVisible);
        recorderArea.updateControls();

        // A separate CustomParameter on the same node and property lets this component have its
        // own onChange without replacing one set on the module's object.
        autoplayVisibility = std::make_unique<CustomParameter> (visibility->node, visibility->property, nullptr);
        autoplayVisibility->onChange = [this] (const juce::var& value) { autoplayVisibilityChanged (value); };
    }
}

void SharedModeComponent::autoplayVisibilityChanged (const juce::var& value)
{
    autoplayVisible = (bool) value;
    recorderArea.setAutoplayVisible (autoplayVisible);
    recorderArea.updateControls();

    if (! autoplayVisible)
        recorderArea.setVisible (true);
}

// Builds a throwaway module only to obtain a complete state, then gives the processor a copy from
// which the real one is made. The panel is not created here but in vwidgetAdded. A type the
// registry cannot create is ignored.
void SharedModeComponent::addModuleOfType (const juce::String& type)
{
    const auto id = type + "-" + juce::Uuid().toString();
    auto temporary = ModuleRegistry::create (type, id);

    if (temporary == nullptr)
        return;

    // The parent has to be in the state before it is copied, because placeModulePanel leaves out
    // modules whose parent is not the perform area.
    if (auto* parent = temporary->getCustomParameter ("parent"))
        parent->node.setProperty (parent->property, performArea.areaParentId, nullptr);
    else
        temporary->addCustomParameter ("parent", performArea.areaParentId);

    temporary->writeParametersToState();
    processor.addVwidgetFromState (temporary->getState().createCopy());
}

// Snaps a proposed slot size to one the module type supports. The type is matched with contains
// because the hook may pass a slot name such as "XYPad-" plus a unique id. A snapped result sits
// at the origin, so only its size is meaningful.
juce::Rectangle<int> SharedModeComponent::slotBoundsFor (const juce::String& type, juce::Rectangle<int> proposed)
{
    const auto w = proposed.getWidth(), h = proposed.getHeight();

    // The small size needs both sides below the limits: 150 by 190 becomes 120 by 130, but 160 by
    // 190 becomes 160 by 200.
    if (type.contains ("XYPad"))
        return w < 160 && h < 200 ? sized (120, 130) : sized (160, 200);
    if (type.contains ("MacroSlider"))
        return w < 86 && h < 96 ? sized (56, 70) : sized (86, 96);
    // Trigger buttons have one fixed size that acts as a cap: 80 by 50 becomes 76 by 96, while 60
    // by 80 is kept as proposed.
    if (type.contains ("TriggerButton"))
        return w >= 76 || h >= 96 ? sized (76, 96) : proposed;

    return proposed;
}

// Gives the starting size of a new panel. Only the XY pad depends on the layout: its normal size
// is 240 by 280 in perform and 160 by 200 in edit, where the small variant is 120 by 130.
juce::Rectangle<int> SharedModeComponent::defaultBoundsFor (const juce::String& type, bool performLayout, bool smallVariant)
{
    if (type.contains ("XYPad"))
    {
        if (performLayout)
            return smallVariant ? sized (160, 200) : sized (240, 280);
        return smallVariant ? sized (120, 130) : sized (160, 200);
    }
    if (type.contains ("MacroSlider"))
        return smallVariant ? sized (56, 70) : sized (86, 96);
    if (type.contains ("TriggerButton"))
        return sized (76, 96);

    return { 50, 50, 100, 100 };
}

VwidgetGUI* SharedModeComponent::getPanel (const juce::String& moduleId) const
{
    const auto found = panelsById.find (moduleId);
    return found != panelsById.end() ? found->second : nullptr;
}

// Creates the panel for a module of a listed source type; null, other types and ids already
// present are skipped. A panel is kept even if its module belongs elsewhere, in which case
// placeModulePanel returns without showing it.
void SharedModeComponent::vwidgetAdded (Vwidget* module)
{
    ProfilerScope scope ("gui.shared.add");

    if (module == nullptr || ! modulationSourceTypes.contains (typeNameOf (*module)) || panelsById.count (module->getId()) != 0)
        return;

    auto created = VwidgetGUI::createFor (*module);

    if (created == nullptr)
        return;

    auto* panel = panels.add (std::move (created));
    // Removing the module deletes the panel whose top bar is still running this callback, so the
    // removal is posted for later. The safe pointer is tested before this is used, as the
    // component may be gone by then.
    panel->topBar.onCloseClicked = [this, safe = juce::Component::SafePointer<juce::Component> (this)] (const juce::String& id)
    {
        // After the panel's own click handling has returned.
        juce::MessageManager::callAsync ([this, safe, id]
        {
            if (safe != nullptr)
                processor.removeVwidget (id);
        });
    };
    panelsById[module->getId()] = panel;
    // The id must be set before placement, because the perform area finds a panel's slot by its
    // component id.
    panel->setComponentID (module->getId());
    placeModulePanel (*panel, *module);
}

void SharedModeComponent::placeModulePanel (VwidgetGUI& panel, Vwidget& module)
{
    // -1 stands for a missing or void parent and cannot match areaParentId, which is 1.
    auto parent = -1;
    if (auto* parentParameter = module.getCustomParameter ("parent"); parentParameter != nullptr && ! parentParameter->getValue().isVoid())
        parent = (int) parentParameter->getValue();

    if (parent != performArea.areaParentId)
        return;

    setPanelPerformFlag (panel, currentMode());

    // A fitted layout means edit mode, so a new XY pad starts at the larger perform size only when
    // the layout is not fitted.
    const auto bounds = defaultBoundsFor (typeNameOf (module), ! performArea.layout.isFitted(), performArea.addSmallVariant);
    // The small variant is a one-time request: the next placed panel uses it up and later ones get
    // the normal size.
    performArea.addSmallVariant = false;
    performArea.addModuleComponent (panel, bounds);
    resized();
}

void SharedModeComponent::setPanelPerformFlag (VwidgetGUI& panel, int mode)
{
    const auto type = typeNameOf (panel.getOwner());
    const auto perform = mode == 0;

    if (type == "XYPad" || type == "MacroSlider" || type == "TriggerButton")
        panel.setPerformLayout (perform);
}

void SharedModeComponent::removePanel (const juce::String& moduleId)
{
    const auto found = panelsById.find (moduleId);

    if (found == panelsById.end())
        return;

    auto* panel = found->second;
    // The map entry goes first, while the iterator and pointer are valid; removeObject then
    // deletes the panel. An unknown id never gets this far, so a repeated removal does nothing.
    panelsById.erase (found);
    panels.removeObject (panel);
    resized();
}

void SharedModeComponent::vwidgetRemoved (Vwidget* module)
{
    ProfilerScope scope ("gui.shared.remove");

    if (module == nullptr || ! modulationSourceTypes.contains (typeNameOf (*module)))
        return;

    // On the message thread the panel goes at once, before this callback returns to the processor.
    // From another thread the work is posted with a copy of the id, since the module pointer may
    // not outlive this call.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        removePanel (module->getId());
        return;
    }

    juce::MessageManager::callAsync ([weak = selfReference, id = juce::String (module->getId())]
    {
        if (auto* area = weak.get())
            area->removePanel (id);
    });
}

void SharedModeComponent::recorderStateChanged (int)
{
    // Repainting belongs on the message thread, so the request is posted there whichever thread
    // reports the change.
    juce::MessageManager::callAsync ([weak = selfReference]
    {
        if (auto* area = weak.get())
            area->repaint();
    });
}

void SharedModeComponent::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (templateSelectedMessagePrefix))
        return;

    juce::StringPairArray properties;
    // The template name is whatever follows the first colon; a message without one gives an empty
    // name.
    properties.set ("Template", message.fromFirstOccurrenceOf (":", false, false));
    logAnalyticsEvent (templateSelectedEvent, properties);
}

void SharedModeComponent::valueChanged (juce::Value&)
{
    const auto mode = currentMode();

    for (auto* panel : panels)
        setPanelPerformFlag (*panel, mode);

    resized();
    repaint();
}

void SharedModeComponent::setPresetBrowserState (bool hidden, int width)
{
    presetBrowserHidden = hidden;
    presetBrowserWidth = width;
    resized();
}

void SharedModeComponent::setEditColumnWidth (int width)
{
    editColumnWidth = width;
    resized();
}

void SharedModeComponent::setPerformControlsShown (bool shown)
{
    if (performControlsShown == shown)
        return;

    performControlsShown = shown;
    resized();
}

void SharedModeComponent::setInfoText (const juce::String& text)
{
    infoArea.setHelpText (text);
}

void SharedModeComponent::setInfoNotice (const juce::String& text)
{
    infoArea.setNotice (text);
}

void SharedModeComponent::setModulationDragHighlight (bool on)
{
    modulationAssigner.setDragHighlight (on);
}

void SharedModeComponent::paint (juce::Graphics& g)
{
    // The strip's bounds are kept after leaving edit mode, so the mode is checked as well as the
    // rectangle.
    if (currentMode() != 1 || editStripBounds.isEmpty())
        return;

    g.setGradientFill (juce::ColourGradient (findColour (juce::TabbedComponent::backgroundColourId), 0.0f, editStripBounds.getY(),
                                             juce::Colour (0x00010101), 0.0f, editStripBounds.getBottom(), false));
    g.fillRect (editStripBounds);
}

void SharedModeComponent::resized()
{
    // Transforms are cleared before any branch, so a child that the new mode does not place, such
    // as the level meter in edit mode, cannot keep the previous mode's scale.
    for (auto* child : std::initializer_list<juce::Component*> { &performArea, &levelMeter, &infoArea, &recorderArea, &modulationAssigner })
        child->setTransform ({});

    const auto w = getWidth(), h = getHeight();

    if (w < 1 || h < 1)
        return;

    switch (currentMode())
    {
        case 2:
            for (auto* child : std::initializer_list<juce::Component*> { &performArea, &modulationAssigner, &recorderArea, &levelMeter })
                child->setVisible (false);
            return;
        case 1:
            layOutEdit (w, h);
            return;
        default:
            layOutPerform (w, h);
            return;
    }
}

void SharedModeComponent::showModeControls (bool editMode, bool playSurfaceShown)
{
    performArea.setVisible (playSurfaceShown);
    performArea.drawBackground = editMode;
    performArea.repaint();
    recorderArea.setVisible (playSurfaceShown);

    // The template selector shows in edit mode, and in perform mode only with the editor controls.
    if (! performArea.editorControlsVisible)
    {
        performArea.layoutSelector.setVisible (editMode);
        if (performArea.selectorIcon != nullptr)
            performArea.selectorIcon->setVisible (editMode);
    }

    performArea.layout.setFitted (editMode);
    modulationAssigner.setVisible (editMode);
}

/** 1000 wide or the window less 144, never past the window's right margin. */
static int infoAreaWidth (int W)
{
    // With W = 1200 the result is 1056; with W = 1000 it is 942, which from the left edge of 29
    // leaves another 29 on the right.
    return juce::jmin (juce::jmax (1000, W - 144), W - 58);
}

void SharedModeComponent::layOutEdit (int w, int h)
{
    showModeControls (true, true);

    // The tighter of height and width decides, and the cap of 1 means a large window gets more
    // room rather than bigger controls.
    auto s = juce::jmin ((float) h / (float) modelayout::designHeight, (float) w / (float) modelayout::designWidth, 1.0f);
    auto W = 0, H = 0;

    if (s <= 0.0f)
    {
        s = 1.0f;
        W = modelayout::designWidth;
        H = modelayout::designHeight;
    }
    else
    {
        // W and H are the window in unscaled units: at s = 0.5 a width of 800 gives W = 1600. The
        // top bar's height is left out of the division because the transform adds it unscaled.
        W = (int) std::lround ((float) w / s);
        H = (int) std::lround ((float) (h - modelayout::topBarHeight) / s) + modelayout::topBarHeight;
    }

    const auto transform = juce::AffineTransform::scale (s, s, 0.0f, (float) modelayout::topBarHeight);
    const auto c = modelayout::editColumnWidth (editColumnWidth, W);
    const auto x = W - c - 2;

    const auto place = [&transform] (juce::Component& child, juce::Rectangle<int> bounds)
    {
        child.setBounds (bounds);
        child.setTransform (transform);
    };

    // Paint draws in this component's own coordinates, so the strip is transformed here. It spans
    // the full column, while the recorder area sits inside it with 4 units free at each side.
    editStripBounds = juce::Rectangle<int> (x, H - 237, c, 36).toFloat().transformedBy (transform);
    place (recorderArea, { x + 4, H - 237, c - 8, 36 });
    place (modulationAssigner, { x - 1, H - 198, c + 2, 169 });
    // Starting at 48 with height H - 302, the area ends at H - 254, 17 units above the recorder
    // strip at H - 237.
    place (performArea, { x, 48, c, H - 302 });
    place (infoArea, { 29, H - 33, infoAreaWidth (W), 22 });
    levelMeter.setVisible (false);
}

void SharedModeComponent::layOutPerform (int w, int h)
{
    showModeControls (false, performControlsShown);
    levelMeter.setVisible (performControlsShown);

    const auto scaled = modelayout::scaleFor ((float) h, w, modelayout::performDesignWidth, h, modelayout::designHeight);
    const auto W = scaled.W, H = scaled.H;
    const auto transform = juce::AffineTransform::scale (scaled.s);
    const auto left = modelayout::performLeft (presetBrowserHidden, presetBrowserWidth, W);
    // The minimums keep the play surface usable in a small window: H = 900 gives a height of 518,
    // while H = 600 would give 218 and is raised to 280.
    const auto pw = juce::jmax (560, W - left - 99), ph = juce::jmax (280, H - 382);

    const auto place = [&transform] (juce::Component& child, juce::Rectangle<int> bounds)
    {
        child.setBounds (bounds);
        child.setTransform (transform);
    };

    place (performArea, { left, 113, pw, ph });

    // Slots grow with the area from 560 by 280 up to double size, led by the tighter side: 1120 by
    // 420 gives min(1.5, 2), so 1.5.
    const auto layoutScale = juce::jlimit (1.0f, 2.0f, juce::jmin ((float) ph / 280.0f, (float) pw / 560.0f));
    if (! juce::approximatelyEqual (layoutScale, performArea.layout.scale))
    {
        performArea.layout.scale = layoutScale;
        // Setting the scale alone moves nothing, and placing the area at an unchanged size
        // triggers no new layout, so the slots are laid out explicitly.
        performArea.layout.resized();
    }

    place (levelMeter, { left + pw, 113, 4, ph });
    place (infoArea, { 29, H - 33, infoAreaWidth (W), 22 });
    place (recorderArea, { left + 247, H - 200, 261, 124 });
}
}
