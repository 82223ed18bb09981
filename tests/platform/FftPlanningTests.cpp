#include "platform/FftPlanning.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// As in use: a reverb's impulse response being split into plans of many sizes on one thread
// while analysis threads make JUCE's transforms. Every plan is new to the planner.
TEST (FftPlanningConcurrency, PlansMadeAndDestroyedOnManyThreadsAtOnceAllTransformRight)
{
    // Without this, the planner's heap is corrupted within a run (ASan stops it).
    vardel::platform::makeFftPlanningThreadSafe();

    std::atomic<int> wrong { 0 }, made { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (int m = 1; m <= 120; ++m)
            {
                const int size = 2 * (m * 4 + t) + 2;
                auto* time = fftwf_alloc_real ((size_t) size);
                auto* spectrum = fftwf_alloc_complex ((size_t) (size / 2 + 1));
                auto* plan = fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_ESTIMATE);

                for (int i = 0; i < size; ++i)
                    time[i] = i == 0 ? 1.0f : 0.0f;

                fftwf_execute (plan);

                // An impulse has a flat spectrum.
                if (std::abs (spectrum[size / 4][0] - 1.0f) > 1.0e-4f || std::abs (spectrum[size / 4][1]) > 1.0e-4f)
                    ++wrong;

                fftwf_destroy_plan (plan);
                fftwf_free (time);
                fftwf_free (spectrum);
                ++made;
            }
        });

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < 60; ++round)
            {
                const int order = 4 + (t * 5 + round) % 11, size = 1 << order;
                juce::dsp::FFT fft (order);

                // A cosine at bin 3 gives half its length at bins 3 and size - 3.
                std::vector<float> data ((size_t) (2 * size), 0.0f);
                for (int i = 0; i < size; ++i)
                    data[(size_t) i] = std::cos (juce::MathConstants<float>::twoPi * 3.0f * (float) i / (float) size);

                fft.performFrequencyOnlyForwardTransform (data.data());

                if (std::abs (data[3] - 0.5f * (float) size) > 1.0e-3f * (float) size || std::abs (data[5]) > 1.0e-3f * (float) size)
                    ++wrong;

                ++made;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (made.load(), 4 * 120 + 4 * 60);
    EXPECT_EQ (wrong.load(), 0);
}
