#include "platform/FftPlanning.h"

#include <fftw3.h>

#include <mutex>

namespace vardel::platform
{
void makeFftPlanningThreadSafe() noexcept
{
    // FFTW's threads library puts its planner behind a lock of its own.
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
}
}
