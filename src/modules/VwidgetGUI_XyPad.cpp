#include "modules/VwidgetGUI_XyPad.h"

#include "panels/LabelCustomParameterAttachment.h"
#include "framework/ModuleParameterIds.h"
#include "framework/VwidgetAudioProcessor.h"
#include "modules/Vwidget_XyPad.h"
#include "ui/widgets/ResizableComponent.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::XYPad;

    // Ids start at 1 because a popup menu returns 0 when it is dismissed.
    constexpr int noteTriggerItem = 1, learnXItem = 2, learnYItem = 3, clearXItem = 4, clearYItem = 5;

    // Pad drawings on a 240 x 240 view, white strokes clipped to the square.
    juce::String padSvg (const juce::String& body)
    {
        return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 240 240" width="240" height="240">)svg"
               R"svg(<defs><clipPath id="pad"><rect x="0" y="0" width="240" height="240"/></clipPath></defs>)svg"
               R"svg(<g clip-path="url(#pad)" fill="none" stroke="#FFFFFF" stroke-width="1.5">)svg"
               + body + "</g></svg>";
    }

    juce::String circle (float cx, float cy, float r)
    {
        return "<circle cx=\"" + juce::String (cx) + "\" cy=\"" + juce::String (cy) + "\" r=\"" + juce::String (r) + "\"/>";
    }

    juce::String backgroundFor (Vwidget_XyPad::xyMode mode)
    {
        switch (mode)
        {
            case Vwidget_XyPad::peak:
            {
                juce::String ovals;

                // Each radius gives a wide and a tall ellipse that cross: 30 gives half axes of 48
                // and 16.5. At 90 the long half axis is 144, more than the 120 to the edge, so the
                // clip path cuts those tips off.
                for (const float r : { 30.0f, 60.0f, 90.0f })
                    ovals << "<ellipse cx=\"120\" cy=\"120\" rx=\"" << juce::String (r * 1.6f) << "\" ry=\"" << juce::String (r * 0.55f) << "\"/>"
                          << "<ellipse cx=\"120\" cy=\"120\" rx=\"" << juce::String (r * 0.55f) << "\" ry=\"" << juce::String (r * 1.6f) << "\"/>";

                return padSvg (ovals);
            }

            // One circle is centred on each corner, so a quarter of each is visible. The radius
            // exceeds half the side, which makes neighbours overlap, on the top edge from x 40.5
            // to 199.5.
            case Vwidget_XyPad::fourZone:
                return padSvg (circle (0.0f, 0.0f, 199.5f) + circle (240.0f, 0.0f, 199.5f)
                               + circle (0.0f, 240.0f, 199.5f) + circle (240.0f, 240.0f, 199.5f));

            case Vwidget_XyPad::distance:
            {
                // A floor in perspective: lines closer together and narrower towards the horizon.
                juce::String lines;

                for (int i = 0; i < 9; ++i)
                {
                    const float t = (float) i / 8.0f;
                    const float y = 240.0f - 220.0f * (1.0f - (1.0f - t) * (1.0f - t));
                    const float half = 120.0f - 80.0f * t;
                    lines << "<line x1=\"" << juce::String (120.0f - half) << "\" y1=\"" << juce::String (y)
                          << "\" x2=\"" << juce::String (120.0f + half) << "\" y2=\"" << juce::String (y) << "\"/>";
                }

                return padSvg (lines);
            }

            case Vwidget_XyPad::xyPad:
            case Vwidget_XyPad::polar:
            default:
                return padSvg (circle (214.253f, 214.253f, 170.247f) + circle (25.7474f, 25.7474f, 170.247f));
        }
    }

    // Decides whether wLabel and zLabel are created. layOutLabels() uses both without a null check
    // in these same three modes, so a mode added there with four labels must be added here too.
    bool hasCornerLabels (Vwidget_XyPad::xyMode mode)
    {
        return mode == Vwidget_XyPad::peak || mode == Vwidget_XyPad::fourZone || mode == Vwidget_XyPad::distance;
    }
}

const char* const VwidgetGUI_XyPad::hintText = "Click or drag\nto trigger a performance";

