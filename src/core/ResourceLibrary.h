#pragma once

#include <cstddef>

/** One resource of the embedded library (VardelBinaryData). */
struct EmbeddedResource
{
    const char* data = nullptr;
    size_t size = 0;
};

/** The embedded resource of that name (the file name with blanks and the extension's dot made
    underscores); { nullptr, 0 } for an empty name or one that is not in the library. The name
    itself is compared, not only its hash. */
EmbeddedResource lookupResourceByName (const char* resourceNameUtf8);
