/*
 * Keeps module panels on tabbed pages and remembers where each belongs. CoreEngineTabs settles a
 * module's tab from its TabIndex and passes it to that tab's layout, which creates the panel and
 * places it in a slot by SlotIndex. Clicks on a free slot ask the host for a new module. Modules
 * with a ':' in their id are nested: their panels live inside the parent's panel, and they wait in
 * heldNestedModules until the parent has a tab. Tab names are kept in a labels tree under the
 * custom data, which renaming writes and applyLabels reads back.
 */
#include "views/CoreEngineTabs.h"

#include "constants/ModuleSystemConstants.h"
#include "core/Analytics.h"
#include "engines/EnginePanel.h"
#include "framework/ValueTreeAttachment.h"
#include "framework/VwidgetAudioProcessor.h"
#include "panels/VwidgetGUI.h"
#include "ml/audio/AudioDataset.h"

#include "VardelViewResources.h"

namespace vardel
{
namespace
{
    const juce::Identifier labelsType ("C_E_LABELS"), labelType ("TABLABEL"), textProperty ("text"), indexProperty ("index");
    constexpr int addedEngineEvent = 21, removedEngineEvent = 22, editTabNameEvent = 24, clearedSamplesEvent = 25,
                  addedSamplesEvent = 26, changedTriggerEvent = 27;
    constexpr juce::uint32 darkerBackgroundId = 0x61020001;
    const juce::StringArray engineTypes { "CoreEngine", "Morphane", "Vehicle" };

    bool isNested (const juce::String& id) { return id.containsChar (':'); }
    // Cuts at the first colon, so "a:b" and "a:b:c" both have the parent "a".
    juce::String parentIdOf (const juce::String& id) { return id.upToFirstOccurrenceOf (":", false, false); }

    /** A custom parameter read as an integer; fallback when the module has none. */
    int readIndex (const Vwidget& module, const char* name, int fallback)
    {
        if (auto* parameter = module.getCustomParameter (name))
            if (! parameter->getValue().isVoid())
                return (int) parameter->getValue();

        return fallback;
    }

    void writeIndex (const Vwidget& module, const char* name, int value)
    {
        // Stored as text, which readIndex converts back to a number, and written with the
        // parameter's own undo manager. A module without the parameter is left alone.
        if (auto* parameter = module.getCustomParameter (name))
            parameter->node.setProperty (parameter->property, juce::String (value), parameter->undoManager);
    }

    /** The module leaves the host from a posted call, after the panel's own callback returned. */
    std::function<void (const juce::String&)> makeRemoval (VwidgetAudioProcessor& host, juce::Component& guard)
    {
        // The safe pointer turns the posted call into a no-op once the guard component is gone.
        // The id is copied because the reference passed in need not last until then. The host is
        // captured by reference and has to outlive the guard.
        return [&host, safe = juce::Component::SafePointer<juce::Component> (&guard)] (const juce::String& id)
        {
            juce::MessageManager::callAsync ([&host, safe, id]
            {
                if (safe != nullptr)
                    host.removeVwidget (id);
            });
        };
    }

    void setRemoveAction (VwidgetGUI& panel, std::function<void (const juce::String&)> removal)
    {
        // An engine panel has a removal callback of its own besides the top bar's close button. It
        // gets a copy, as the original is moved away below.
        if (auto* engine = dynamic_cast<EnginePanel*> (&panel))
            engine->removeModuleCallback = removal;

        panel.topBar.onCloseClicked = std::move (removal);
    }

    juce::Image loadImage (const void* data, int size)
    {
        // The cache lets the layouts of all tabs share one decoded copy of each image.
        return juce::ImageCache::getFromMemory (data, size);
    }

    juce::Colour darkened (juce::Colour c)
    {
        // The products are truncated, so 255 becomes 141; alpha is kept.
        constexpr float factor = 0.5555556f;
        return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                             (juce::uint8) (c.getBlue() * factor), c.getAlpha());
    }
}

//==============================================================================
PopUpTextEditor::PopUpTextEditor (const juce::String& componentName)
    : juce::TextEditor (componentName)
{
}

