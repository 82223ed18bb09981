/*
 * Feeds one hundred thousand opening brackets to three places that read JSON from outside: a
 * manifest file, the package list answer and the magic-link answer. Each row of the table runs its
 * entry in a fresh fixture and sums up what happened as one text, which is compared with the
 * expected start. A second test checks that the manifest's error text tells the nesting limit.
 */
#include "content/packages/PackageManifest.h"
#include "web/WebClientFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vardel::test;

namespace
{
    // Deep enough that juce::JSON's recursive parser would overflow a thread's stack.
    const std::string deeplyNested (100000, '[');
}

// Each way outside JSON comes in gives its own answer to a hostile nesting, and nothing else
// happens (under AddressSanitizer: no stack overflow).
TEST (OutsideJson, ANestingOfOneHundredThousandBracketsGetsEachEntrysOwnAnswer)
{
    // feed drives one entry and returns a text; outcome is the start that text must have, so a row
    // can leave the rest of it open.
    struct Case
    {
        const char* entry;
        std::function<juce::String (WebClientFixture&)> feed;
        const char* outcome;
    };

    const Case cases[] = {
        { "package manifest", [] (WebClientFixture& f)
          {
              const auto file = f.root.getRoot().getChildFile ("manifest.json");
              file.replaceWithText (deeplyNested);
              try
              {
                  PackageManifest manifest (file);
                  return juce::String ("accepted");
              }
              catch (const ManifestException& e)
              {
                  // The type comes first, so "1 " pins the kind of error and leaves the wording
                  // free. The next test checks the wording.
                  return juce::String (e.getType()) + " " + e.what();
              }
          },
          "1 " },
        { "package list answer", [] (WebClientFixture& f)
          {
              f.signIn ("access", "refresh");
              f.service.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, deeplyNested));
              f.web->fetchPackageList();
              // Counted because "no list" would also be true if nothing had been asked. The 1
              // shows that the request was made and that the bad answer caused no retry.
              const auto asked = f.service.receivedAt ("/api/v1/packages/").size();
              return juce::String ((int) asked) + " asked, "
                   + (f.web->getPackageList().isVoid() ? juce::String ("no list") : juce::JSON::toString (f.web->getPackageList()));
          },
          "1 asked, no list" },
        { "magic-link sign-in answer", [] (WebClientFixture& f)
          {
              RecordingListener listener (*f.web);
              // Signed in beforehand, so the outcome can show that a failed sign-in leaves the
              // earlier refresh token in place.
              f.signIn ("kept-access", "kept-refresh");
              f.service.route ("GET", "/api/v2/magic-link/verify/", FakeWebService::Reply::json (200, deeplyNested));
              const auto pending = WebManager::getMagicLinkPendingFile();
              pending.getParentDirectory().createDirectory();
              pending.replaceWithText (juce::String (juce::Time::currentTimeMillis()));

              f.web->completeMagicLinkSignIn ("t");
              // The listener's calls arrive through the message loop, so messages have to be
              // pumped here. It ends at the second call, or after 10 seconds with whatever came.
              pumpMessagesUntil ([&] { return listener.calls.size() == 2; }, 10000);
              return juce::String ((int) f.service.receivedAt ("/api/v2/magic-link/verify/").size()) + " asked, "
                   + listener.calls.joinIntoString ("|") + " " + f.user().getRefreshToken();
          },
          "1 asked, started|message:Authentication failed: Invalid response format kept-refresh" },
    };

    for (const auto& c : cases)
    {
        WebClientFixture f;
        const auto outcome = c.feed (f);
        EXPECT_TRUE (outcome.startsWith (c.outcome)) << c.entry << ": " << outcome;
    }
}

TEST (OutsideJson, TheManifestNamesTheNestingLimit)
{
    ScopedStudioRoot root;
    const auto file = root.getRoot().getChildFile ("manifest.json");
    file.replaceWithText (deeplyNested);

    try
    {
        PackageManifest manifest (file);
        // Reached only if the constructor does not throw; without it an accepted manifest would
        // pass the test unnoticed.
        FAIL() << "a manifest nested too deeply was accepted";
    }
    catch (const ManifestException& e)
    {
        EXPECT_EQ (e.getType(), ManifestException::invalidJson);
        // The text names the limit, 512, not the depth of the input, which is far beyond it.
        EXPECT_TRUE (juce::String (e.what()).contains ("JSON nested deeper than 512 levels")) << e.what();
    }
}
