#include "core/ResourceLibrary.h"

#include <VardelBinaryData.h>

#include <cstring>

EmbeddedResource lookupResourceByName (const char* resourceNameUtf8)
{
    if (resourceNameUtf8 == nullptr || *resourceNameUtf8 == 0)
        return {};

    // The generated lookup goes by hash alone: first find the name among the library's own.
    for (int i = 0; i < VardelBinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (VardelBinaryData::namedResourceList[i], resourceNameUtf8) != 0)
            continue;

        int size = 0;
        const auto* data = VardelBinaryData::getNamedResource (VardelBinaryData::namedResourceList[i], size);
        return data != nullptr ? EmbeddedResource { data, (size_t) size } : EmbeddedResource {};
    }

    return {};
}
