#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vardel::fuzz
{
    /** Ends the run as a finding: what went wrong, then the details when there are any. */
    [[noreturn]] inline void fail (const char* what, const std::string& details = {})
    {
        std::fprintf (stderr, "%s\n", what);
        if (! details.empty())
            std::fprintf (stderr, "%s\n", details.c_str());
        std::abort();
    }

    /** A finding unless the condition holds; the input it went wrong for follows, when given. */
    inline void check (bool condition, const char* what, const std::string& input = {})
    {
        if (! condition)
            fail (what, input.empty() ? std::string() : "---- for ----\n" + input);
    }
}
