#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vardel::service
{
    /** Seconds since the epoch; the tests give their own to reach an expiry without waiting. */
    using Clock = std::function<std::int64_t()>;

    inline Clock systemClock()
    {
        return []
        {
            using namespace std::chrono;
            return (std::int64_t) duration_cast<seconds> (system_clock::now().time_since_epoch()).count();
        };
    }
}
