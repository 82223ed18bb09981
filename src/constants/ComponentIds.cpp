/*
 * Builds the shared set of component identifiers on the first call.
 */
#include "constants/ComponentIds.h"

namespace vardel::constants
{
const ComponentIds& componentIds()
{
    static const ComponentIds ids;
    return ids;
}
}
