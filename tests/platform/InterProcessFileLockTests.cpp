/*
 * Checks that a lock on a file keeps out other processes, other threads and other lock objects,
 * and that the thread holding it may enter again. Each test uses a fresh folder, and the results
 * of enter with short and long waits show who holds the lock.
 */
#include "platform/InterProcessFileLock.h"
#include "support/ChildLockHolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

using vardel::platform::InterProcessFileLock;

TEST (InterProcessFileLock, AnotherProcessHoldingTheFileKeepsUsOutUntilItLetsGo)
{
    const auto lockFile = vardel::test::makeTemporaryFolder ("lock-").getChildFile ("data.json.lock");
    // The tries with 0 and 50 fall within the holder's 400, while the one with 5000 outlasts it.
    const vardel::test::ChildLockHolder holder (lockFile, 400);
    ASSERT_TRUE (holder.isHolding());

    InterProcessFileLock lock (lockFile);
    EXPECT_FALSE (lock.enter (0));
    EXPECT_FALSE (lock.enter (50));
    EXPECT_TRUE (lock.enter (5000));
    lock.exit();
}

TEST (InterProcessFileLock, ThreadsExcludeEachOtherAndTheHolderMayEnterAgain)
{
    const auto lockFile = vardel::test::makeTemporaryFolder ("lock-").getChildFile ("x.lock");
    InterProcessFileLock shared (lockFile);
    InterProcessFileLock separate (lockFile);

    ASSERT_TRUE (shared.enter (0));
    ASSERT_TRUE (shared.enter (0)) << "the holding thread enters again";

    bool otherObject = true, sameObject = true;
    std::thread other ([&] {
        // One try goes through a second object on the same file, the other through the very object
        // the main thread holds; both must fail.
        otherObject = separate.enter (30);
        sameObject = shared.enter (30);
    });
    other.join();
    EXPECT_FALSE (otherObject);
    EXPECT_FALSE (sameObject);

    // Two successful enters need two exits before another thread can get in.
    shared.exit();
    shared.exit();

    std::thread after ([&] {
        otherObject = separate.enter (1000);
        if (otherObject)
            separate.exit();
    });
    after.join();
    EXPECT_TRUE (otherObject);
}

TEST (InterProcessFileLock, NeverFollowsALinkPlantedAtTheLockPath)
{
    const auto folder = vardel::test::makeTemporaryFolder ("lock-");
    const auto target = folder.getChildFile ("victim");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    const auto lockFile = folder.getChildFile ("planted.lock");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);

    InterProcessFileLock lock (lockFile);
    // The path is a link, so entering must fail and the target must keep its text.
    EXPECT_FALSE (lock.enter (0));
    EXPECT_EQ (target.loadFileAsString(), "keep");
}