// Reached by a click outside the modal editor and by the return key, so both confirm the typed
// text.
void PopUpTextEditor::inputAttemptWhenModal()
{
    const auto text = getText();
    // The message is posted, so listeners act on the text after this method has returned and not
    // in the middle of it.
    sendActionMessage (text);

    juce::StringPairArray properties;
    properties.set ("New Name", text);
    logAnalyticsEvent (editTabNameEvent, properties);

    exitModalState (dismissedResult);
}

//==============================================================================
FxComponent::FxComponent (VwidgetAudioProcessor& host)
{
    setComponentID ("FxComponent");

    // Gives null when the host has no such module or no panel can be made for it; the rest of the
    // class allows for either panel to be missing.
    auto make = [&host] (const char* id) -> std::unique_ptr<VwidgetGUI>
    {
        auto* module = host.getVwidget (id);
        auto panel = module != nullptr ? VwidgetGUI::createFor (*module) : nullptr;

        if (panel != nullptr)
        {
            panel->setComponentID (id);
            panel->hideTopBar();
            panel->repaint();
        }
        return panel;
    };

    filterPanel = make ("MasterFXFilter");
    reverbPanel = make ("MasterFXConvolutionReverb");

    for (auto* panel : { filterPanel.get(), reverbPanel.get() })
        if (panel != nullptr)
            addAndMakeVisible (*panel);
}

FxComponent::~FxComponent()
{
    reverbPanel.reset();
    filterPanel.reset();
}

void FxComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (filterPanel != nullptr)
        filterPanel->setBounds (0, 0, w, h / 2);
    // Taking the remainder leaves no gap at odd heights: 101 splits into 50 and 51.
    if (reverbPanel != nullptr)
        reverbPanel->setBounds (0, h / 2, w, h - h / 2);
}

//==============================================================================
CoreEngineLayoutComponent::CoreEngineLayoutComponent (VwidgetAudioProcessor& hostToUse, int tab)
    : tabIndex (tab), host (hostToUse)
{
    setComponentID ("EmptyCoreEngineLayoutComponent");

    using namespace VardelViewResources;
    addEngineImage = loadImage (AddEngine_png, AddEngine_pngSize);
    addEngineHoverImage = loadImage (AddEngineHover_png, AddEngineHover_pngSize);
    // Both arrays are indexed by choice number, as are the widths in getChoiceBounds and the
    // choice found in mouseDown. A change of order has to be made in all of them.
    choiceImages = { loadImage (EngineGranular_png, EngineGranular_pngSize), loadImage (EngineMorphane_png, EngineMorphane_pngSize),
                     loadImage (EngineSampler_png, EngineSampler_pngSize) };
    choiceHoverImages = { loadImage (EngineGranularHover_png, EngineGranularHover_pngSize),
                          loadImage (EngineMorphaneHover_png, EngineMorphaneHover_pngSize),
                          loadImage (EngineSamplerHover_png, EngineSamplerHover_pngSize) };
}

CoreEngineLayoutComponent::~CoreEngineLayoutComponent()
{
    // The map holds plain pointers to panels that the array owns, so it is emptied before they are
    // deleted.
    panelsById.clear();
    panels.clear();
}

// A nested panel is looked up through its parent's panel, as this layout does not list it. Null
// means that the panel, or its parent, is not here.
VwidgetGUI* CoreEngineLayoutComponent::getPanel (const juce::String& moduleId) const
{
    if (isNested (moduleId))
    {
        const auto parent = panelsById.find (parentIdOf (moduleId));
        return parent != panelsById.end() ? parent->second->getNestedPanel (moduleId) : nullptr;
    }

    const auto found = panelsById.find (moduleId);
    return found != panelsById.end() ? found->second : nullptr;
}

