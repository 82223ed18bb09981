#pragma once

#include "modules/VwidgetGUI_Adsr.h"

namespace vardel
{
    /** The pitch envelope's panel: the amplitude envelope's four knobs and "Amount", with
        component ids of their own ("AttackPitch" ...). */
    class VwidgetGUI_Scaledadsr final : public EnvelopePanel
    {
    public:
        explicit VwidgetGUI_Scaledadsr (Vwidget& owner);
    };
}
