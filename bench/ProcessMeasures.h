#pragma once

#include <malloc.h>

#include <ctime>
#include <fstream>
#include <string>

namespace vardel::bench
{
    /** CPU time of the whole process, in seconds. */
    inline double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    /** VmHWM (peak resident set) in kB. */
    inline long peakResidentKilobytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmHWM:", 0) == 0)
                return std::stol (line.substr (6));
        return -1;
    }

    /** Hands freed heap back first, so that the peak counts what the case itself touches. */
    inline void resetPeakResident()
    {
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5";
    }
}
