/*
 * Exercises the manager's threading promises and its per-user state. The concurrency tests run
 * jobs on background threads and pump messages on the test's own thread, so a completion is
 * delivered exactly when a test lets it through. The others check the periodic interval, the cache
 * folder of each email, the shared services and lists, and the key delivery, the last against a
 * fake service.
 */
#include "content/SFXService.h"
#include "core/DataFolders.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "web/AccountRequests.h"
#include "web/WebManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using vardel::test::pumpMessagesUntil;

namespace
{
    // Pumps for the full time, so that an unwanted second or late callback has the chance to show
    // up.
    void pumpFor (int ms) { pumpMessagesUntil ([] { return false; }, ms); }

    // The manager is declared last because it is built with owner and has to be destroyed before
    // it.
    struct Fixture
    {
        vardel::test::ScopedStudioRoot root;
        juce::AudioProcessorGraph owner;
        std::unique_ptr<WebManager> web = std::make_unique<WebManager> (owner);
    };
}

TEST (WebManager, ConcurrencyRunAsyncRefusesJobsOnceDestructionBegan)
{
    Fixture f;
    std::atomic<bool> refused { false }, lateJobRan { false }, earlyJobRan { false }, blockerStarted { false };
    // unique_ptr::reset clears its pointer before it deletes the object, so the job that runs
    // during destruction needs this raw pointer.
    auto* web = f.web.get();

    ASSERT_TRUE (web->runAsync ([&] { earlyJobRan = true; }));
    ASSERT_TRUE (web->runAsync ([&, web]
    {
        blockerStarted = true;

        // Runs on while the destructor waits for it.
        while (! web->isShuttingDown())
            juce::Thread::sleep (1);

        // The flag is set from the return value: false means the job was not taken, and lateJobRan
        // shows that it was not run either.
        refused = ! web->runAsync ([&] { lateJobRan = true; });
    }));

    // Jobs still queued when destruction begins are dropped: let both start first.
    while (! (earlyJobRan.load() && blockerStarted.load()))
        juce::Thread::sleep (1);

    // Returns after the blocker has ended, so the flags it sets can be read straight afterwards.
    f.web.reset();
    EXPECT_TRUE (refused.load());
    EXPECT_FALSE (lateJobRan.load());
}

TEST (WebManager, ConcurrencyRunInParallelCompletesOnceOnTheMessageThreadAfterTheSlowestTask)
{
    Fixture f;
    // Counters changed by the tasks are atomic; the plain variables below are written by the
    // completion, which is expected on the pumping thread.
    std::atomic<int> ended { 0 };
    std::atomic<bool> slowestEnded { false };
    int completions = 0;
    bool onMessageThread = false, afterSlowest = false;

    // The tasks end at different times, and the last one throws after counting itself. An
    // exception must neither hold back the completion nor replace it.
    std::vector<std::function<void()>> tasks {
        [&] { juce::Thread::sleep (50); ++ended; },
        [&] { juce::Thread::sleep (300); slowestEnded = true; ++ended; },
        [&] { ++ended; throw vsweb::BadWebRequestException ("0"); },
    };

    f.web->runInParallel (std::move (tasks), [&]
    {
        ++completions;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        afterSlowest = slowestEnded.load();
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return completions > 0; }, 5000));
    // A duplicate completion would arrive in this time and raise the count to 2.
    pumpFor (200);
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (ended.load(), 3);
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (afterSlowest);

    bool emptyCompleted = false;
    f.web->runInParallel ({}, [&] { emptyCompleted = true; });
    pumpFor (200);
    EXPECT_FALSE (emptyCompleted) << "no tasks, no completion";
}

TEST (WebManager, ConcurrencyALateCompletionTouchesNothing)
{
    Fixture f;
    auto* web = f.web.get();
    std::atomic<bool> taskEnded { false };
    bool completed = false, posted = false;

    // The callback would use the raw pointer after the object is gone, so it must be dropped and
    // not merely run late.
    web->runInParallel ({ [&] { taskEnded = true; } }, [&, web] { completed = web->getUser() != nullptr; });
    // Sleeping instead of pumping keeps the completion undelivered in the message queue.
    while (! taskEnded.load())
        juce::Thread::sleep (1);

    web->postToMessageThread ([&, web] { posted = web->isShuttingDown(); });
    f.web.reset();

    // The completion was posted before the object went; delivered now, it finds it gone.
    pumpFor (200);
    EXPECT_FALSE (completed);
    EXPECT_FALSE (posted);
}

