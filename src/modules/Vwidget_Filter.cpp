/*
 * Declares the filter's parameter ranges, creates its processor and panel, and relays bypass
 * changes to the listeners.
 */
#include "modules/Vwidget_Filter.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_Filter.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetProcessor_Filter.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Filter;
}

Vwidget_Filter::Vwidget_Filter (const juce::String& id)
    : Vwidget (types::Filter, id)
{
    // Called here and not in a base constructor, where a virtual call could not yet reach this
    // class's getParameterSpecs().
    initialise();

    addMessageThreadParameterCallback (ids::Bypass, [this] (float value)
    {
        listeners.call ([value] (Listener& l) { l.bypassChanged (value); });
    });
}

Vwidget_Filter::~Vwidget_Filter() = default;

std::vector<ParameterSpec> Vwidget_Filter::getParameterSpecs()
{
    // After the id come minimum, maximum, step, skew and default. A step of 0 is continuous, and
    // Mode's step of 1 gives six choices. Skew 0.25 raises the knob position to the fourth power,
    // so half-way on Cutoff is 20 + 19980 * 0.0625 = 1268.75.
    return makeParameterSpecs ({ { ids::Mode, 0.0f, 5.0f, 1.0f, 1.0f, 0.0f },
                                 { ids::Cutoff, 20.0f, 20000.0f, 0.00001f, 0.25f, 20000.0f },
                                 { ids::Resonance, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::Drive, 1.0f, 10.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::Mix, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::Bypass, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Filter::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Filter> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Filter::createPanel()
{
    return std::make_unique<VwidgetGUI_Filter> (*this);
}
}
