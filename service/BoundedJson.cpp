/*
 * Scans the text for its nesting before handing it to the parser, which therefore meets only text
 * within both limits.
 */
#include "service/BoundedJson.h"

#include <algorithm>

namespace vardel::service
{
int BoundedJson::nestingDepth (std::string_view text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (const auto c : text)
    {
        if (inString)
        {
            // An escaped character is skipped, so the quote in \" does not end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            deepest = std::max (deepest, ++depth);
        }
        else if (c == ']' || c == '}')
        {
            // Only the count matters here, not the kind of bracket: "[}" gives 1 and is left to
            // the parser to reject.
            if (--depth < 0)
                return -1;
        }
    }

    return depth == 0 && ! inString ? deepest : -1;
}

std::optional<nlohmann::json> BoundedJson::parse (std::string_view text, std::size_t maximumBytes, int maximumDepth)
{
    if (text.size() > maximumBytes)
        return std::nullopt;

    const auto depth = nestingDepth (text);
    if (depth < 0 || depth > maximumDepth)
        return std::nullopt;

    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception.
    auto parsed = nlohmann::json::parse (text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;

    return parsed;
}
}
