#pragma once

#include "core/FrameworkExceptions.h"

namespace vardel
{
    /** Failures of reading and saving JSON files: a message (what()) and the step that failed (context). */
    class JsonException : public ContextException
    {
    public:
        using ContextException::ContextException;
    };
}
