/*
 * Hands the shared envelope panel five knobs, each with a parameter id, a second id and its
 * bounds: columns start at x 5, 103 and 201, rows at y 8 and 89.
 */
#include "modules/VwidgetGUI_Scaledadsr.h"

#include "framework/ModuleParameterIds.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::ScaledAdsr;
}

VwidgetGUI_Scaledadsr::VwidgetGUI_Scaledadsr (Vwidget& module)
    : EnvelopePanel (module, { { ids::Attack, ids::AttackPitch, { 5, 8, 70, 53 } },
                               { ids::Decay, ids::DecayPitch, { 103, 8, 70, 53 } },
                               { ids::Sustain, ids::SustainPitch, { 5, 89, 70, 53 } },
                               { ids::Release, ids::ReleasePitch, { 103, 89, 70, 53 } },
                               { ids::Amount, ids::AmountPitch, { 201, 8, 70, 53 } } })
{
}
}
