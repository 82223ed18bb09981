/*
 * Describes an output module that takes one of two forms, chosen by its id at construction: the
 * master carries extra parameters and relays FXActivation changes to listeners, while the others
 * have volume and mute only.
 */
#include "modules/Vwidget_AudioOut.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_AudioOut.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetProcessor_AudioOut.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::AudioOut;
    const juce::String masterId { "Master" };
}

// master is set before the body runs because getParameterSpecs branches on it. The id comparison
// is case-sensitive, so "master" makes an ordinary output.
Vwidget_AudioOut::Vwidget_AudioOut (const juce::String& id)
    : Vwidget (types::AudioOut, id), master (id == masterId)
{
    initialise();

    if (master)
    {
        addCustomParameter (ids::AutoplayVisibility, true);
        addMessageThreadParameterCallback (ids::FXActivation, [this] (float value)
        {
            listeners.call ([value] (Listener& l) { l.fxActivationChanged (value); });
        });
    }
}

Vwidget_AudioOut::~Vwidget_AudioOut() = default;

std::vector<ParameterSpec> Vwidget_AudioOut::getParameterSpecs()
{
    // The order matters: a non-master keeps the first two entries, so a parameter meant for every
    // output belongs before Autoplay, with the count in resize raised to match.
    auto specs = makeParameterSpecs ({ { ids::Volume, -96.0f, 12.0f, 0.01f, 2.1299915f, 0.0f },
                                       { ids::Mute, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
                                       { ids::Autoplay, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                                       { ids::FXActivation, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } });

    // The last two belong to the master only.
    if (! master)
        specs.resize (2);

    return specs;
}

std::unique_ptr<VwidgetProcessor> Vwidget_AudioOut::createProcessor()
{
    return std::make_unique<VwidgetProcessor_AudioOut> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_AudioOut::createPanel()
{
    return std::make_unique<VwidgetGUI_AudioOut> (*this);
}
}