VwidgetGUI_XyPad::VwidgetGUI_XyPad (Vwidget_XyPad& module)
    : VwidgetGUI (module), xyPad (module)
{
    addAndMakeVisible (grainView);
    setLookAndFeel (&lookAndFeel);
    panelMode = barePanel;
    addMouseListener (this, true);

    const auto mode = xyPad.getMode();
    const bool corners = hasCornerLabels (mode);
    const bool distance = mode == Vwidget_XyPad::distance;

    xJustification = corners ? juce::Justification::centredLeft : juce::Justification::centredRight;
    yJustification = ! corners ? juce::Justification::centredLeft
                   : distance  ? juce::Justification::centred : juce::Justification::centredRight;
    xLabel = makeLabel (ids::editableLabelX, xJustification);
    yLabel = makeLabel (ids::editableLabelY, yJustification);

    const auto background = backgroundFor (mode);
    pad.setBackgroundDrawable (background.toRawUTF8(), background.getNumBytesAsUTF8());

    if (corners)
    {
        wLabel = makeLabel (ids::editableLabelW, distance ? juce::Justification::centred : juce::Justification::centredRight);
        zLabel = makeLabel (ids::editableLabelZ, juce::Justification::centredLeft);
    }

    // The distance pad draws its floor inside the puck's margins.
    if (distance)
        pad.oversizeDrawable = false;

    addAndMakeVisible (pad);
    pad.onMouseDown = [this] (juce::ModifierKeys modifiers)
    {
        if (modifiers.isRightButtonDown())
            showContextMenu();
    };

    hint.setText (hintText, juce::dontSendNotification);
    hint.setJustificationType (juce::Justification::centredBottom);
    hint.setBorderSize (juce::BorderSize<int> (8));
    hint.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    hint.setInterceptsMouseClicks (false, false);
    addChildComponent (hint);

    if (auto* toggle = slotOrParameter (ids::toggleOn))
    {
        hintAttachment = std::make_unique<juce::ParameterAttachment> (*toggle, [this] (float value) { hint.setVisible (value > 0.0f); });
        hintAttachment->sendInitialUpdate();
    }

    auto* x = slotOrParameter (ids::posX);
    auto* y = slotOrParameter (ids::posY);
    auto* click = slotOrParameter (ids::onClick);
    auto* toggle = slotOrParameter (ids::toggleOn);

    if (x != nullptr && y != nullptr && click != nullptr && toggle != nullptr)
        padAttachment = std::make_unique<XYButtonParameterAttachment> (*x, *y, *click, *toggle, pad);

    menuButton.setComponentID (ids::noteTriggerToggleButton);
    addAndMakeVisible (menuButton);
    menuButton.onClick = [this] { showContextMenu(); };
}

VwidgetGUI_XyPad::~VwidgetGUI_XyPad()
{
    removeMouseListener (this);
    setLookAndFeel (nullptr);
}

juce::RangedAudioParameter* VwidgetGUI_XyPad::slotOrParameter (const juce::String& parameterId) const
{
    // A pad outside a host (no slots) drives its module's own parameters.
    if (auto* slot = findHostParameter (parameterId))
        return slot;

    return owner.getParameter (parameterId);
}

std::unique_ptr<AttachedLabel> VwidgetGUI_XyPad::makeLabel (const char* customParameterId, juce::Justification justification)
{
    auto label = std::make_unique<AttachedLabel> (customParameterId);

    // The list keeps the link alive for as long as the panel. It is declared after the labels and
    // therefore destroyed before them.
    if (auto attachment = attachLabel (customParameterId, label->label))
        labelAttachments.push_back (std::move (attachment));

    label->label.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    label->label.setJustificationType (justification);
    addAndMakeVisible (*label);
    return label;
}

