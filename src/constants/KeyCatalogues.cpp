/*
 * Builds the shared key set on the first call and returns that same instance afterwards.
 */
#include "constants/KeyCatalogues.h"

namespace vardel::constants
{
const KeyCatalogues& keyCatalogues()
{
    static const KeyCatalogues catalogues;
    return catalogues;
}
}
