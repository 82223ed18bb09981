/*
 * Builds the shared set of component property names on the first call.
 */
#include "constants/ComponentProperties.h"

namespace vardel::constants
{
const ComponentProperties& componentProperties()
{
    static const ComponentProperties properties;
    return properties;
}
}
