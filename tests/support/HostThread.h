#pragma once

#include <functional>

namespace vardel::test
{
    /** Runs the function on a thread of its own, as a plug-in host runs its calls, while the
        calling (message) thread keeps the message loop going. True when it finished within the
        time; the function must not outlive the call either way, so a late one is waited for. */
    bool runOnHostThread (const std::function<void()>& function, int timeoutMs = 20000);
}
