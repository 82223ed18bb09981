// A process of its own for the tests of the launch trace, which reads VS_LOGIN_TRACE once per
// process. It writes the trace file named by VS_LOGIN_TRACE_FILE and does one scenario per call:
//
//   ok           launch, then the milestones that make the outcome "ok"
//   early        an early mark 1500.126 ms before the begin of an "oauth" trace
//   spans        nested spans on the message thread and one on a worker
//   superseded   a span that ends after a second trace began
//   stall        the message thread blocked for 80 ms
//   sign-in      a magic-link and a browser sign-in inside a trace
//   elapsed      a line of its own for 30 ms, written while a launch trace runs
// Each prints "enabled" or "disabled".

#include "core/LoginTrace.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using vardel_studio::LoginTrace;
using vardel_studio::TraceSpan;

namespace
{
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Until the running trace has finished (its outcome is posted). */
void pumpUntilFinished()
{
    for (int i = 0; i < 200 && LoginTrace::currentGeneration() != 0; ++i)
        pumpFor (10);
}

int run (const juce::String& scenario)
{
    std::puts (LoginTrace::isEnabled() ? "enabled" : "disabled");

    // Read once: a later change of the variable changes nothing.
    ::setenv ("VS_LOGIN_TRACE", "0", 1);

    if (scenario == "ok")
    {
        LoginTrace::begin ("launch");
        LoginTrace::milestone ("browser.getPresets");
        LoginTrace::milestone ("visible");
        LoginTrace::milestone ("browser.pageReady");
        pumpFor (50);
        LoginTrace::milestone ("browser.getPresets");
        pumpUntilFinished();
        return 0;
    }

    if (scenario == "early")
    {
        LoginTrace::setClockForTesting (&fakeClock);
        fakeNow = 1000.0;
        LoginTrace::markBeforeBegin ("oauth.browser");
        fakeNow = 2500.126;
        LoginTrace::begin ("oauth");
        LoginTrace::finish ("ok");
        LoginTrace::setClockForTesting (nullptr);
        return 0;
    }

    if (scenario == "spans")
    {
        LoginTrace::begin ("launch");

        {
            TraceSpan outer ("test.outer");
            TraceSpan inner ("test.inner");
            inner.addBytes (juce::String::fromUTF8 ("h\xc3\xa9llo"));
        }

        std::thread worker ([] { TraceSpan span ("test.worker"); });
        worker.join();
        LoginTrace::finish ("ok");
        return 0;
    }

    if (scenario == "elapsed")
    {
        LoginTrace::begin ("launch");
        const auto started = LoginTrace::now();
        juce::Thread::sleep (30);
        LoginTrace::recordElapsed ("editor_open", started);
        LoginTrace::milestone ("after");
        LoginTrace::finish ("ok");
        return 0;
    }

    if (scenario == "superseded")
    {
        LoginTrace::begin ("launch");
        auto span = std::make_unique<TraceSpan> ("test.stale");
        LoginTrace::begin ("magic_link");
        span.reset();
        LoginTrace::finish ("ok");
        return 0;
    }

    if (scenario == "stall")
    {
        LoginTrace::begin ("launch");
        const auto t0 = LoginTrace::now();
        pumpFor (200);

        // Where the block lies, so that stalls of a busy machine are told apart from it.
        double blockStart = 0.0, blockEnd = 0.0;
        juce::MessageManager::callAsync ([&]
        {
            blockStart = LoginTrace::now() - t0;
            juce::Thread::sleep (80);
            blockEnd = LoginTrace::now() - t0;
        });

        pumpFor (300);
        LoginTrace::setAttribute ("block", juce::Array<juce::var> { blockStart, blockEnd });
        LoginTrace::finish ("ok");
        return 0;
    }

    if (scenario == "sign-in")
    {
        juce::AudioProcessorGraph owner;
        WebManager web (owner);
        LoginTrace::begin ("magic_link");
        web.completeMagicLinkSignIn ("tok-SECRET-1");
        web.completeOAuthSignIn ("code-SECRET-2", "state-SECRET-3");
        pumpFor (200);
        LoginTrace::finish ("login_exception");
        return 0;
    }

    std::fputs ("unknown scenario\n", stderr);
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    return run (argv[1]);
}
