/*
 * Chooses between the baseline and x86-64-v3 builds of the encoder's arithmetic by asking the
 * processor and the system what they run. Each set pairs a packing function with the forward
 * function that reads its packed matrices, so both must come from the same set.
 */
#include "ml/bert/EncoderKernels.h"

#include <cpuid.h>

namespace vardel::ml::bert
{
namespace baseline
{
    void packWeight (const float*, int64_t, int64_t, float*);
    void forward (const EncoderWeights&, const int32_t*, int32_t, float*, float*);
}

namespace v3
{
    void packWeight (const float*, int64_t, int64_t, float*);
    void forward (const EncoderWeights&, const int32_t*, int32_t, float*, float*);
}

const KernelSet& baselineKernels()
{
    static const KernelSet set { "x86-64", &baseline::packWeight, &baseline::forward };
    return set;
}

const KernelSet& x86_64_v3Kernels()
{
    static const KernelSet set { "x86-64-v3", &v3::packWeight, &v3::forward };
    return set;
}

bool processorRunsX86_64_v3()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 7 is read further down without a check of its own, so its presence is established here.
    if (__get_cpuid_max (0, nullptr) < 7 || ! __get_cpuid (1, &a, &b, &c, &d))
        return false;

    const bool fma = c & bit_FMA, movbe = c & bit_MOVBE, osxsave = c & bit_OSXSAVE, avx = c & bit_AVX, f16c = c & bit_F16C;
    if (! (fma && movbe && osxsave && avx && f16c))
        return false;

    // The system must save the AVX registers across context switches (XCR0 bits 1 and 2).
    unsigned xcr0Low = 0, xcr0High = 0;
    // xgetbv is an illegal instruction unless OSXSAVE is set, so the test above must come first.
    __asm__ ("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6) != 0x6)
        return false;

    __cpuid_count (7, 0, a, b, c, d);
    const bool avx2 = b & bit_AVX2, bmi1 = b & bit_BMI, bmi2 = b & bit_BMI2;
    if (! (avx2 && bmi1 && bmi2))
        return false;

    if (__get_cpuid_max (0x80000000, nullptr) < 0x80000001 || ! __get_cpuid (0x80000001, &a, &b, &c, &d))
        return false;
    return (c & bit_ABM) != 0; // LZCNT
}

const KernelSet& selectedKernels()
{
    // Detected once; initialisation of the static is thread-safe, and later calls return the same
    // set.
    static const KernelSet& set = processorRunsX86_64_v3() ? x86_64_v3Kernels() : baselineKernels();
    return set;
}
}
