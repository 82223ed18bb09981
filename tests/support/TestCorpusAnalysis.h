#pragma once

#include "analysis/VardelAudioBufferDSP.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace vardel::test
{
    /** A stand-in for the corpus analysis: five stages over random grain-map points, with
        ways for a test to hold a run at a stage, make it throw, or make it run until it is
        asked to exit. */
    class TestCorpusAnalysis : public VardelAudioBufferDSP::CorpusAnalysis
    {
    public:
        struct Control
        {
            std::atomic<int> runs { 0 };
            std::atomic<int> completed { 0 };
            /** 1..5: wait for release after that stage begins; 0: do not wait. */
            std::atomic<int> holdAtStage { 0 };
            /** Throws std::length_error at this stage (0: never). */
            std::atomic<int> throwAtStage { 0 };
            /** Runs until asked to exit, looking at the request in a loop. */
            std::atomic<bool> runUntilExit { false };
            std::atomic<int> numPoints { 64 };
            /** Start and end times of the first runs, in milliseconds. */
            std::array<std::atomic<double>, 16> startMs {};
            std::array<std::atomic<double>, 16> endMs {};
            juce::WaitableEvent held;
            juce::WaitableEvent release;
        };

        explicit TestCorpusAnalysis (std::shared_ptr<Control> control);

        void analyse (VardelAudioBufferDSP& engine) override;

        /** Installs a fresh analysis into the engine and returns its control. */
        static std::shared_ptr<Control> install (VardelAudioBufferDSP& engine);

    private:
        std::shared_ptr<Control> control;
    };

    /** Runs the message loop until the condition holds or the time is up. */
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);
}