VwidgetGUI* CoreEngineLayoutComponent::createGUI (Vwidget& module)
{
    const auto& id = module.getId();

    // A nested panel belongs to its engine's panel, which makes each one once.
    if (isNested (id))
    {
        const auto parent = panelsById.find (parentIdOf (id));
        return parent != panelsById.end() ? parent->second->addNestedPanel (module) : nullptr;
    }

    // Asking again for a module that is already shown returns its panel instead of making a second
    // one.
    if (panelsById.count (id) != 0)
        return panelsById[id];

    auto created = VwidgetGUI::createFor (module);

    if (created == nullptr)
        return nullptr;

    // The array takes ownership; the map and the slots only refer to the panel.
    auto* panel = panels.add (std::move (created));
    setRemoveAction (*panel, makeRemoval (host, *this));
    panelsById[id] = panel;
    panel->setComponentID (id);
    panel->hideTopBar();
    panel->repaint();
    addAndMakeVisible (*panel);
    // Finds the new panel a slot, for which it must already be in the array that assignSlots
    // walks. This may also write the module's SlotIndex.
    resized();
    return panel;
}

void CoreEngineLayoutComponent::removePanel (const juce::String& moduleId)
{
    if (isNested (moduleId))
    {
        if (const auto parent = panelsById.find (parentIdOf (moduleId)); parent != panelsById.end())
            parent->second->removeNestedPanel (moduleId);
        return;
    }

    const auto found = panelsById.find (moduleId);

    if (found == panelsById.end())
        return;

    auto* panel = found->second;
    // The map entry and the slot are cleared before the panel is deleted below, so that neither
    // keeps a dangling pointer.
    panelsById.erase (found);

    for (auto& slot : slots)
        if (slot == panel)
            slot = nullptr;

    panels.removeObject (panel);
    // The remaining panels keep their slots, since assignSlots goes by their stored SlotIndex.
    resized();
    repaint();
}

void CoreEngineLayoutComponent::computeSlotBounds()
{
    const auto w = juce::jmax (getWidth(), 0);
    auto y = 0;

    for (auto& bounds : slotBounds)
    {
        // Slots are full height until the space runs out: if slotHeight were 300, a height of 700
        // would give 300, 300, 100 and then 0.
        const auto height = juce::jmax (0, juce::jmin (getHeight() - y, slotHeight));
        bounds = { 0, y, w, height };
        y += height;
    }
}

void CoreEngineLayoutComponent::assignSlots()
{
    // Built afresh each time in the order of the panels array, so the earlier panel wins a
    // contested slot. If A and B both ask for 1 and C asks for 0, A gets 1, B gets the free 0, and
    // C moves on to the next free slot.
    slots.fill (nullptr);

    for (auto* panel : panels)
    {
        auto& module = panel->getOwner();

        if (isNested (module.getId()))
            continue;

        const auto hasSlotIndex = module.getCustomParameter ("SlotIndex") != nullptr;
        auto s = readIndex (module, "SlotIndex", -1);

        // A missing, out-of-range or already taken index falls back to the first free slot.
        if (! hasSlotIndex || s < 0 || s >= numSlots || slots[(size_t) s] != nullptr)
        {
            s = -1;
            for (int i = 0; i < numSlots && s < 0; ++i)
                if (slots[(size_t) i] == nullptr)
                    s = i;
        }

        // With all slots taken the panel stays without one, and resized does not touch its bounds.
        if (s < 0)
            continue;

        slots[(size_t) s] = panel;

        // Written only when it differs, because painting runs this too and should not change the
        // module's data each time.
        if (hasSlotIndex && readIndex (module, "SlotIndex", -1) != s)
            writeIndex (module, "SlotIndex", s);
    }
}

void CoreEngineLayoutComponent::resized()
{
    computeSlotBounds();
    assignSlots();

    for (int i = 0; i < numSlots; ++i)
        if (auto* panel = slots[(size_t) i])
            panel->setBounds (slotBounds[(size_t) i]);
}

juce::Rectangle<int> CoreEngineLayoutComponent::getChoiceBounds (juce::Rectangle<int> slot, int choice) const
{
    constexpr int labelHeight = 22;
    static constexpr int widths[] = { 88, 113, 82 };
    const auto cx = slot.getX() + slot.getWidth() / 2;
    // The stack of three rows is centred in the slot. If gap were 10, a 200 x 300 slot at the
    // origin would start it at 150 - 43 = 107, putting choice 1 at (44, 139) with a width of 113.
    const auto top = slot.getY() + slot.getHeight() / 2 - (3 * labelHeight + 2 * gap) / 2;
    const auto width = widths[choice];
    return { cx - width / 2, top + choice * (labelHeight + gap), width, labelHeight };
}

