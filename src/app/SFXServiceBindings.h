#pragma once

#include "content/SFXService.h"

namespace vardel
{
/** The sound-effects service's page-reply forms and preview decoder, from the editor's floors. */
SFXService::Bindings makeSFXServiceBindings();
}
