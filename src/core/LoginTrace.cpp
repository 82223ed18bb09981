/*
 * Collects timings of one running trace in a single shared state and appends them to a file as a
 * line of JSON. begin() clears the state and publishes a new generation number; milestones, spans,
 * stalls and deadlines compare their own number with it under the lock, so late arrivals from an
 * ended trace are dropped. A trace ends through finish(), called directly, posted by a deciding
 * milestone or posted by a deadline that the stall probe noticed. The probe is a timer, so it is
 * created and destroyed on the message thread.
 */
#include "core/LoginTrace.h"

#include "constants/BuildIdentity.h"
#include "constants/DeploymentConfiguration.h"
#include "platform/DataFolders.h"

#include <atomic>
#include <limits>
#include <map>
#include <memory>

namespace vardel_studio
{
namespace
{
    constexpr int stallProbeIntervalMs = 10;
    constexpr double stallThresholdMs = 50.0;
    // Counted from the first "visible" milestone if the presets are still awaited then;
    // traceTimeoutMs counts from t0.
    constexpr int readyTimeoutMs = 30000;
    constexpr int traceTimeoutMs = 180000;

    struct TraceState
    {
        // Guards the trace's data. The generation can also be read without it, and stallProbe is
        // touched on the message thread alone.
        juce::CriticalSection lock;
        // 0 while no trace runs. Read without the lock for a quick exit, then read again under it
        // before data is changed.
        std::atomic<int> generation { 0 };
        // Never reset, so a callback left over from trace 1 cannot match trace 2.
        int begunCount = 0;
        double t0 = 0.0;
        juce::String method;
        juce::String t0Text;
        double processAgeAtT0 = -1.0;
        juce::Array<juce::var> spans;
        juce::NamedValueSet milestones, attributes;
        juce::Array<juce::var> stalls;
        /** Deadlines of the running trace (high-resolution ms, 0: none), checked by the probe. */
        double timeoutDue = 0.0, readyDue = 0.0;
        double maxStallMs = 0.0, totalStallMs = 0.0;
        bool visibleSeen = false, pageReadySeen = false, presetsAfterPageReady = false;
        // Filled while no trace need be running, and emptied by the next begin().
        std::map<juce::String, double> earlyMarks;
        std::unique_ptr<StallProbe> stallProbe;
    };

    // Never destroyed: spans may end on threads that outlive static destruction.
    TraceState& state()
    {
        static auto* trace = new TraceState();
        return *trace;
    }

    // Nesting is counted per thread, so spans on different threads do not deepen each other.
    thread_local int spanDepth = 0;
    std::atomic<double (*)()> testClock { nullptr };

    double round2 (double value)
    {
        // Keeps two decimals: 12.3456 becomes 1234.56, is rounded to 1235 and gives 12.35.
        return std::round (value * 100.0) / 100.0;
    }

    bool onMessageThread()
    {
        // Asks without creating, so a call from a background thread cannot bring a message manager
        // into being; with none, the answer is false.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    juce::var makeBuildRecord()
    {
        const auto& build = vardel::constants::buildIdentity();
        auto* record = new juce::DynamicObject();
        record->setProperty ("version", build.versionNumber);
        record->setProperty ("git_rev", build.commitHash);
        record->setProperty ("git_branch", build.buildBranch);
        record->setProperty ("config", "Release");
        record->setProperty ("api_domain", vardel::constants::deploymentConfiguration().webServiceOrigin);
        // The pages are served by the loopback page bridge; there is no resource-provider root.
        record->setProperty ("frontend_root", juce::String());
        return record;
    }

    juce::var toObject (const juce::NamedValueSet& values)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& value : values)
            object->setProperty (value.name, value.value);
        return object;
    }

