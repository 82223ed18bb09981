/*
 * Builds the message texts once, on first use, and shares them.
 */
#include "constants/ProToolsTexts.h"

namespace vardel::constants
{
const ProToolsTexts& proToolsTexts()
{
    static const ProToolsTexts texts;
    return texts;
}
}
