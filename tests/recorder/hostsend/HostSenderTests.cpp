/*
 * Checks the table of hosts that audio can be sent to, the lookup of a host or its sender by id,
 * and the order in which a HostSenders object destroys its senders. The last test asks the real
 * factory for both senders, while the others need only the table or a stub that logs its own
 * destruction.
 */
#include "recorder/hostsend/HostSender.h"

#include <gtest/gtest.h>

using namespace vardel;

TEST (HostSender, TheTableListsProToolsBeforeResolve)
{
    const auto& hosts = getSendHosts();
    ASSERT_EQ (hosts.size(), 2u);
    EXPECT_EQ (hosts[0].id, "protools");
    EXPECT_EQ (hosts[0].displayName, "Pro Tools");
    EXPECT_EQ (hosts[0].landingDescription, "on the selected track at the edit cursor");
    EXPECT_EQ (hosts[1].id, "resolve");
    EXPECT_EQ (hosts[1].displayName, "DaVinci Resolve");
    EXPECT_EQ (hosts[1].landingDescription, "at the playhead: first empty track on the Edit page, selected track in Fairlight");

    // The lookup returns a pointer into the table itself, so addresses are compared. Ids match by
    // exact case, and an unknown or empty id gives null.
    EXPECT_EQ (findSendHost ("resolve"), &hosts[1]);
    EXPECT_EQ (findSendHost ("ProTools"), nullptr);
    EXPECT_EQ (findSendHost (""), nullptr);
}

namespace
{
    struct LoggingSender : HostSender
    {
        LoggingSender (juce::StringArray& logToUse, const char* nameToUse) : log (logToUse), name (nameToUse) {}
        ~LoggingSender() override { log.add (name); }
        void send (const juce::File&, Callback) override {}

        juce::StringArray& log;
        const char* name;
    };
}

TEST (HostSender, SendersAreFoundByIdAndTheResolveSenderGoesFirst)
{
    // Declared outside the block because the stubs write to it from their destructors.
    juce::StringArray destroyed;
    {
        HostSenders senders (std::make_unique<LoggingSender> (destroyed, "protools"), std::make_unique<LoggingSender> (destroyed, "resolve"));
        EXPECT_EQ (findHostSender (senders, "protools"), senders.proTools.get());
        EXPECT_EQ (findHostSender (senders, "resolve"), senders.resolve.get());
        EXPECT_EQ (findHostSender (senders, "Resolve"), nullptr);
        EXPECT_EQ (findHostSender (senders, ""), nullptr);
    }
    EXPECT_EQ (destroyed, juce::StringArray ({ "resolve", "protools" }));
}

TEST (HostSender, TheSenderLibraryInstallsTheProgramsFactory)
{
    // The test links the senders' library the way the program does.
    const auto senders = HostSenders::create();
    // ASSERT ends the test here, since the next lines dereference the pointer.
    ASSERT_NE (senders, nullptr);
    EXPECT_NE (senders->proTools, nullptr);
    EXPECT_NE (senders->resolve, nullptr);
}