    /** Called under the lock. */
    juce::String makeRecordLine (TraceState& s, const juce::String& outcome, double total)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("schema", 1);
        record->setProperty ("t0", s.t0Text);
        record->setProperty ("method", s.method);
        record->setProperty ("outcome", outcome);
        record->setProperty ("total_ms", round2 (total));
        record->setProperty ("process_age_at_t0_ms", s.processAgeAtT0);
        record->setProperty ("build", makeBuildRecord());
        record->setProperty ("milestones", toObject (s.milestones));
        record->setProperty ("attributes", toObject (s.attributes));
        record->setProperty ("spans", s.spans);
        record->setProperty ("stalls", s.stalls);
        record->setProperty ("max_stall_ms", round2 (s.maxStallMs));
        record->setProperty ("total_stall_ms", round2 (s.totalStallMs));
        // The var takes ownership of the record. The true argument puts all of it on one line,
        // which the line-per-trace file format depends on.
        return juce::JSON::toString (juce::var (record), true, 15);
    }

    void appendLine (const juce::String& line)
    {
        const auto file = LoginTrace::traceFile();
        file.getParentDirectory().createDirectory();

        // Opening an existing file this way positions the stream at its end, so earlier lines are
        // kept.
        juce::FileOutputStream out (file, 16384);

        if (! out.openedOk())
            return;

        out << line << "\n";
        out.flush();
    }
}

//==============================================================================
StallProbe::StallProbe() : lastTick (LoginTrace::now()) {}

StallProbe::~StallProbe()
{
    stopTimer();
}

void StallProbe::timerCallback()
{
    const auto tick = LoginTrace::now();

    // With ticks at 100 and 175 the gap of 75 is above 50 and is reported as (100, 175). The
    // reported length includes the normal timer interval.
    if (tick - lastTick > stallThresholdMs && callback)
        callback (lastTick, tick);

    lastTick = tick;

    if (onTick)
        onTick (tick);
}

//==============================================================================
bool LoginTrace::isEnabled()
{
    // Read once per process; changing the variable later has no effect.
    static const bool enabled = juce::SystemStats::getEnvironmentVariable ("VS_LOGIN_TRACE", {}) == "1";
    return enabled;
}

void LoginTrace::setClockForTesting (double (*clock)())
{
    testClock = clock;
}

double LoginTrace::now()
{
    if (auto* clock = testClock.load())
        return clock();

    // The origin is arbitrary, so readings are useful only as differences from one another.
    return (double) juce::Time::getHighResolutionTicks() * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
}

int LoginTrace::currentGeneration()
{
    return state().generation.load();
}

juce::File LoginTrace::traceFile()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("VS_LOGIN_TRACE_FILE", {});

    // A relative path is taken from the working directory; an absolute one is used as it stands.
    if (given.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (given);

    // The per-user application-data folder: the one that holds the user data's company folder.
    return vardel::platform::companyUserFolder().getParentDirectory()
               .getChildFile ("Application Support/Vardel/VardelStudio/perf/login_trace.jsonl");
}

void LoginTrace::begin (const juce::String& method)
{
    if (! isEnabled())
        return;

    auto& s = state();

    // On the message thread this writes the running trace's line before its data is cleared below.
    if (s.generation.load() != 0)
        finish ("superseded");

    int generation = 0;

    {
        const juce::ScopedLock sl (s.lock);
        generation = ++s.begunCount;
        s.t0 = now();
        s.method = method;
        s.t0Text = juce::Time::getCurrentTime().toISO8601 (true);
        s.processAgeAtT0 = -1.0;
        s.spans.clear();
        s.milestones.clear();
        s.attributes.clear();
        s.stalls.clear();
        s.maxStallMs = s.totalStallMs = 0.0;
        s.visibleSeen = s.pageReadySeen = s.presetsAfterPageReady = false;

        const auto tag = juce::SystemStats::getEnvironmentVariable ("VS_LOGIN_TRACE_TAG", {});
        if (tag.isNotEmpty())
            s.attributes.set ("tag", tag);

        // A mark taken at 1000 with t0 at 1250 is stored as 250 ms before t0.
        for (const auto& [name, time] : s.earlyMarks)
            s.attributes.set (name + "_ms_before_t0", round2 (s.t0 - time));

        s.earlyMarks.clear();
        s.timeoutDue = s.t0 + traceTimeoutMs;
        s.readyDue = 0.0;
        // Set last, so a reader without the lock sees the new number only after the fields above
        // are ready.
        s.generation = generation;
    }

    // A juce::Timer belongs to the message thread. The posted start checks the generation again,
    // as the trace may have ended by then.
    if (onMessageThread())
        startStallProbe (generation);
    else
        juce::MessageManager::callAsync ([generation] { startStallProbe (generation); });
}

