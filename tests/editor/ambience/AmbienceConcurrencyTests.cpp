#include "editor/ambience/EditorAmbienceFixture.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
    const std::string plan = R"({"labels": ["rain", "wind", "traffic", "birds"],
        "assets": ["rain general, rain", "wind general, wind", "ambience urban, traffic", "ambience birdsong, birds"]})";

    struct AmbienceConcurrency : EditorAmbienceFixture {};
}

// Two editors (two plug-in instances) share one generator: their jobs, each on its own
// processor's pool, set the key and generate one at a time.
TEST_F (AmbienceConcurrency, TwoEditorsJobsAreSerialised)
{
    std::atomic<int> active { 0 }, most { 0 };
    rig.service.route ("POST", "/v1/messages", [&] (const FakeWebService::Received&)
    {
        most = std::max (most.load(), ++active);
        juce::Thread::sleep (150);
        --active;
        return FakeWebService::Reply::json (200, serviceEnvelope (plan));
    });

    juce::ThreadPool otherPool { 1 };
    auto other = std::make_unique<EditorAmbience> (rig.generator, otherPool);
    PresetBrowserFunctions otherFunctions;
    int otherLoads = 0;
    other->getLanguageModelKey = [] { return std::optional<juce::String> (delivered_key::encrypted); };
    other->hasFactoryContent = [] { return true; };
    other->loadState = [&] (const juce::ValueTree&, const juce::String&) { ++otherLoads; };
    other->bind (otherFunctions);

    call ("generateAmbience", { "first editor" });
    otherFunctions.call ("generateAmbience", { "second editor" }, NativeCompletion ([] (const juce::var&) {}));
    ASSERT_TRUE (runUntil ([&] { return loaded.size() == 1 && otherLoads == 1; }));

    EXPECT_EQ (most.load(), 1);
    EXPECT_EQ (rig.requestCount(), 2u);
    other.reset();
    otherPool.removeAllJobs (false, 10000);
}

// The editor closed while its job runs: the result is dropped, the job's own reference keeps the
// generator alive until it ends.
TEST_F (AmbienceConcurrency, TheEditorClosedWithAJobRunning)
{
    auto slow = FakeWebService::Reply::json (200, serviceEnvelope (plan));
    slow.delayMs = 500;
    rig.service.route ("POST", "/v1/messages", slow);

    call ("generateAmbience", { "rain at night" });
    ASSERT_TRUE (runUntil ([this] { return rig.requestCount() == 1; }));
    ambience.reset();
    std::weak_ptr<ml::TextToAssets> generator = rig.generator;
    rig.generator.reset();
    EXPECT_FALSE (generator.expired());

    ASSERT_TRUE (runUntil ([this] { return pool.getNumJobs() == 0; }));
    runMessages (100);
    EXPECT_TRUE (loaded.empty());
    EXPECT_TRUE (events.empty());
    EXPECT_TRUE (generator.expired());
}
