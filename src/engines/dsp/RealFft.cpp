#include "engines/dsp/RealFft.h"

#include "platform/FftPlanning.h"

#include <new>

namespace vardel
{
RealFft::RealFft (int fftSize)
    : size (fftSize)
{
    // A lock of this class alone left JUCE's transforms planning beside it.
    platform::makeFftPlanningThreadSafe();
    time = fftwf_alloc_real ((size_t) size);
    spectrum = fftwf_alloc_complex ((size_t) (size / 2 + 1));

    if (time != nullptr && spectrum != nullptr)
    {
        forwardPlan = fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (size, spectrum, time, FFTW_ESTIMATE);
    }

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr) fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr) fftwf_destroy_plan (inversePlan);
        fftwf_free (time);
        fftwf_free (spectrum);
        throw std::bad_alloc();
    }

    for (int i = 0; i < size; ++i)
        time[i] = 0.0f;
}

RealFft::~RealFft()
{
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
    fftwf_free (time);
    fftwf_free (spectrum);
}
}
