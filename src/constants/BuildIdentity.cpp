/*
 * Builds the one shared BuildIdentity on the first call and returns that same object from then on.
 */
#include "constants/BuildIdentity.h"

namespace vardel::constants
{
const BuildIdentity& buildIdentity()
{
    static const BuildIdentity identity;
    return identity;
}
}