void LoginTrace::milestone (const juce::String& name)
{
    auto& s = state();
    const int generation = s.generation.load();

    if (generation == 0)
        return;

    juce::String decision;

    {
        const juce::ScopedLock sl (s.lock);

        if (s.generation.load() != generation)
            return;

        // The first time a name is reached counts; repeats leave it unchanged.
        if (! s.milestones.contains (name))
            s.milestones.set (name, round2 (now() - s.t0));

        // The outcome "ok" needs both "visible" and a preset request made after the page was
        // ready, in either order. Whichever comes second decides it.
        if (name == "visible" && ! s.visibleSeen)
        {
            s.visibleSeen = true;
            decision = s.presetsAfterPageReady ? "ok" : "wait";
        }
        else if (name == "browser.pageReady")
        {
            s.pageReadySeen = true;
        }
        else if (name == "browser.getPresets" && s.pageReadySeen)
        {
            s.presetsAfterPageReady = true;

            if (s.visibleSeen)
                decision = "ok";
        }
        else if (name == "login.shown" && s.method == "launch")
        {
            decision = "login_required";
        }

        // Visible at 4000 without presets gives a deadline of 34000.
        if (decision == "wait")
            s.readyDue = now() + readyTimeoutMs;
    }

    // "wait" only arms the deadline and is no outcome. Posting the end keeps the file writing out
    // of the caller's milestone call.
    if (decision.isNotEmpty() && decision != "wait")
        finishLater (generation, decision);
}

void LoginTrace::setAttribute (const juce::String& name, const juce::var& value)
{
    auto& s = state();

    if (s.generation.load() == 0)
        return;

    const juce::ScopedLock sl (s.lock);

    // Unlike a milestone, a repeated attribute takes the latest value.
    if (s.generation.load() != 0)
        s.attributes.set (name, value);
}

void LoginTrace::finish (const juce::String& outcome)
{
    auto& s = state();

    if (s.generation.load() == 0)
        return;

    if (! onMessageThread())
    {
        // Carries the generation seen now, so the posted call cannot end a trace begun in the
        // meantime.
        finishLater (s.generation.load(), outcome);
        return;
    }

    // The probe's callbacks run on this same thread and post their finish, so none of them is
    // running while it is deleted.
    s.stallProbe.reset();
    juce::String line;

    {
        const juce::ScopedLock sl (s.lock);

        if (s.generation.load() == 0)
            return;

        line = makeRecordLine (s, outcome, now() - s.t0);
        // Spans still open will find another generation when they end and drop their records.
        s.generation = 0;
        s.spans.clear();
        s.stalls.clear();
    }

    // Written after the lock is released, so disk access does not hold up threads that record
    // spans.
    appendLine (line);
}

void LoginTrace::markBeforeBegin (const juce::String& name)
{
    if (! isEnabled())
        return;

    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    // A repeated name keeps its latest time.
    s.earlyMarks[name] = now();
}

void LoginTrace::recordElapsed (const juce::String& method, double startedAt)
{
    if (! isEnabled())
        return;

    const auto elapsed = now() - startedAt;
    // A local state reuses the record format without touching the running trace or its lock.
    TraceState record;
    record.t0 = startedAt;
    record.method = method;
    // The wall-clock start is worked backwards: 1500 ms elapsed at 12:00:10.0 gives 12:00:08.5.
    record.t0Text = (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds ((juce::int64) elapsed)).toISO8601 (true);
    appendLine (makeRecordLine (record, "ok", elapsed));
}

