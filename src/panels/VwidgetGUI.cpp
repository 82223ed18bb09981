/*
 * Ties a module to its editor panel: it lays out the frame and top bar, binds controls to host
 * parameters and writes the panel's position back into the module. A binding goes from the module
 * parameter to the host parameter linked to it, and a JUCE attachment then joins that to the
 * control. Panels of nested modules are made recursively through createFor and addNestedPanel, and
 * are owned by the panel around them. The MIDI learn menu works on the module parameter itself,
 * through callbacks that the module holds.
 */
#include "panels/VwidgetGUI.h"

#include "panels/LabelCustomParameterAttachment.h"
#include "constants/StateIds.h"
#include "framework/Vwidget.h"
#include "ui/widgets/AttachedComboBox.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
VwidgetGUI::VwidgetGUI (Vwidget& module)
    : topBar (true, module.getId()), owner (module)
{
    setComponentID (owner.getId());
    addAndMakeVisible (topBar);

    // The top bar remains a child in bare mode, but resized gives it no bounds, so it has no size
    // and stays unseen.
    if (owner.getId().contains (":"))
    {
        panelMode = barePanel;
        repaint();
    }
}

VwidgetGUI::~VwidgetGUI()
{
    nestedPanels.clear();
    listenerObjects.clear();
}

juce::String VwidgetGUI::getLookModuleType() const { return owner.getType(); }
juce::String VwidgetGUI::getLookModuleId() const { return owner.getId(); }

std::optional<float> VwidgetGUI::getLookParameterValue (const juce::String& parameterId) const
{
    if (const auto* parameter = owner.getParameter (parameterId))
        return parameter->getDenormalisedValue();

    // An empty result means the module has no such parameter, which a caller can tell apart from a
    // value of 0.
    return std::nullopt;
}

void VwidgetGUI::paint (juce::Graphics& g)
{
    if (panelMode != framedPanel)
        return;

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId, true));
    g.fillRoundedRectangle (getLocalBounds().reduced (1).toFloat(), 8.0f);
    // The outline sits 2 pixels further in than the fill, so its corner radius is 2 smaller (6
    // against 8) and the curves stay parallel.
    g.setColour (outlineColour);
    g.drawRoundedRectangle (getLocalBounds().reduced (3).toFloat(), 6.0f, 1.0f);
}

void VwidgetGUI::resized()
{
    auto area = getLocalBounds();

    if (! borderless)
        area.reduce (5, 5);

    // A framed panel of 200 x 100 is reduced to 190 x 90 at (5, 5). The bar then takes 20 from the
    // top, which leaves contentBounds at 190 x 70 from (5, 25).
    contentBounds = area;

    if (panelMode == framedPanel)
        topBar.setBounds (contentBounds.removeFromTop (juce::jmin (20, contentBounds.getHeight())));
}

void VwidgetGUI::moved()
{
    auto bounds = getBounds();

    // getBounds leaves the transform out, so it is applied here to store the place the panel takes
    // up in its parent. At (100, 50) with size 200 x 100 and a scale of 0.5, the stored text is
    // "50 25 100 50". A resize without a move does not come through here.
    if (! getTransform().isIdentity())
        bounds = bounds.transformedBy (getTransform());

    if (auto* parameter = owner.getCustomParameter (ids::boundsCustomParameter))
        parameter->setValueExcludingOwnCallback (bounds.toString());
}

juce::RangedAudioParameter* VwidgetGUI::findHostParameter (const juce::String& parameterId) const
{
    auto* parameter = owner.getParameter (parameterId);
    // The cast also gives null when the linked host parameter is of a type without a range, so
    // callers have one case to check.
    return parameter != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (parameter->getLinkedHostParameter()) : nullptr;
}

std::unique_ptr<juce::ButtonParameterAttachment> VwidgetGUI::attachButton (const juce::String& parameterId, juce::Button& button)
{
    // The caller owns the attachment and must drop it before the button, which it refers to.
    if (auto* slot = findHostParameter (parameterId))
        return std::make_unique<juce::ButtonParameterAttachment> (*slot, button, undoManager);

    return nullptr;
}

std::unique_ptr<LabelCustomParameterAttachment> VwidgetGUI::attachLabel (const juce::String& customParameterId, juce::Label& label)
{
    if (auto* parameter = owner.getCustomParameter (customParameterId))
        return std::make_unique<LabelCustomParameterAttachment> (label, *parameter);

    return nullptr;
}

void VwidgetGUI::addParameterListener (const juce::String& parameterId, std::function<void (float)> function)
{
    // Listeners add up: a second call for the same parameter keeps both objects, and nothing here
    // removes one before the destructor.
    listenerObjects.add (new VParameter::AsyncListenerObject (owner.getSharedParameter (parameterId), std::move (function)));
}

void VwidgetGUI::hideTopBar()
{
    panelMode = barePanel;
    repaint();
}

//==============================================================================
std::unique_ptr<VwidgetGUI> VwidgetGUI::createFor (Vwidget& module)
{
    auto panel = module.createPanel();

    // addNestedPanel calls createFor in turn, so deeper nesting is covered too. A module without a
    // panel leaves out the panels of its nested modules as well.
    if (panel != nullptr)
        for (auto* nested : module.nestedVwidgets)
            if (nested != nullptr)
                panel->addNestedPanel (*nested);

    return panel;
}