void VwidgetGUI_XyPad::resized()
{
    VwidgetGUI::resized();
    auto [x, y, w, h] = std::tuple { contentBounds.getX(), contentBounds.getY(), contentBounds.getWidth(), contentBounds.getHeight() };

    // In a perform slot the label rows keep their size while the pad scales.
    if (auto* slot = findParentComponentOfClass<ResizableComponent>(); slot != nullptr && slot->scale > 0.0f)
        h = juce::roundToInt (((float) h / slot->scale - (float) margin) * slot->scale + (float) margin);

    menuButton.setVisible (! locked);

    if (menuButton.isVisible())
    {
        // The button's size is taken off both the width and the height left for the pad. Outside a
        // perform slot, content of 240 by 240 leaves 220 by 220, hence a pad of 220 by 180 that
        // starts 20 below the top.
        menuButton.setBounds (x + w - menuButtonSize, y + menuButtonTop, menuButtonSize, juce::jmin (menuButtonSize, h - menuButtonTop));
        w -= menuButtonSize;
        h -= menuButtonSize;
    }

    const juce::Rectangle<int> padArea (x, y + margin / 2, w, h - margin);
    pad.setBounds (padArea);
    grainView.setBounds (padArea);
    // The hint gets the lowest 30 per cent of the pad, 54 of 180. At a width of 160 or less it
    // gets empty bounds instead of being hidden, because its visibility belongs to hintAttachment.
    hint.setBounds (w > hintMinimumWidth ? padArea.withTrimmedTop (padArea.getHeight() - (int) (0.3f * (float) padArea.getHeight()))
                                         : juce::Rectangle<int>());

    const juce::Font font ((float) fontHeight);
    hint.setFont (font);

    layOutLabels (x, y, w, h);

    for (auto* label : { xLabel.get(), yLabel.get(), wLabel.get(), zLabel.get() })
    {
        if (label == nullptr)
            continue;

        label->label.setFont (font);
        // Labels are edited from a right press only, and not at all while locked.
        label->label.editOnClick = false;
        label->label.editOnDoubleClick = false;
        label->label.editOnPopupClick = ! locked;
        label->label.setWantsKeyboardFocus (! locked);
    }
}

// Places the labels in rows half a margin high, above and below the pad. It takes the width and
// height already reduced by resized(), so the menu button's room is not used.
void VwidgetGUI_XyPad::layOutLabels (int x, int y, int w, int h)
{
    const int labelHeight = margin / 2;
    const int half = w / 2;
    const int bottom = h - labelHeight;

    switch (xyPad.getMode())
    {
        case Vwidget_XyPad::peak:
        case Vwidget_XyPad::fourZone:
            xLabel->setBounds (x, y, half, labelHeight);
            yLabel->setBounds (w - half, y, half, labelHeight);
            wLabel->setBounds (w - half, bottom, half, labelHeight);
            zLabel->setBounds (x, bottom, half - zLabelShortening, labelHeight);
            break;

        case Vwidget_XyPad::distance:
            xLabel->setBounds (x, y, half, labelHeight);
            yLabel->setBounds (half - 50, y, half, labelHeight);
            wLabel->setBounds (half - 50, bottom, half, labelHeight);
            zLabel->setBounds (x, bottom, half - zLabelShortening, labelHeight);
            break;

        case Vwidget_XyPad::xyPad:
        case Vwidget_XyPad::polar:
        default:
        {
            // Centres a label of half the width: with w 220 it starts 110 - 55 = 55 from x and
            // ends at 165.
            const int centredLeft = x + half - w / 4;
            xLabel->setBounds (grainsShown ? centredLeft : w - half, bottom, half, labelHeight);
            yLabel->setBounds (grainsShown ? centredLeft : x, y, half, labelHeight);

            break;
        }
    }

    // Over the grains the axis names sit centred; over the pad's own drawing by their edges.
    xLabel->label.setJustificationType (grainsShown ? juce::Justification::centred : xJustification);
    yLabel->label.setJustificationType (grainsShown ? juce::Justification::centred : yJustification);
}

void VwidgetGUI_XyPad::showPadBackground()
{
    pad.setDrawsOwnBackground (true);
    grainView.setVisible (false);

    if (grainsShown)
    {
        grainsShown = false;
        resized();
    }

    if (! slowRate)
    {
        slowRate = true;
        grainTicker.setInterval (slowInterval);
    }
}