void LoginTrace::finishLater (int generation, const juce::String& outcome)
{
    juce::MessageManager::callAsync ([generation, outcome]
    {
        // If two ends were posted for one trace, the first sets the generation to 0 and the second
        // does nothing.
        if (state().generation.load() == generation)
            finish (outcome);
    });
}

void LoginTrace::startStallProbe (int generation)
{
    auto& s = state();

    if (s.generation.load() != generation)
        return;

    auto probe = std::make_unique<StallProbe>();
    // Both callbacks carry the generation, so a probe can act only on the trace it was started
    // for.
    probe->callback = [generation] (double start, double end) { recordStall (generation, start, end); };
    probe->onTick = [generation] (double tick) { checkDeadlines (generation, tick); };
    probe->startTimer (stallProbeIntervalMs);
    s.stallProbe = std::move (probe);
}

void LoginTrace::checkDeadlines (int generation, double tick)
{
    auto& s = state();
    juce::String outcome;

    {
        const juce::ScopedLock sl (s.lock);

        if (s.generation.load() != generation)
            return;

        // 0 means not armed. When both deadlines have passed, "ready_timeout" wins.
        if (s.readyDue > 0.0 && tick >= s.readyDue)
            outcome = "ready_timeout";
        else if (tick >= s.timeoutDue)
            outcome = "timeout";
        else
            return;

        // Puts both deadlines out of reach, so ticks before the posted finish do not post it
        // again.
        s.readyDue = s.timeoutDue = std::numeric_limits<double>::max();
    }

    // Posted: finishing deletes the probe that is calling.
    finishLater (generation, outcome);
}

void LoginTrace::recordStall (int generation, double start, double end)
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);

    if (s.generation.load() != generation)
        return;

    // Stored relative to t0: with t0 at 1000, a stall from 1100 to 1180 becomes [100, 180] and
    // adds 80 to the total.
    s.stalls.add (juce::Array<juce::var> { round2 (start - s.t0), round2 (end - s.t0) });
    s.maxStallMs = juce::jmax (s.maxStallMs, end - start);
    s.totalStallMs += end - start;
}

//==============================================================================
TraceSpan::TraceSpan (const juce::String& spanName)
    : generation (state().generation.load())
{
    if (generation == 0)
        return;

    name = spanName;
    start = LoginTrace::now();
    // The outermost span on a thread gets depth 0, one inside it 1.
    depth = spanDepth++;
}

TraceSpan::~TraceSpan()
{
    if (generation == 0)
        return;

    // Undone before the generation check below, so the depth stays right when the trace has ended
    // meanwhile. The counter is per thread, so a span must end on the thread that began it.
    --spanDepth;
    // Read before taking the lock, so waiting for it is not counted in the span.
    const auto end = LoginTrace::now();
    const bool onMessage = onMessageThread();
    auto& s = state();
    const juce::ScopedLock sl (s.lock);

    if (s.generation.load() != generation)
        return;

    auto* record = new juce::DynamicObject();
    record->setProperty ("n", name);
    record->setProperty ("s", round2 (start - s.t0));
    record->setProperty ("e", round2 (end - s.t0));
    record->setProperty ("ms", round2 (end - start));
    record->setProperty ("th", onMessage ? "msg" : "bg");
    record->setProperty ("d", depth);

    if (! attributes.isEmpty())
    {
        auto* values = new juce::DynamicObject();
        for (const auto& attribute : attributes)
            values->setProperty (attribute.name, attribute.value);
        record->setProperty ("a", juce::var (values));
    }

    // Added at the end of a span, so inner spans stand before the one around them.
    s.spans.add (juce::var (record));
}

void TraceSpan::addElapsed (const juce::String& attributeName)
{
    if (generation != 0)
        attributes.set (attributeName + "_ms", round2 (LoginTrace::now() - start));
}

void TraceSpan::addBytes (const juce::String& text)
{
    if (generation != 0)
        attributes.set ("bytes", (int) text.getNumBytesAsUTF8());
}
}
