// Long analyses on a thread that is asked to exit stop early; the caller drops what they return.

#include "analysis/pitch/HarmonicPitchEstimator.h"
#include "analysis/pitch/PitchTracker.h"
#include "analysis/spectral/ErbAnalyser.h"
#include "analysis/spectral/StftAnalyser.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** Runs work on its own thread, once the thread has been asked to exit (or at once). */
class AnalysisThread : public juce::Thread
{
public:
    AnalysisThread (std::function<void()> workToRun, bool waitForExitRequest)
        : juce::Thread ("Spectral test"), work (std::move (workToRun)), waitFirst (waitForExitRequest)
    {
    }

    // A negative time-out waits without limit. The wait belongs here and not in the base class,
    // because work must still exist while run is active.
    ~AnalysisThread() override { stopThread (-1); }

    void run() override
    {
        // Holding the work back until the request is in makes the outcome independent of thread
        // timing: the analysers run with the request already set.
        while (waitFirst && ! threadShouldExit())
            wait (1);
        work();
    }

private:
    std::function<void()> work;
    bool waitFirst;
};
}

TEST (SpectralConcurrencyTests, AnalysersStopAtAnExitRequest)
{
    const auto tone = vardel::test::partials (220.0, 20, 0.0, 48000.0, 48000);

    // Start values that an early stop does not produce, so the checks fail if the work never ran.
    size_t stftFrames = 1, erbFrames = 1;
    float matrixLargest = -1.0f, estimateLargest = -1.0f;
    Eigen::VectorXf trackedPitch;

    AnalysisThread thread ([&]
    {
        juce::AudioBuffer<float> buffer (1, (int) tone.size());
        buffer.copyFrom (0, 0, tone.data(), (int) tone.size());
        vardel::StftAnalyser stft (2048, 2048, 221, 0, 0, 48000);
        stftFrames = stft.process (buffer).size();
        matrixLargest = stft.processMatrix (Eigen::Map<const Eigen::VectorXf> (tone.data(), (Eigen::Index) tone.size())).maxCoeff();

        vardel::ErbAnalyser erb;
        erb.prepare (48000.0f);
        erbFrames = erb.process (tone).size();

        vardel::PitchTracker tracker (48000.0f, 1103.0f / 48000.0f, 0.0208f, 0.1f, 0.2f, -3.4028235e38f);
        trackedPitch = tracker.track (tone).first;

        vardel::HarmonicPitchEstimator estimator;
        estimateLargest = estimator.estimate (tone).cwiseAbs().maxCoeff();
    }, true);

    thread.startThread();
    // The request comes after the start, because startThread clears an earlier one.
    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (60000));

    EXPECT_EQ (stftFrames, 0u);
    EXPECT_EQ (matrixLargest, 0.0f);
    EXPECT_EQ (erbFrames, 0u);
    // The size is checked first because all() is true for an empty array.
    ASSERT_GT (trackedPitch.size(), 0);
    EXPECT_TRUE (trackedPitch.array().isNaN().all());
    EXPECT_EQ (estimateLargest, 0.0f);
}

TEST (SpectralConcurrencyTests, LongEstimateEndsSoonAfterAnExitRequest)
{
    const auto tone = vardel::test::partials (220.0, 20, 0.0, 48000.0, 48000 * 40);
    std::atomic<bool> done { false };

    AnalysisThread thread ([&]
    {
        vardel::HarmonicPitchEstimator estimator;
        estimator.estimate (tone);
        done = true;
    }, false);

    thread.startThread();
    // The estimate has to be still running when the request comes, or the time measured below
    // would say nothing about stopping.
    juce::Thread::sleep (300);
    EXPECT_FALSE (done.load());

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    thread.signalThreadShouldExit();
    // The wait allows far more than the 5000 ms checked below, so a slow stop shows up as a
    // measured time.
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
    EXPECT_TRUE (done.load());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 5000.0);
}
