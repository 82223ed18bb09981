#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vardel_studio
{
    /** Ticks of the message thread, 10 ms apart: a gap of more than 50 ms is a stall. */
    class StallProbe : public juce::Timer
    {
    public:
        StallProbe();
        ~StallProbe() override;

        void timerCallback() override;

        /** (previous tick, this tick), in high-resolution ms. */
        std::function<void (double, double)> callback;
        /** Every tick, with its time: the trace's deadlines are checked here. */
        std::function<void (double)> onTick;
        double lastTick;
    };

    /** The launch and sign-in trace: from a starting point until the preset browser is filled
        (or sign-in is asked for), its milestones, attributes, spans from any thread and stalls
        of the message thread, appended as one JSON line to the trace file when it finishes.
        Off unless VS_LOGIN_TRACE is "1"; then every call returns at once. Nothing throws. */
    class LoginTrace
    {
    public:
        static bool isEnabled();

        static void begin (const juce::String& method);
        static void milestone (const juce::String& name);
        static void setAttribute (const juce::String& name, const juce::var& value);
        static void finish (const juce::String& outcome);
        /** Remembers now under the name; the next begin records how long before it that was. */
        static void markBeforeBegin (const juce::String& name);
        /** A line of its own, beside any running trace: the method, and the time from startedAt
            (a now() reading) until now as its total. */
        static void recordElapsed (const juce::String& method, double startedAt);

        static juce::File traceFile();

        /** High-resolution ms. */
        static double now();
        /** Replaces the clock (nullptr: the high-resolution counter again); for tests. */
        static void setClockForTesting (double (*clock)());
        /** The running trace's generation, 0 when none runs. */
        static int currentGeneration();

    private:
        friend class TraceSpan;

        static void finishLater (int generation, const juce::String& outcome);
        static void startStallProbe (int generation);
        static void recordStall (int generation, double start, double end);
        static void checkDeadlines (int generation, double tick);
    };

    /** A timed span of the running trace, on any thread; recorded when it ends, if the same
        trace still runs. Inactive (a single atomic read) when no trace runs. */
    class TraceSpan
    {
    public:
        explicit TraceSpan (const juce::String& name);
        ~TraceSpan();

        /** Attribute name + "_ms": ms since the span began. */
        void addElapsed (const juce::String& name);
        /** Attribute "bytes": the text's UTF-8 size. */
        void addBytes (const juce::String& text);

        bool isActive() const noexcept { return generation != 0; }

        juce::NamedValueSet attributes;

    private:
        juce::String name;
        int generation = 0;
        double start = 0.0;
        int depth = 0;

        JUCE_DECLARE_NON_COPYABLE (TraceSpan)
    };
}