void CoreEngineLayoutComponent::paint (juce::Graphics& g)
{
    // Worked out again here, so that free slots are judged by the panels and indexes of this
    // moment.
    computeSlotBounds();
    assignSlots();

    const auto background = findColour ((int) darkerBackgroundId);

    for (int i = 0; i < numSlots; ++i)
    {
        if (slots[(size_t) i] != nullptr)
            continue;

        const auto slot = slotBounds[(size_t) i];
        const auto hovered = i == hoveredSlot;
        // The clamps turn a slot cut down to no height into an empty frame.
        const auto inner = slot.reduced (2).withWidth (juce::jmax (0, slot.getWidth() - 4)).withHeight (juce::jmax (0, slot.getHeight() - 4));
        g.setColour (background.withAlpha ((juce::uint8) (hovered ? 128 : 51)));
        g.fillRoundedRectangle (inner.toFloat(), 3.0f);

        // Open choices show only while the mouse is over their slot; otherwise the slot shows the
        // add image.
        if (hovered && choiceOpen[(size_t) i])
        {
            for (int c = 0; c < numChoices; ++c)
            {
                const auto& image = c == hoveredChoice ? choiceHoverImages[(size_t) c] : choiceImages[(size_t) c];
                // Images are drawn with the opacity of the current colour, so the translucent fill
                // above would fade them too.
                g.setOpacity (1.0f);
                g.drawImage (image, getChoiceBounds (slot, c).toFloat());
            }
            continue;
        }

        const auto area = slot.reduced (imageInset);
        const auto target = juce::Rectangle<int> (area.getX(), area.getY(), juce::jmax (0, slot.getWidth() - 2 * imageInset),
                                                  juce::jmax (0, slot.getHeight() - 2 * imageInset));
        g.setOpacity (1.0f);
        g.drawImage (hovered ? addEngineHoverImage : addEngineImage, target.toFloat(), juce::RectanglePlacement::centred);
    }
}

// Finds the slot and choice under the mouse from the same rectangles that paint uses, so highlight
// and click target agree.
void CoreEngineLayoutComponent::mouseMove (const juce::MouseEvent& e)
{
    hoveredSlot = -1;
    hoveredChoice = -1;
    const auto position = e.getPosition();

    for (int i = 0; i < numSlots; ++i)
    {
        if (! slotBounds[(size_t) i].contains (position))
            continue;

        hoveredSlot = i;

        if (choiceOpen[(size_t) i])
        {
            for (int c = 0; c < numChoices && hoveredChoice < 0; ++c)
                if (getChoiceBounds (slotBounds[(size_t) i], c).contains (position))
                    hoveredChoice = c;
        }
        else
        {
            // Entering a slot whose choices are closed also closes those of any other slot.
            choiceOpen.fill (false);
        }
        break;
    }

    repaint();
}

void CoreEngineLayoutComponent::mouseExit (const juce::MouseEvent&)
{
    hoveredSlot = -1;
    choiceOpen.fill (false);
    repaint();
}