void VwidgetGUI_XyPad::refreshGrainView()
{
    const auto* toggle = owner.getParameter (ids::toggleOn);

    if (toggle == nullptr || toggle->getDenormalisedValue() <= 0.5f)
    {
        showPadBackground();
        return;
    }

    grainView.setPuckPosition (pad.xValue, pad.yValue);

    if (xyPad.host == nullptr)
        return;

    // The pass enters each Morphane's lock as this pad, captures the first four and leaves.
    const auto pass = grainView.captureMorphanes (xyPad.host->getVwidgets(), owner.getId());

    if (pass.collected == 0)
    {
        showPadBackground();
        return;
    }

    if (! grainsShown)
    {
        grainsShown = true;
        resized();
    }

    if (slowRate)
    {
        slowRate = false;
        grainTicker.setInterval (fastInterval);
    }

    pad.setDrawsOwnBackground (false);
    grainView.setVisible (true);
    grainView.setLocked (locked);

    // A settled view is drawn from what it already shows: repainting it 25 times a second
    // would cost an idle editor several per cent of a core.
    if (grainView.needsRepaint())
        grainView.repaint();
}

juce::PopupMenu VwidgetGUI_XyPad::createPadMenu() const
{
    juce::PopupMenu menu;

    if (! locked)
    {
        const auto* toggle = owner.getParameter (ids::toggleOn);
        menu.addItem (noteTriggerItem, "Note Trigger", true, toggle != nullptr && toggle->getDenormalisedValue() > 0.5f);
    }

    menu.addItem (learnXItem, "MIDI Learn X Axis CC#");
    menu.addItem (learnYItem, "MIDI Learn Y Axis CC#");

    // Lists the mapped controllers in the item's text, so controllers 1 and 74 on x give "Clear
    // MIDI Assignments X Axis: 1, 74". An axis without any gets no item.
    for (const auto& [item, parameterId, text] : { std::tuple { clearXItem, ids::posX, "Clear MIDI Assignments X Axis: " },
                                                   std::tuple { clearYItem, ids::posY, "Clear MIDI Assignments Y Axis: " } })
    {
        juce::StringArray numbers;

        for (const auto controller : owner.getMappedControllers (parameterId))
            numbers.add (juce::String (controller));

        if (! numbers.isEmpty())
            menu.addItem (item, text + numbers.joinIntoString (", "));
    }

    return menu;
}

// Acts on the module's own parameters, not on the host slots. Id 0, a dismissed menu, falls
// through to the default and does nothing.
void VwidgetGUI_XyPad::padMenuItemChosen (int itemId)
{
    auto* x = owner.getParameter (ids::posX);
    auto* y = owner.getParameter (ids::posY);

    switch (itemId)
    {
        case noteTriggerItem:
            // The lock is tested again because the panel may have been locked while the menu was
            // open.
            if (auto* toggle = owner.getParameter (ids::toggleOn); toggle != nullptr && ! locked)
                toggle->setDenormalisedValue (toggle->getDenormalisedValue() > 0.5f ? 0.0f : 1.0f);
            break;

        case learnXItem:
        case learnYItem:
            // The callback is optional and an empty one must not be called.
            if (owner.midiLearnCallback)
                owner.midiLearnCallback (itemId == learnXItem ? x : y, -1);
            break;

        case clearXItem:
        case clearYItem:
            if (owner.clearMidiMappingsCallback)
                owner.clearMidiMappingsCallback (itemId == clearXItem ? x : y);
            break;

        default:
            break;
    }
}

void VwidgetGUI_XyPad::showContextMenu()
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMousePosition()
                             .withDeletionCheck (*this)
                             .withMinimumWidth (114)
                             .withMinimumNumColumns (1)
                             .withStandardItemHeight (20);

    // The panel may be gone when the menu answers, so the callback goes through a pointer that
    // turns null on deletion.
    createPadMenu().showMenuAsync (options, [safe = juce::Component::SafePointer<VwidgetGUI_XyPad> (this)] (int result)
    {
        if (auto* panel = safe.getComponent())
            panel->padMenuItemChosen (result);
    });
}
}
