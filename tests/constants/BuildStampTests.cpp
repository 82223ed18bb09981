/*
 * Compares the stamp compiled into the program with outside evidence: git's view of the source
 * tree for the commit, and the executable's modification time for the date. Both helpers return an
 * empty or epoch value on failure, which the tests check for before relying on a result.
 */
#include "constants/BuildIdentity.h"
#include "constants/BuildStamp.h"

#include <gtest/gtest.h>

using namespace vardel::constants;

namespace
{
    /** git's output in the tree the suite was built from; empty when git fails. */
    juce::String git (juce::StringArray arguments)
    {
        // The three inserts put the program and its tree in front, so "rev-parse --git-dir" runs
        // as "git -C tree rev-parse --git-dir".
        arguments.insert (0, "git");
        arguments.insert (1, "-C");
        arguments.insert (2, VARDEL_TEST_SOURCE_TREE);

        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut))
            return {};

        // Reading comes before waiting, because a child whose output pipe is full can't finish
        // until someone drains it.
        const auto output = process.readAllProcessOutput().trim();
        return process.waitForProcessToFinish (10000) && process.getExitCode() == 0 ? output : juce::String();
    }

    /** "Dec 28 2026" and "15:40:02" as a local time; the epoch when they do not parse. */
    juce::Time parseStamp (const juce::String& date, const juce::String& time)
    {
        const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        const auto day = juce::StringArray::fromTokens (date, " ", "");
        const auto clock = juce::StringArray::fromTokens (time, ":", "");
        // Tokens are split at each single space, so "Dec  8 2026" with two spaces gives four
        // tokens and is rejected.
        if (day.size() != 3 || clock.size() != 3 || ! months.contains (day[0]))
            return {};

        // juce::Time counts months from 0, which matches the array index: "Dec" becomes 11.
        return juce::Time (day[2].getIntValue(), months.indexOf (day[0]), day[1].getIntValue(),
                           clock[0].getIntValue(), clock[1].getIntValue(), clock[2].getIntValue(), 0, true);
    }
}

TEST (BuildStamp, CommitIsTheSourceTreesOwn)
{
    const auto& stamp = buildStamp();

    if (git ({ "rev-parse", "--git-dir" }).isEmpty())
    {
        EXPECT_EQ (stamp.commit, "unknown") << "built outside a git checkout";
        return;
    }

    ASSERT_EQ (stamp.commit.length(), 7) << stamp.commit;
    ASSERT_TRUE (stamp.commit.containsOnly ("0123456789abcdef")) << stamp.commit;
    // With ^{commit}, rev-parse prints the full hash if the short one names a commit, so the stamp
    // must be its beginning.
    EXPECT_TRUE (git ({ "rev-parse", "--verify", "--quiet", stamp.commit + "^{commit}" }).startsWith (stamp.commit))
        << stamp.commit << " is no commit of " << VARDEL_TEST_SOURCE_TREE;
    EXPECT_TRUE (git ({ "rev-parse", "--verify", "--quiet", buildIdentity().commitHash + "^{commit}" }).isEmpty())
        << "the catalogue's release hash must not be mistaken for this tree's commit";
}

TEST (BuildStamp, DateIsTheDayThisProgramWasBuilt)
{
    const auto& stamp = buildStamp();
    const auto stamped = parseStamp (stamp.date, stamp.time);
    ASSERT_NE (stamped.toMilliseconds(), 0) << stamp.date << " " << stamp.time;

    // Taken before the link, and again on every new day: never after the executable was
    // written, never a day before it.
    const auto linked = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getLastModificationTime();
    // The extra second allows for coarse file times: a stamp of 15:40:02 passes against a file
    // time of 15:40:01.
    EXPECT_LE (stamped, linked + juce::RelativeTime::seconds (1)) << stamp.date << " " << stamp.time;
    EXPECT_GT (stamped, linked - juce::RelativeTime::days (1)) << stamp.date << " " << stamp.time;
}
