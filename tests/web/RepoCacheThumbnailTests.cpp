/*
 * Runs the repository cache of the web client against pictures and non-pictures served by a fake
 * web service, and checks what ends up in the thumbnail folder. One table drives it: its rows
 * become the service's replies, the leftovers of an older cache and the package list given to
 * writeRepoCache, and then the expected answers when readRepoCache returns that list. A body
 * recognised as a picture must lie in the folder under its slug plus the matching extension, byte
 * for byte; for the others the thumbnail path comes back empty.
 */
#include "WebClientFixture.h"

#include "support/HostilePictures.h"
#include "support/PictureFixtures.h"

#include <gtest/gtest.h>

using namespace vardel::test;

TEST (RepoCache, ThumbnailFilesAreNamedByTheirBytesAndOtherBodiesAreNotKept)
{
    using namespace vardel::test::hostile_pictures;
    const auto small = pictures::gradient (8, 8);
    struct Row
    {
        const char* slug;
        juce::MemoryBlock body;
        const char* extension;   // "" for a body that is not kept
    };
    // The 22 in the text row is the length of its literal without the closing zero. Five of the
    // eleven rows carry an extension, so five files are expected at the end.
    const Row rows[] {
        { "png", pictures::png (small), ".png" },
        { "jpeg", pictures::jpeg (small), ".jpg" },
        { "gif", pictures::gif (8, 8), ".gif" },
        { "webp", pictures::webp (small), ".webp" },
        { "many-scans", progressiveJpeg (16, 190), ".jpg" },   // kept as what it is; the tile refuses it
        { "use-loop", svgUseLoop(), "" },
        { "nested-groups", svgNestedGroups (100000), "" },
        { "image-of-cut-png", svgImageOfCutPng(), "" },
        { "big-image", svgBigImage(), "" },
        { "text", juce::MemoryBlock ("<html>not found</html>", 22), "" },
        { "empty", juce::MemoryBlock(), "" },
    };

    WebClientFixture f;
    const auto folder = f.web->getThumbnailCacheFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto origin = f.service.getOrigin();

    auto packages = juce::var (juce::Array<juce::var>());
    for (const auto& row : rows)
    {
        FakeWebService::Reply reply;
        // The length is passed along because picture data may hold zero bytes, at which a plain C
        // string would end.
        reply.body = std::string (static_cast<const char*> (row.body.getData()), row.body.getSize());
        reply.contentType = "image/png";   // what the service says is not what decides
        f.service.route ("GET", ("/thumbs/" + juce::String (row.slug)).toStdString(), reply);

        // An older cache named every file ".png": that one goes, whatever comes now.
        ASSERT_TRUE (folder.getChildFile (juce::String (row.slug) + ".png").replaceWithText ("old"));

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("slug", row.slug);
        entry->setProperty ("thumbnail", origin + "/thumbs/" + row.slug);
        packages.getArray()->add (juce::var (entry));
    }

    f.web->writeRepoCache (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1), packages);
    const auto cached = f.web->readRepoCache();
    ASSERT_EQ (cached.size(), (int) std::size (rows));

    int kept = 0;
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        const juce::String extension (row.extension);
        EXPECT_EQ (cached[(int) i]["slug"].toString(), row.slug);
        if (extension.isEmpty())
        {
            EXPECT_EQ (cached[(int) i]["thumbnail"].toString(), "") << row.slug;
            continue;
        }

        ++kept;
        // For the png row this is the same path as the planted old file, so the byte comparison
        // below also shows that it was overwritten.
        const auto file = folder.getChildFile (row.slug + extension);
        EXPECT_EQ (cached[(int) i]["thumbnail"].toString(), file.getFullPathName()) << row.slug;
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written)) << row.slug;
        EXPECT_EQ (written, row.body) << row.slug;
    }

    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ (files.size(), kept) << "no old file and no body that is no picture";
}
