#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vardel::service
{
    /** The one reader of JSON from requests: the size and the nesting depth are checked on the
        text itself before nlohmann parses it, so neither a huge document nor a deep one reaches
        the parser. Nothing (no value) for text over the limits or that does not parse. */
    struct BoundedJson
    {
        static constexpr std::size_t defaultMaximumBytes = 1 << 20;
        static constexpr int defaultMaximumDepth = 32;

        static std::optional<nlohmann::json> parse (std::string_view text, std::size_t maximumBytes = defaultMaximumBytes,
                                                    int maximumDepth = defaultMaximumDepth);

        /** The deepest nesting of arrays and objects, strings skipped; -1 when unbalanced. */
        static int nestingDepth (std::string_view text);
    };
}
