/*
 * Builds a knob whose parameter takes the module's own id, and relays edits of its label to the
 * label listeners.
 */
#include "modules/Vwidget_MacroSlider.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_MacroSlider.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetProcessor_MacroSlider.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::MacroSlider;
}

Vwidget_MacroSlider::Vwidget_MacroSlider (const juce::String& id)
    : Vwidget (types::MacroSlider, id)
{
    auto* label = addCustomParameter (ids::editableLabel, juce::String ("Macro Label"));
    initialise();

    // Attached after initialise(), so listeners hear nothing of label writes made before this
    // point. The listeners are called before the lambda returns, which keeps the reference to the
    // local text valid.
    label->onChange = [this] (const juce::var& newValue)
    {
        const auto text = newValue.toString();
        labelListeners.call ([this, &text] (LabelListener& l) { l.labelChanged (*this, text); });
    };
}

Vwidget_MacroSlider::~Vwidget_MacroSlider() = default;

std::vector<ParameterSpec> Vwidget_MacroSlider::getParameterSpecs()
{
    // Using getId() gives modules with different ids different parameter ids, where a fixed name
    // would be the same in all of them.
    return makeParameterSpecs ({ { getId(), 0.0f, 1.0f, 0.0f, 1.0f, 0.5f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_MacroSlider::createProcessor()
{
    return std::make_unique<VwidgetProcessor_MacroSlider> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_MacroSlider::createPanel()
{
    return std::make_unique<VwidgetGUI_MacroSlider> (*this);
}
}