// Adding an engine takes two clicks: the first opens the slot's choices, the second picks one and
// creates the module. A click beside the choices leaves them open.
void CoreEngineLayoutComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* tabs = findParentComponentOfClass<CoreEngineTabs>();

    if (! isVisible() || tabs == nullptr)
        return;

    // Set before the module is created, because addModule gives this tab to a module that has no
    // TabIndex yet.
    tabs->pendingTabIndex = tabIndex;
    // The limit keeps the index within the list, also when the tab index is -1.
    const auto base = idBases[juce::jlimit (0, idBases.size() - 1, tabs->getCurrentTabIndex())];
    const auto position = e.getPosition();

    for (int i = 0; i < numSlots; ++i)
    {
        const auto slot = slotBounds[(size_t) i];

        if (! slot.contains (position))
            continue;

        if (! choiceOpen[(size_t) i])
        {
            choiceOpen.fill (false);
            choiceOpen[(size_t) i] = true;
            repaint();
            return;
        }

        int chosen = -1;
        for (int c = 0; c < numChoices && chosen < 0; ++c)
            if (getChoiceBounds (slot, c).contains (position))
                chosen = c;

        if (chosen < 0)
        {
            repaint();
            return;
        }

        const auto type = chosen == morphane ? "Morphane" : "CoreEngine";
        auto* module = host.createVwidget (type, base);

        // The host may create nothing; the slot then stays as it is and no event is logged.
        if (module == nullptr)
        {
            repaint();
            return;
        }

        juce::String engineType = "Morphane";

        if (chosen != morphane)
        {
            // Granular and sampler are the same module type and are told apart by the Mode
            // parameter.
            engineType = chosen == granular ? "Granular" : "Sampler";
            if (auto* engineMode = module->getParameter ("Mode"))
                engineMode->setDenormalisedValue (chosen == granular ? 0.5f : 0.0f);
        }

        juce::StringPairArray properties;
        properties.set ("Engine Type", engineType);
        logAnalyticsEvent (addedEngineEvent, properties);

        // Creating the module placed its panel in the first free slot: move it to this one.
        writeIndex (*module, "SlotIndex", hoveredSlot >= 0 ? hoveredSlot : i);
        // Runs assignSlots with the index just written: with slots 0 and 2 free and a click in 2,
        // the panel starts in 0 and moves to 2 here.
        resized();
        repaint();
        return;
    }
}

//==============================================================================
CoreEngineTabs::CoreEngineTabs (VwidgetAudioProcessor& hostToUse, const juce::ValueTree& customDataNode)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      customData (customDataNode), host (hostToUse), fxComponent (hostToUse)
{
    const auto colour = tabColour();
    setColour (juce::TabbedComponent::outlineColourId, colour);

    // A ValueTree is a reference to shared data, so with labels present labelsTree becomes the
    // stored node itself and not a copy.
    const auto stored = customData.getChildWithName (labelsType);
    if (stored.isValid())
        labelsTree = stored;

    for (int i = 0; i < tabCount; ++i)
    {
        auto* layout = layouts.add (new CoreEngineLayoutComponent (host, i));
        auto* viewport = viewports.add (new juce::Viewport());
        // The false here and in addTab below leaves ownership with the layouts and viewports
        // arrays, which the destructor relies on.
        viewport->setViewedComponent (layout, false);
        viewport->setScrollBarsShown (true, false);

        juce::String name;
        // Labels are matched by their index property and not by position, so a gap or another
        // order in the stored tree does no harm.
        for (const auto& label : labelsTree)
            if (label.hasProperty (indexProperty) && (int) label[indexProperty] == i)
                name = label[textProperty].toString();

        // Without a usable label the name counts from one: the tab at index 0 is "Tab1".
        if (! stored.isValid() || name.isEmpty())
            name = "Tab" + juce::String (i + 1);

        addTab (name, colour, viewport, false);
    }

    // Connected once the tabs exist, since the callback renames them.
    customDataAttachment = std::make_unique<ValueTreeAttachment> (customData);
    customDataAttachment->onChildAdded = [this] (juce::ValueTree& parent, juce::ValueTree& child) { onCustomDataChildAdded (parent, child); };

    setComponentID ("CoreEngineTabs");
    getTabbedButtonBar().setComponentID ("CoreEngineTabsButtonBar");
    setOutline (0);
    setTabBarDepth (30);
    setCurrentTabIndex (0);
}

CoreEngineTabs::~CoreEngineTabs()
{
    // Users go before what they use: the editor, then the tabs, then the viewports that show the
    // layouts, then the layouts.
    nameEditor.reset();
    clearTabs();

    for (int i = viewports.size(); --i >= 0;)
        viewports.remove (i);

    for (int i = layouts.size(); --i >= 0;)
        layouts.remove (i);

    customDataAttachment.reset();
}

juce::Colour CoreEngineTabs::tabColour() const
{
    return darkened (findColour (juce::ResizableWindow::backgroundColourId));
}

int CoreEngineTabs::getTabOf (const juce::String& moduleId) const
{
    // Gives -1 for an unknown module, which callers take to mean that it is not placed.
    const auto found = tabIndexById.find (moduleId);
    return found != tabIndexById.end() ? found->second : -1;
}

