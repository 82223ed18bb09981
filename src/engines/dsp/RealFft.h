#pragma once

#include <fftw3.h>

namespace vardel
{
    /** Real-only FFT of one size on buffers of its own, for the audio thread: the plans are
        out-of-place, so executing them allocates nothing. Plans are made and destroyed under
        one process-wide lock (FFTW's planner is not thread-safe); transforms need no lock. */
    class RealFft
    {
    public:
        explicit RealFft (int size);
        ~RealFft();

        int getSize() const noexcept { return size; }
        float* timeData() noexcept { return time; }
        /** Bins 0 to size / 2. */
        fftwf_complex* spectrumData() noexcept { return spectrum; }

        /** timeData() -> spectrumData(), unscaled. */
        void forward() noexcept { fftwf_execute (forwardPlan); }
        /** spectrumData() -> timeData(), unscaled (size times the input); overwrites the spectrum. */
        void inverse() noexcept { fftwf_execute (inversePlan); }

        RealFft (const RealFft&) = delete;
        RealFft& operator= (const RealFft&) = delete;

    private:
        const int size;
        float* time = nullptr;
        fftwf_complex* spectrum = nullptr;
        fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
    };
}