VwidgetGUI* VwidgetGUI::addNestedPanel (Vwidget& nested)
{
    if (auto* held = getNestedPanel (nested.getId()))
        return held;

    auto panel = createFor (nested);

    if (panel == nullptr)
        return nullptr;

    // Set again although the base constructor did so, because a derived panel's constructor runs
    // later and may have chosen another id.
    panel->setComponentID (nested.getId());
    // Owned before it is placed, so that the layout run by placeNestedPanel can already find it
    // through getNestedPanel.
    auto* added = nestedPanels.add (panel.release());
    placeNestedPanel (*added);
    return added;
}

void VwidgetGUI::removeNestedPanel (const juce::String& nestedId)
{
    if (auto* held = getNestedPanel (nestedId))
        nestedPanels.removeObject (held);
}

VwidgetGUI* VwidgetGUI::getNestedPanel (const juce::String& nestedId) const
{
    for (auto* panel : nestedPanels)
        if (panel->getOwner().getId() == nestedId)
            return panel;

    return nullptr;
}

void VwidgetGUI::placeNestedPanel (VwidgetGUI& nestedPanel)
{
    addAndMakeVisible (nestedPanel);
    // Virtual, so the derived panel's own layout gets to position the new child.
    resized();
}

//==============================================================================
void VwidgetGUI::bindSlider (AttachedSlider& slider, const juce::String& parameterId)
{
    if (auto* slot = findHostParameter (parameterId))
    {
        // The old attachment is destroyed only once its replacement is in place. Without a host
        // slot the slider keeps the attachment it had.
        auto previous = std::move (slider.attachment);
        slider.attachment = std::make_unique<juce::SliderParameterAttachment> (*slot, slider.slider, undoManager);
        previous.reset();
    }

    // Installed even without a host slot, since the menu needs only the module parameter.
    setContextMenu (slider, parameterId);
}

void VwidgetGUI::addAttachedSlider (AttachedSlider& slider, const juce::String& parameterId, bool draggable)
{
    addAndMakeVisible (slider);

    if (draggable)
        slider.setDragDescription (juce::var (owner.getParameterAddress (parameterId)));

    bindSlider (slider, parameterId);
}

void VwidgetGUI::addAttachedSliderTo (juce::Component& parent, AttachedSlider& slider, const juce::String& parameterId)
{
    parent.addAndMakeVisible (slider);
    slider.setDragDescription (juce::var (owner.getParameterAddress (parameterId)));
    bindSlider (slider, parameterId);
}

void VwidgetGUI::addAttachedComboBox (AttachedComboBox& comboBox, const juce::String& parameterId)
{
    // Unlike the sliders, a combo box gets neither a drag description nor a MIDI learn menu.
    addAndMakeVisible (comboBox);

    if (auto* slot = findHostParameter (parameterId))
    {
        auto previous = std::move (comboBox.attachment);
        comboBox.attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*slot, comboBox.box, undoManager);
        previous.reset();
    }
}

//==============================================================================
juce::PopupMenu VwidgetGUI::createContextMenu (const juce::String& parameterId) const
{
    juce::PopupMenu menu;
    // The item numbers 1 and 2 are the results that contextMenuItemChosen tests, so the two
    // methods must change together.
    menu.addItem (1, "MIDI Learn CC#", true, false);

    const auto controllers = owner.getMappedControllers (parameterId);

    if (! controllers.empty())
    {
        juce::StringArray numbers;

        for (auto controller : controllers)
            numbers.add (juce::String (controller));

        // Controllers 7 and 74 give "Clear MIDI Assignments: 7, 74".
        menu.addItem (2, "Clear MIDI Assignments: " + numbers.joinIntoString (", "));
    }

    return menu;
}

void VwidgetGUI::contextMenuItemChosen (int result, const juce::String& parameterId)
{
    auto* parameter = owner.getParameter (parameterId);

    // A menu closed without a choice returns 0 and matches neither branch. An unknown parameter id
    // reaches the callback as null.
    if (result == 1 && owner.midiLearnCallback)
        owner.midiLearnCallback (parameter, -1);
    else if (result == 2 && owner.clearMidiMappingsCallback)
        owner.clearMidiMappingsCallback (parameter);
}

void VwidgetGUI::setContextMenu (AttachedSlider& slider, const juce::String& parameterId)
{
    // The slider stores this function, which refers to the panel and the slider by address, so it
    // must not be called once the panel is gone.
    slider.contextMenuCallback = [this, &slider, parameterId] (const juce::MouseEvent&)
    {
        const auto mouse = juce::Desktop::getMousePosition();
        // The target area has no size and lies at the pointer, so the menu opens there rather than
        // at the slider's edge.
        const auto options = juce::PopupMenu::Options()
                                 .withTargetComponent (&slider)
                                 .withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 })
                                 .withDeletionCheck (*this)
                                 .withMinimumWidth (114)
                                 .withMinimumNumColumns (1)
                                 .withStandardItemHeight (20);

        // The menu returns at once and answers later. The panel may be deleted in between, in
        // which case the safe pointer is null and the result is dropped.
        createContextMenu (parameterId).showMenuAsync (options, [safe = juce::Component::SafePointer<VwidgetGUI> (this), parameterId] (int result)
        {
            if (auto* panel = safe.getComponent())
                panel->contextMenuItemChosen (result, parameterId);
        });
    };
}

//==============================================================================
AttachedLabel::AttachedLabel (const juce::String& text)
{
    setComponentID (text);
    addAndMakeVisible (label);
    label.editOnClick = true;
    label.editOnDoubleClick = false;
    // Sent without notification, so that the starting caption does not count as an edit.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

void AttachedLabel::resized()
{
    // The text follows the height: a component 20 pixels high gets a font height of 18.
    label.setFont (juce::Font (0.9f * (float) getHeight(), juce::Font::plain));
    label.setBounds (getLocalBounds());
}
}
