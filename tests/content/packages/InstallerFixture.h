/*
 * Builds package archives, serves them from a fake web service and records what an installer
 * reports. Archives go from packageEntries through makeArchive to serveArchive, and reach an
 * installer by the address and checksum in its list entry. The callbacks set by connect and
 * markPresets write into the Outcome that was current when they were made. A test that looks at
 * several installs one by one must therefore put a new Outcome in place before it makes the next
 * installer.
 */
#pragma once

#include "core/DataFolders.h"
#include "core/PresetFolders.h"
#include "content/packages/ArchiveChecksum.h"
#include "content/packages/PackageInstaller.h"
#include "content/packages/ReportRecorder.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace vardel::test
{
    /** A package archive and its web service, and an installer's outcome. */
    class InstallerFixture : public testing::Test
    {
    protected:
        /* Filled by the installer's callbacks and read by the test, so both sides take the lock.
           presetMarks counts the calls, while newPresets keeps just the latest list. */
        struct Outcome
        {
            std::mutex lock;
            std::vector<int> failures;
            int completions = 0;
            std::unique_ptr<Package> package;
            juce::StringArray newPresets;
            int presetMarks = 0;
        };

        /** The package manager's default folders, so that installs of a second process land alike. */
        PackageDirectories folders() const
        {
            return { getFactoryAssetsFolder(), getFactoryPresetFolder(), getFactoryPresetFolder().getChildFile ("Thumbnail Resources"),
                     getProductDataFolder().getChildFile ("CPM_Manifests") };
        }

        /* Gives the same bytes for the same seed. Each byte is noise from 0 to 15 plus a step that
           rises by one every 512 bytes and starts again after 64 steps, so values stay within 0 to
           78; byte 1024 lies between 2 and 17. */
        static juce::MemoryBlock audioLike (size_t size, int seed = 1)
        {
            juce::MemoryBlock block (size);
            juce::Random random (seed);
            auto* bytes = static_cast<juce::uint8*> (block.getData());
            for (size_t i = 0; i < size; ++i)
                bytes[i] = (juce::uint8) (random.nextInt (16) + (int) ((i / 512) % 64));
            return block;
        }

        /** The entries of a package with one preset, one thumbnail and one asset of the given size. */
        static std::vector<ZipFixtureEntry> packageEntries (const juce::String& top, const juce::String& slug, const juce::String& version,
                                                            size_t assetBytes = 1000, int seed = 1)
        {
            /* Slug and version are spliced in as raw JSON text, so they must hold no quotes or
               backslashes. */
            const auto manifest = R"({"manifest_version": 1, "name": "Forest Pack", "slug": ")" + slug + R"(", "version": ")" + version
                                + R"(", "resources": [{"presets": ["Wind/Gust.vsp"], "images": ["Gust.png"], "audio_assets": [")" + slug
                                + R"(/Wind/gust.wav"]}]})";
            /* Tests rely on this order: the asset comes last, so back() and pop_back() reach it,
               and an entry added afterwards has index 4. */
            return { ZipFixtureEntry::text (top + "/manifest.json", manifest),
                     ZipFixtureEntry::text (top + "/Presets/Wind/Gust.vsp", "<PLUGIN version=\"" + version + "\"/>"),
                     ZipFixtureEntry::text (top + "/Thumbnail Resources/Gust.png", "png"),
                     { top + "/Factory Assets/" + slug + "/Wind/gust.wav", audioLike (assetBytes, seed) } };
        }

        juce::MemoryBlock makeArchive (const std::vector<ZipFixtureEntry>& entries, int level = 6)
        {
            /* The counter goes up first, so the files are archive1.zip, archive2.zip and so on,
               and no archive overwrites an earlier one. */
            const auto file = work.getChildFile ("archive" + juce::String (++archives) + ".zip");
            writeZipFixture (file, entries, level);
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            return data;
        }

        static juce::String md5Of (const juce::MemoryBlock& data)
        {
            Md5Digest digest;
            digest.update (data.getData(), data.getSize());
            return digest.finish();
        }

        /** Serves the archive at the path as 206; cpp-httplib cuts the whole body to the asked range. */
        void serveArchive (const std::string& path, const juce::MemoryBlock& data, FakeWebService::Reply reply = {})
        {
            /* Just the default status is changed: a 403 or 416 set by the test stays, and so does
               the 200 of a reply without a length. */
            if (reply.status == 200 && ! reply.withoutLength)
                reply.status = 206;
            reply.body.assign (static_cast<const char*> (data.getData()), data.getSize());
            reply.contentType = "application/zip";
            web.route ("GET", path, reply);
        }

        /* The requirements go in unquoted, so they must be a JSON object in text form. The version
           is 1.0.0 whatever the archive's manifest says. */
        juce::var entry (const juce::String& slug, const juce::String& url, const juce::String& checksum,
                         const juce::String& requirements = "{}") const
        {
            return juce::JSON::parse (R"({"name": "Forest Pack", "slug": ")" + slug + R"(", "version": "1.0.0", "pkg_url": ")" + url
                                      + R"(", "checksum": ")" + checksum + R"(", "pkg_size": "1 MB", "requirements": )" + requirements + "}");
        }

        std::unique_ptr<PackageInstaller> makeInstaller (const juce::String& slug, const juce::var& listEntry)
        {
            auto installer = std::make_unique<PackageInstaller> (slug, listEntry, markPresets(), folders());
            connect (*installer);
            return installer;
        }

        PackageInstaller::PresetsInstalled markPresets()
        {
            /* Capturing the shared pointer instead of this keeps the Outcome alive for a call that
               arrives after the test has moved on to another one. */
            return [result = outcome] (const juce::StringArray& names)
            {
                const std::lock_guard<std::mutex> guard (result->lock);
                result->newPresets = names;
                ++result->presetMarks;
            };
        }

        void connect (PackageInstaller& installer)
        {
            /* The tests expect failures to stay empty after a success, although the state has
               changed many times by then, so this callback is expected for failing states alone. */
            installer.onStateChanged = [result = outcome] (PackageInstaller::State state)
            {
                const std::lock_guard<std::mutex> guard (result->lock);
                result->failures.push_back ((int) state);
            };
            installer.onComplete = [result = outcome] (std::unique_ptr<Package> package)
            {
                const std::lock_guard<std::mutex> guard (result->lock);
                ++result->completions;
                result->package = std::move (package);
            };
        }

        /** Starts the installer and waits for its thread to end. */
        static void runToEnd (PackageInstaller& installer, int timeoutMs = 60000)
        {
            installer.startThread();
            /* ASSERT_TRUE returns from this function alone, so after a timeout the failure is
               recorded but the caller goes on. */
            ASSERT_TRUE (installer.waitForThreadToExit (timeoutMs)) << "the install did not end";
        }

        std::vector<juce::String> listTree (const juce::File& folder) const
        {
            std::vector<juce::String> names;
            for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
                names.push_back (item.getFile().getRelativePathFrom (folder));
            /* The order of a directory walk is not fixed; sorting lets two lists be compared. */
            std::sort (names.begin(), names.end());
            return names;
        }

        /** Every file and folder of the four content folders (the thumbnails are inside the presets). */
        std::vector<juce::String> contentTree() const
        {
            /* Holds paths alone, so a file whose content changed in place looks the same here and
               has to be read separately. */
            std::vector<juce::String> names;
            for (const auto* name : { "Factory Assets", "Presets", "CPM_Manifests" })
                for (const auto& item : listTree (getProductDataFolder().getChildFile (name)))
                    names.push_back (juce::String (name) + "/" + item);
            return names;
        }

        juce::File caches() const { return getProductDataFolder().getChildFile ("PackageCaches"); }
        juce::File stateFolder() const { return getProductDataFolder().getChildFile ("CPM_DownloadStates"); }

        /* Members are built in this order and destroyed in reverse, so root outlives the server
           and the recorder. reporting is initialised from work and must stay below it. */
        const ScopedStudioRoot root;
        FakeWebService web;
        ReportRecorder reports;
        const juce::File work = makeTemporaryFolder ("installer-");
        OpenErrorReporting reporting { work };
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        int archives = 0;
    };
}