void CoreEngineTabs::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto depth = juce::jmin (h, 30);
    getTabbedButtonBar().setBounds (2, 0, w - 2, depth);

    for (auto* viewport : viewports)
        viewport->setBounds (0, depth, w, h - depth);

    // The page height is fixed whatever the window's height, so the viewport scrolls vertically
    // when less fits.
    for (auto* layout : layouts)
        layout->setSize (w - 6, pageHeight);
}

void CoreEngineTabs::addModule (Vwidget& module)
{
    const auto& id = module.getId();

    if (isNested (id))
    {
        // A nested module shows on its engine's tab, once the engine is there.
        const auto parentTab = getTabOf (parentIdOf (id));

        if (parentTab < 0)
        {
            // Only a pointer is held, so removeModule has to drop the entry when the module goes
            // away first.
            heldNestedModules[id] = &module;
            return;
        }

        // A nested module takes over its parent's tab, whatever TabIndex it carried.
        tabIndexById[id] = parentTab;
        writeIndex (module, "TabIndex", parentTab);
        layouts[parentTab]->createGUI (module);
        return;
    }

    auto t = readIndex (module, "TabIndex", -1);

    // A missing parameter and a stored -1 both mean that no tab is chosen yet. The pending tab is
    // written back, so the module keeps it from then on.
    if (t == -1)
    {
        t = pendingTabIndex;
        writeIndex (module, "TabIndex", t);
    }

    if (t >= 0)
        tabIndexById[id] = t;

    // An index beyond the existing tabs gives the module no panel.
    auto* layout = juce::isPositiveAndBelow (t, layouts.size()) ? layouts[t] : nullptr;

    if (layout == nullptr)
        return;

    auto* panel = layout->createGUI (module);

    if (engineTypes.contains (module.getType()) && panel != nullptr)
    {
        // The shared dataset is fetched once, when the first engine panel appears, and kept
        // afterwards.
        if (! audioDatasetTaken)
        {
            audioDataset = ml::AudioDataset::getSharedInstance();
            audioDatasetTaken = true;
        }
        // The panel's messages arrive in actionListenerCallback, which logs the known ones.
        panel->addActionListener (this);
    }

    // Has to follow the creation of the engine's panel, because the nested panels are made inside
    // it.
    placeHeldNestedModules (id, t);
}

void CoreEngineTabs::placeHeldNestedModules (const juce::String& parentId, int tab)
{
    // Erasing invalidates the current iterator, so the loop advances either by hand or with the
    // iterator that erase returns.
    for (auto it = heldNestedModules.begin(); it != heldNestedModules.end();)
    {
        if (parentIdOf (it->first) != parentId)
        {
            ++it;
            continue;
        }

        auto& nested = *it->second;
        tabIndexById[it->first] = tab;
        writeIndex (nested, "TabIndex", tab);

        if (auto* layout = juce::isPositiveAndBelow (tab, layouts.size()) ? layouts[tab] : nullptr)
            layout->createGUI (nested);

        it = heldNestedModules.erase (it);
    }
}

void CoreEngineTabs::removeModule (const juce::String& moduleId)
{
    // A module still waiting for its parent has no tab entry and is forgotten here; otherwise its
    // pointer would be used when the parent arrives.
    heldNestedModules.erase (moduleId);

    auto t = -1;
    if (const auto found = tabIndexById.find (moduleId); found != tabIndexById.end())
    {
        t = found->second;
        tabIndexById.erase (found);
    }

    // The next module without a TabIndex goes to the first tab, unless a click on a slot names
    // another one before that.
    pendingTabIndex = 0;

    if (juce::isPositiveAndBelow (t, layouts.size()))
        layouts[t]->removePanel (moduleId);
}

