#pragma once

namespace vardel::platform
{
    /** FFTW, which does the product's FFTs on Linux (JUCE's among them), plans only one
        transform at a time safely: two threads making or destroying plans at once can corrupt
        its planner and spin in it for ever. This puts every planning call of the process behind
        one lock. Idempotent; call it before the first FFT is made. */
    void makeFftPlanningThreadSafe() noexcept;
}
