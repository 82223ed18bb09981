/*
 * Gives benchmark programs JUCE in one of two arrangements. Either the calling thread initialises
 * JUCE and runs the registered benchmarks itself, or the message loop gets its own thread and the
 * calling thread stays free to block. In the second case functions can be handed to the loop and
 * their results waited for.
 */
#pragma once

// The benchmark programs' main: run in a test data root with JUCE initialised.

#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

namespace vardel::bench
{
    inline int runBenchmarks (int argc, char** argv)
    {
        test::TestEnvironment environment;
        juce::ScopedJuceInitialiser_GUI juce;

        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    /** The JUCE message loop, run on its own thread. */
    class MessageLoopThread
    {
    public:
        MessageLoopThread()
        {
            std::promise<void> started;
            thread = std::thread ([&]
            {
                juce::ScopedJuceInitialiser_GUI juce;
                started.set_value();
                juce::MessageManager::getInstance()->runDispatchLoop();
            });
            // Returns once JUCE is initialised on the new thread, so callers can post messages
            // straight away.
            started.get_future().wait();
        }

        ~MessageLoopThread()
        {
            // The stop is posted so that it runs on the loop's own thread; join then waits for
            // JUCE's shutdown there.
            juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            thread.join();
        }

        template <typename Function>
        auto run (Function&& function) -> decltype (function())
        {
            std::packaged_task<decltype (function())()> task (std::forward<Function> (function));
            auto result = task.get_future();
            // Capturing the local task by reference works because get below blocks until it has
            // run. Calling run from the message thread would therefore wait forever.
            juce::MessageManager::callAsync ([&task] { task(); });
            return result.get();
        }

    private:
        std::thread thread;
    };
}
