/*
 * Maps each module type's name to a function that builds its model, in one constant table private
 * to this source. Creating a module looks its type up in that table, and the same table is handed
 * out by reference, so both routes agree on which types exist. A new module type needs its header
 * included here and a line in the table.
 */
#include "modules/ModuleRegistry.h"

#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "constants/ModuleTypes.h"
#include "modules/Vwidget_Adsr.h"
#include "modules/Vwidget_AudioOut.h"
#include "modules/Vwidget_ConvolutionReverb.h"
#include "modules/Vwidget_Filter.h"
#include "modules/Vwidget_Lfo.h"
#include "modules/Vwidget_MacroControls.h"
#include "modules/Vwidget_MacroSlider.h"
#include "modules/Vwidget_MoogVcf.h"
#include "modules/Vwidget_OfflineAnalyser.h"
#include "modules/Vwidget_Pan.h"
#include "modules/Vwidget_PhaseVocoder.h"
#include "modules/Vwidget_SAFilter.h"
#include "modules/Vwidget_Saturation.h"
#include "modules/Vwidget_Sawtooth.h"
#include "modules/Vwidget_Scaledadsr.h"
#include "modules/Vwidget_Sine.h"
#include "modules/Vwidget_TriggerButton.h"
#include "modules/Vwidget_XyPad.h"

namespace vardel
{
namespace
{
    // The XY pad types share one model class and differ only in the mode passed to its
    // constructor. Taking the mode as a template argument leaves a function of the id alone, which
    // is the form a table entry needs. For example, the XYPadPolar entry uses
    // makeXyPad<Vwidget_XyPad::polar>, which builds a pad with the polar mode.
    template <Vwidget_XyPad::xyMode mode>
    std::unique_ptr<Vwidget> makeXyPad (const juce::String& id)
    {
        return std::make_unique<Vwidget_XyPad> (id, mode);
    }

    // One line per module type whose model class exists, in the order of types::allModuleTypes,
    // for example { types::Sine, VwidgetFactory::make<Vwidget_Sine> }. A type without its class
    // has no line: the factory never stands in for a module.
    const VwidgetFactory::Registry registry {
        { types::Sine, VwidgetFactory::make<Vwidget_Sine> },
        { types::Sawtooth, VwidgetFactory::make<Vwidget_Sawtooth> },
        { types::Pan, VwidgetFactory::make<Vwidget_Pan> },
        { types::AudioOut, VwidgetFactory::make<Vwidget_AudioOut> },
        { types::Saturation, VwidgetFactory::make<Vwidget_Saturation> },
        { types::CoreEngine, VwidgetFactory::make<Vwidget_CoreEngine> },
        { types::Morphane, VwidgetFactory::make<Vwidget_Morphane> },
        { types::MacroControls, VwidgetFactory::make<Vwidget_MacroControls> },
        { types::Lfo, VwidgetFactory::make<Vwidget_Lfo> },
        { types::Filter, VwidgetFactory::make<Vwidget_Filter> },
        { types::Adsr, VwidgetFactory::make<Vwidget_Adsr> },
        { types::MoogVcf, VwidgetFactory::make<Vwidget_MoogVcf> },
        { types::XYPad, makeXyPad<Vwidget_XyPad::xyPad> },
        { types::ScaledAdsr, VwidgetFactory::make<Vwidget_Scaledadsr> },
        { types::MacroSlider, VwidgetFactory::make<Vwidget_MacroSlider> },
        { types::XYPadPeak, makeXyPad<Vwidget_XyPad::peak> },
        { types::XYPad4Zone, makeXyPad<Vwidget_XyPad::fourZone> },
        { types::XYPadDistance, makeXyPad<Vwidget_XyPad::distance> },
        { types::XYPadPolar, makeXyPad<Vwidget_XyPad::polar> },
        { types::TriggerButton, VwidgetFactory::make<Vwidget_TriggerButton> },
        { types::OfflineAnalyser, VwidgetFactory::make<Vwidget_OfflineAnalyser> },
        { types::PhaseVocoder, VwidgetFactory::make<Vwidget_PhaseVocoder> },
        { types::Vehicle, VwidgetFactory::make<Vwidget_Vehicle> },
        { types::SAFilter, VwidgetFactory::make<Vwidget_SAFilter> },
        { types::ConvolutionReverb, VwidgetFactory::make<Vwidget_ConvolutionReverb> },
    };
}

// Passes the shared table to the factory's lookup and gives the caller sole ownership of the new
// module. The id goes to the module's constructor and plays no part in choosing the class.
std::unique_ptr<Vwidget> ModuleRegistry::create (const juce::String& type, const juce::String& id)
{
    return VwidgetFactory::createFrom (registry, type, id);
}

// The reference stays valid until static objects are destroyed at exit. Do not call this from
// another source's static initialiser, as the order of initialisation between sources is not fixed
// and the table may not be built yet.
const VwidgetFactory::Registry& ModuleRegistry::get()
{
    return registry;
}
}
