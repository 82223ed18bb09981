/*
 * Couples a pad to its parameters in both directions. Parameter changes are written into the
 * button and shown through showOnButton, which raises ignoreCallbacks so that valueChanged does
 * not send them back. Pad movements reach the x and y parameters through valueChanged, while press
 * and release open and close their gestures and drive the gate. The button is held by reference
 * and has to outlive this object.
 */
#include "ui/widgets/XYButtonParameterAttachment.h"

#include <utility>

namespace vardel
{
XYButtonParameterAttachment::XYButtonParameterAttachment (juce::RangedAudioParameter& xParameter,
                                                          juce::RangedAudioParameter& yParameter,
                                                          juce::RangedAudioParameter& gateParameter,
                                                          juce::RangedAudioParameter& switchParameter, XYButton& b)
    : button (b)
{
    xAttachment = std::make_unique<juce::ParameterAttachment> (xParameter, [this] (float v) { xChanged (v); });
    yAttachment = std::make_unique<juce::ParameterAttachment> (yParameter, [this] (float v) { yChanged (v); });
    // The gate is only written from here, so its own changes need no reaction.
    gateAttachment = std::make_unique<juce::ParameterAttachment> (gateParameter, [] (float) {});
    switchAttachment = std::make_unique<juce::ParameterAttachment> (switchParameter, [this] (float v) { switchChanged (v); });
    ignoreCallbacks = false;

    // The pad takes on the current values before its callbacks are installed below.
    xAttachment->sendInitialUpdate();
    yAttachment->sendInitialUpdate();
    switchAttachment->sendInitialUpdate();

    button.onDragStart = [this] { pressed(); };
    button.onDragEnd = [this] { released(); };
    button.onValueChange = [this] (juce::Point<float> value) { valueChanged (value); };
}

XYButtonParameterAttachment::~XYButtonParameterAttachment()
{
    // The callbacks go first because they use the attachments that are reset next.
    button.onValueChange = nullptr;
    button.onDragStart = nullptr;
    button.onDragEnd = nullptr;

    switchAttachment.reset();
    gateAttachment.reset();
    yAttachment.reset();
    xAttachment.reset();
}

void XYButtonParameterAttachment::showOnButton()
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);

    if (button.onValueChange)
        button.onValueChange ({ button.xValue, button.yValue });

    button.repaint();
}

void XYButtonParameterAttachment::xChanged (float value)
{
    button.xValue = value;
    showOnButton();
}

void XYButtonParameterAttachment::yChanged (float value)
{
    button.yValue = value;
    showOnButton();
}

void XYButtonParameterAttachment::switchChanged (float value)
{
    // A value strictly between 0 and 1 leaves the trigger as it was.
    if (value == 1.0f)
        button.noteTriggerEnabled = true;
    else if (value == 0.0f)
        button.noteTriggerEnabled = false;
}

void XYButtonParameterAttachment::pressed()
{
    xAttachment->beginGesture();
    yAttachment->beginGesture();

    // Latched at the press, so release depends on what was raised and not on the switch's later
    // state.
    gateRaised = button.noteTriggerEnabled;

    if (gateRaised)
        gateAttachment->setValueAsCompleteGesture (1.0f);
}

// The exchange clears the flag, so a second release without a press sends no gate change.
void XYButtonParameterAttachment::released()
{
    xAttachment->endGesture();
    yAttachment->endGesture();

    // A gate raised by the press always falls, even when the switch went off meanwhile.
    if (std::exchange (gateRaised, false))
        gateAttachment->setValueAsCompleteGesture (0.0f);
}

void XYButtonParameterAttachment::valueChanged (juce::Point<float> value)
{
    if (ignoreCallbacks)
        return;

    xAttachment->setValueAsPartOfGesture (value.x);
    yAttachment->setValueAsPartOfGesture (value.y);
}
}
