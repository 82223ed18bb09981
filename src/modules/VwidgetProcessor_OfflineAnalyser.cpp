/*
 * Passes the owner to the base class and registers no parameters or modulators.
 */
#include "modules/VwidgetProcessor_OfflineAnalyser.h"

namespace vardel
{
VwidgetProcessor_OfflineAnalyser::VwidgetProcessor_OfflineAnalyser (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
}

VwidgetProcessor_OfflineAnalyser::~VwidgetProcessor_OfflineAnalyser() = default;
}