void CoreEngineTabs::popupMenuClickOnTab (int tabIndex, const juce::String& tabName)
{
    if (tabIndex >= tabCount)
        return;

    // The tab is selected first because renameCurrentTab acts on the current tab.
    setCurrentTabIndex (tabIndex);

    nameEditor = std::make_unique<PopUpTextEditor> (tabName);
    // The field starts empty; the old name is only the component's name.
    nameEditor->setText ({}, false);
    nameEditor->setColour (juce::TextEditor::backgroundColourId, tabColour());
    nameEditor->setColour (juce::TextEditor::textColourId, juce::Colour (0xFF999999));
    addAndMakeVisible (*nameEditor);
    nameEditor->addListener (this);

    if (auto* button = getTabbedButtonBar().getTabButton (tabIndex))
        nameEditor->setBounds (button->getBounds());

    nameEditor->grabKeyboardFocus();
    // While modal, a click elsewhere reaches inputAttemptWhenModal. The last argument leaves
    // deletion to nameEditor, which owns the component.
    nameEditor->enterModalState (true, nullptr, false);
    nameEditor->addActionListener (&renameListener);
}

void CoreEngineTabs::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (auto* popUp = dynamic_cast<PopUpTextEditor*> (&editor))
        popUp->inputAttemptWhenModal();
}

void CoreEngineTabs::actionListenerCallback (const juce::String& message)
{
    // The pairs hold references to the message strings, so nothing is copied; a message that
    // matches none is ignored.
    const std::pair<const juce::String&, int> events[] = { { analyticsEventClearedEngine, clearedSamplesEvent },
                                                           { analyticsEventAddedSamplesEngine, addedSamplesEvent },
                                                           { analyticsEventChangedMidiTriggerEngine, changedTriggerEvent },
                                                           { analyticsEventRemovedEngine, removedEngineEvent } };
    for (auto [text, event] : events)
        if (message == text)
            logAnalyticsEvent (event);
}

void CoreEngineTabs::renameCurrentTab (const juce::String& name)
{
    const auto current = getCurrentTabIndex();
    // Done before the labels are built, so that the names read back from the tabs below include
    // the new one.
    setTabName (current, name);

    if (const auto stored = customData.getChildWithName (labelsType); stored.isValid())
    {
        labelsTree = stored;
    }
    else
    {
        // The first rename creates labels for all tabs, not just this one. The null undo manager
        // keeps names out of the undo history.
        customData.appendChild (labelsTree, nullptr);

        for (int i = 0; i < tabCount; ++i)
        {
            juce::ValueTree label (labelType);
            label.setProperty (textProperty, getTabNames()[i], nullptr);
            label.setProperty (indexProperty, i, nullptr);
            labelsTree.addChild (label, i, nullptr);
        }
    }

    // Each label is a handle to the shared node, so setting a property on this loop variable
    // changes the stored tree.
    for (auto label : labelsTree)
        if (label.hasProperty (indexProperty) && (int) label[indexProperty] == current)
        {
            label.setProperty (textProperty, name, nullptr);
            break;
        }

    if (nameEditor != nullptr)
    {
        nameEditor->setVisible (false);
        nameEditor.reset();
    }
}

void CoreEngineTabs::onCustomDataChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Additions deeper in the tree, such as the single labels, are ignored.
    if (parent != customData)
        return;

    if (child.hasType (labelsType))
    {
        applyLabels (child);
        return;
    }

    // Another kind of child arriving while no labels are stored puts the default names back, so
    // names from earlier data do not linger.
    if (! customData.getChildWithName (labelsType).isValid())
        for (int i = 0; i < tabCount; ++i)
            setTabName (i, "Tab" + juce::String (i + 1));
}

void CoreEngineTabs::applyLabels (const juce::ValueTree& node)
{
    // Trees compare by identity, not content, so labels that this object added itself skip the
    // replacement.
    if (labelsTree != node)
    {
        labelsTree.removeAllChildren (nullptr);
        labelsTree.copyPropertiesAndChildrenFrom (node, nullptr);
        // From here on a rename changes the added node directly.
        labelsTree = node;
    }

    // Names are taken by position here, and labels beyond the last tab are ignored.
    for (int k = 0; k < labelsTree.getNumChildren() && k < tabCount; ++k)
    {
        const auto text = labelsTree.getChild (k)[textProperty].toString();

        if (getTabNames()[k] != text)
        {
            setTabName (k, text);
            // Button widths depend on their text, so the bar is laid out again after a change.
            getTabbedButtonBar().resized();
        }
    }
}
}