TEST (WebManager, ThePeriodicIntervalLiesWithinFiveMinutesOfFifteenInWholeSeconds)
{
    std::set<int> intervals;
    for (int draw = 0; draw < 600; ++draw)
    {
        const int interval = WebManager::intervalForDraw (draw);
        // Draw 0 gives 600000 ms, draw 300 gives 900000 ms and draw 599 gives 1199000 ms, so the
        // upper end stays one second short of twenty minutes.
        EXPECT_EQ (interval, 900000 + 1000 * (draw - 300)) << draw;
        EXPECT_GE (interval, 600000);
        EXPECT_LE (interval, 1199000);
        EXPECT_EQ (interval % 1000, 0);
        intervals.insert (interval);
    }
    EXPECT_EQ (intervals.size(), 600u);

    Fixture f;
    std::set<int> drawn;
    for (int i = 0; i < 8; ++i)
    {
        WebManager another (f.owner);
        EXPECT_EQ (intervals.count (another.getPeriodicIntervalMs()), 1u);
        drawn.insert (another.getPeriodicIntervalMs());
    }
    // More than one value is enough, since two instances may draw the same interval by chance.
    EXPECT_GT (drawn.size(), 1u) << "instances built together draw their own intervals";
}

TEST (WebManager, EveryEmailGetsItsOwnFolderInsideUserCaches)
{
    Fixture f;
    const auto caches = getProductDataFolder().getChildFile ("UserCaches");
    std::set<juce::String> folders;

    // The names try to climb out of the cache folder or to collide. "x%2Fy" and "x/y" belong
    // together: if the percent sign were left as it is, escaping the slash to %2F would give both
    // the same folder.
    for (const auto* email : { "ann@example.com", "bob@example.com", "../../../etc", "..", ".", "a/b@c.d", "a\\b@c.d",
                               "x%2Fy", "x/y", "caf\xc3\xa9@example.com", "~root", "a b@c", "  " })
    {
        // The var takes over this reference-counted object, so nothing deletes it here.
        auto* object = new juce::DynamicObject();
        object->setProperty ("email", juce::String::fromUTF8 (email));
        f.web->getUser()->setUserData (juce::var (object));

        const auto folder = f.web->getUserCacheFolder();
        EXPECT_EQ (folder.getFileName(), "0") << email;
        // The layout is UserCaches/<escaped email>/0. Two steps up must land on UserCaches itself,
        // which fails if a name adds or removes a path level.
        EXPECT_EQ (folder.getParentDirectory().getParentDirectory(), caches) << email << " -> " << folder.getFullPathName();
        EXPECT_TRUE (folders.insert (folder.getFullPathName()).second) << email << " shares a folder";
    }

    EXPECT_EQ (WebManager::escapeFolderName ("a.b@c+d_e-f"), "a%2Eb@c+d_e-f");
    f.web->getUser()->logOut();
    // Without a user the email level is left out.
    EXPECT_EQ (f.web->getUserCacheFolder(), caches.getChildFile ("0"));
}

TEST (WebManager, ServicesAreMadeOnceAndSharedListsAreCopies)
{
    Fixture f;
    int made = 0;
    // The factory is replaced before the first request for the service, because the result is kept
    // and later calls do not reach the factory.
    f.web->makeSFXService = [&made] (WebManager& web) { ++made; return std::make_shared<SFXService> (web, SFXService::Bindings {}); };
    EXPECT_EQ (f.web->getSFXService(), f.web->getSFXService());
    EXPECT_NE (f.web->getSFXService(), nullptr);
    EXPECT_EQ (made, 1);

    juce::var given (juce::Array<juce::var> { 1, 2 });
    // Copying a juce::var that holds an array shares the array, so the manager has to clone the
    // list both when it takes it and when it hands it out.
    f.web->setPackageList (given);
    given.append (4);
    auto copy = f.web->getPackageList();
    copy.append (3);
    EXPECT_EQ (f.web->getPackageList().size(), 2) << "neither the given list nor a copy is shared";

    f.web->setRepoCacheExpiry (juce::Time (1234));
    EXPECT_EQ (f.web->getRepoCacheExpiry().toMilliseconds(), 1234);
    EXPECT_EQ (f.web->repoCacheExpiryKey.toString(), "repo_cache_expiry");
    EXPECT_TRUE (f.web->getPresets().isVoid());
    EXPECT_TRUE (f.web->getPopups().isVoid());
}

TEST (WebManager, TheLanguageModelKeyComesFromTheKeyDelivery)
{
    using vardel::test::FakeWebService;
    FakeWebService service;
    const vardel::test::ScopedFakeServiceAddresses addresses (service);
    // Declared after the addresses, so the manager is created and destroyed while they point at
    // the fake service.
    Fixture f;
    auto* user = f.web->getUser();

    user->setAccessToken ("acc-9");
    service.route ("GET", "/api/v1/key-delivery/", FakeWebService::Reply::json (200, R"({"claude-api-key":"enc-key"})"));
    f.web->fetchLanguageModelKey();
    EXPECT_EQ (user->getLanguageModelKey(), "enc-key");
    EXPECT_TRUE (service.received().at (0).hasLine ("authorization: Bearer acc-9"));

    service.route ("GET", "/api/v1/key-delivery/", FakeWebService::Reply::json (401, R"({"detail":"expired"})"));
    f.web->fetchLanguageModelKey();
    // The refused delivery also clears the key stored by the first call, so no stale key stays in
    // use.
    EXPECT_TRUE (user->getLanguageModelKey().isEmpty());
    user->logOut();
}
