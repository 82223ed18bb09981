#include "platform/InterProcessFileLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using vardel::platform::InterProcessFileLock;

TEST (InterProcessFileLock, AnotherProcessHoldingTheFileKeepsUsOutUntilItLetsGo)
{
    const auto lockFile = vardel::test::makeTemporaryFolder ("lock-").getChildFile ("data.json.lock");
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
        ::flock (fd, LOCK_EX);
        const char byte = 1;
        (void) ::write (ready[1], &byte, 1);
        ::usleep (400 * 1000);
        ::_exit (0);
    }

    char byte = 0;
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);

    InterProcessFileLock lock (lockFile);
    EXPECT_FALSE (lock.enter (0));
    EXPECT_FALSE (lock.enter (50));
    EXPECT_TRUE (lock.enter (5000));
    lock.exit();

    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (ready[0]);
    ::close (ready[1]);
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
        otherObject = separate.enter (30);
        sameObject = shared.enter (30);
    });
    other.join();
    EXPECT_FALSE (otherObject);
    EXPECT_FALSE (sameObject);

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
    EXPECT_FALSE (lock.enter (0));
    EXPECT_EQ (target.loadFileAsString(), "keep");
}
