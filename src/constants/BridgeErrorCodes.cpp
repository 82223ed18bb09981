/*
 * Builds the code table on first use and shares it.
 */
#include "constants/BridgeErrorCodes.h"

namespace vardel::constants
{
const BridgeErrorCodes& bridgeErrorCodes()
{
    static const BridgeErrorCodes codes;
    return codes;
}
}
