/*
 * Builds the theme catalogue on first use and returns it by reference.
 */
#include "constants/ThemeCatalogue.h"

namespace vardel::constants
{
const ThemeCatalogue& themeCatalogue()
{
    static const ThemeCatalogue catalogue;
    return catalogue;
}
}
