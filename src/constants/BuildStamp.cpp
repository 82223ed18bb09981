/*
 * Turns the macros of VardelBuildStamp.h into one shared BuildStamp, so users of BuildStamp.h do
 * not include the macros themselves.
 */
#include "constants/BuildStamp.h"

#include <VardelBuildStamp.h>

namespace vardel::constants
{
const BuildStamp& buildStamp()
{
    static const BuildStamp stamp { VARDEL_BUILD_COMMIT, VARDEL_BUILD_DATE, VARDEL_BUILD_TIME };
    return stamp;
}
}
