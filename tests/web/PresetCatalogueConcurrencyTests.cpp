/*
 * Overlaps catalogue updates, flag writes and destruction with thumbnail downloads that a local
 * fake service keeps slow. Four rounds pile new work on running jobs, then the test waits for the
 * jobs to end and for the category values to follow. A last update is cut short by destruction,
 * and the cache file is read from disk at the end.
 */
#include "web/PresetBrowserData.h"

#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
juce::var catalogueOf (const FakeWebService& service, int round)
{
    juce::String categories;
    for (int i = 0; i < 6; ++i)
        categories << (i > 0 ? ", " : "") << "{\"c" << i << "\": {\"name\": \"Wind\", \"thumbnailUrl\": \""
                   << service.getOrigin() << "/t/" << ((i + round) % 6) << ".png\"}}";
    return juce::JSON::parse ("{\"version\": \"2\", \"categories\": [" + categories + "], \"presets\": {\"c0\": [{\"name\": \"Gust\", \"thumbnailUrl\": \"k\"}]}}");
}

FakeWebService::Reply slowImage()
{
    FakeWebService::Reply reply;
    reply.body = std::string (200000, 'x');
    reply.contentType = "image/png";
    reply.blockDelayMs = 20;
    return reply;
}
}

// Updates replace the catalogue while thumbnail jobs download, flags are written meanwhile,
// and the catalogue goes while jobs may still run: the category values change only on the
// message thread, and nothing reaches a freed cache.
TEST (PresetCatalogueConcurrency, UpdatesAndTheEndMeetRunningThumbnailJobs)
{
    const ScopedStudioRoot root;
    FakeWebService service;
    for (int i = 0; i < 6; ++i)
        service.route ("GET", "/t/" + std::to_string (i) + ".png", slowImage());

    const auto folder = makeTemporaryFolder ("browser-caches-");
    {
        auto data = std::make_unique<PresetBrowserData> (folder);
        for (int round = 0; round < 4; ++round)
        {
            data->update (catalogueOf (service, round));
            // Rounds 0 to 3 write true, false, true, false, so the flag must end false. It is
            // looked up below under k, the preset's thumbnail address, not its name.
            data->setPresetsNewStatus ({ "Gust" }, round % 2 == 0);
            pumpMessagesUntil ([] { return false; }, 30);
        }

        ASSERT_TRUE (data->waitForThumbnailJobs (30000));
        // Finished jobs are not enough: the values change through messages, which arrive only
        // while this thread runs its loop.
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            for (const auto* category : data->getCategoryOrder())
                if (! juce::File (category->thumbnailFile.toString()).existsAsFile())
                    return false;
            return true;
        }, 5000));

        data->update (catalogueOf (service, 5));
        // A plain sleep lets jobs start but delivers none of their messages before the object
        // goes.
        juce::Thread::sleep (30);
    }   // gone with jobs under way

    pumpMessagesUntil ([] { return false; }, 100);
    const auto cache = juce::JSON::parse (folder.getChildFile ("thumbnailCache.json").loadFileAsString());
    EXPECT_TRUE (cache["thumbnails"].isObject());
    EXPECT_FALSE ((bool) cache["thumbnails"]["k"]["is_new"]);
}
