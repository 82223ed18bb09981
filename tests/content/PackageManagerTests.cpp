#include "content/PackageManager.h"

#include "packages/InstallerFixture.h"
#include "support/AnalyticsRecorder.h"
#include "support/FileChecks.h"
#include "web/PresetBrowserData.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace vardel::test;

namespace
{
class PackageManagerTest : public InstallerFixture, public PackageManager::Listener
{
protected:
    ~PackageManagerTest() override
    {
        if (manager != nullptr)
            manager->removeListener (this);
    }

    void makeManager()
    {
        PackageManager::PackageSource packageSource { [this]
                                                      {
                                                          const std::lock_guard<std::mutex> guard (listLock);
                                                          return list;
                                                      },
                                                      [this]
                                                      {
                                                          const std::lock_guard<std::mutex> guard (listLock);
                                                          ++reloads;
                                                          list = reloadedList;
                                                      } };
        manager = std::make_shared<PackageManager> (packageSource, juce::String(), folders(), markPresets());
        manager->addListener (this);
    }

    /** A package served at /<slug>.zip and listed with that link. */
    juce::var servePackage (const juce::String& slug, const juce::String& query = {}, int blockDelayMs = 0)
    {
        auto entries = packageEntries (slug, slug, "1.0.0");
        entries[1].name = slug + "/Presets/" + slug + "/Gust.vsp";   // presets of their own per package
        entries[0] = ZipFixtureEntry::text (slug + "/manifest.json",
                                            R"({"name": "Pack )" + slug + R"(", "slug": ")" + slug + R"(", "version": "1.0.0", "resources": [{"presets": [")"
                                                + slug + R"(/Gust.vsp"], "audio_assets": [")" + slug + R"(/Wind/gust.wav"]}]})");
        const auto archive = makeArchive (entries);
        FakeWebService::Reply reply;
        reply.blockDelayMs = blockDelayMs;
        serveArchive (("/" + slug + ".zip").toStdString(), archive, reply);
        auto result = entry (slug, url ("/" + slug + ".zip" + query), md5Of (archive));
        result.getDynamicObject()->setProperty ("name", "Pack " + slug);
        return result;
    }

    void setList (juce::Array<juce::var> entries)
    {
        const std::lock_guard<std::mutex> guard (listLock);
        list = juce::var (entries);
    }

    juce::String url (const juce::String& path) const { return web.getOrigin() + path; }

    bool waitForOutcomes (int count, int timeoutMs = 30000)
    {
        return pumpMessagesUntil ([&] { return installed.size() + failed.size() >= count; }, timeoutMs);
    }

    void packageInstalled (std::weak_ptr<PackageInstaller> installer) override
    {
        if (const auto locked = installer.lock())
            installed.add (locked->getSlug());
        else
            installed.add ("(gone)");
    }

    void packageInstallFailed (std::weak_ptr<PackageInstaller> installer) override
    {
        if (const auto locked = installer.lock())
            failed.add (locked->getSlug() + ":" + juce::String ((int) locked->getState()));
        else
            failed.add ("(gone)");
    }

    std::mutex listLock;
    juce::var list, reloadedList;
    int reloads = 0;
    juce::StringArray installed, failed;
    AnalyticsRecorder analytics;
    std::shared_ptr<PackageManager> manager;
};
}

TEST (PresignedLinks, OnlyTheExpiresParameterCountsFromItsSecondOn)
{
    const auto now = juce::Time::currentTimeMillis() / 1000;
    struct Case { juce::String url; bool expired; };
    const Case cases[] = {
        { "https://cdn/p.zip", false },
        { "https://cdn/p.zip?Expires=", false },
        { "https://cdn/p.zip?Expires=&Signature=x", false },
        { "https://cdn/p.zip?Expires=1&Signature=x", true },
        { "https://cdn/p.zip?Signature=x&Expires=" + juce::String (now - 1), true },
        { "https://cdn/p.zip?Expires=" + juce::String (now + 3600) + "&Signature=x", false },
        { "https://cdn/p.zip?X-Amz-Expires=3600&X-Amz-Date=20240101T000000Z", false },
        { "https://cdn/p.zip?expires=1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPresignedUrlExpired (c.url), c.expired) << c.url;
}

TEST_F (PackageManagerTest, NamesAndSizesComeFromTheList)
{
    makeManager();
    setList ({ juce::JSON::parse (juce::CharPointer_UTF8 ("{\"slug\": \"forest\", \"name\": \"Forest\", \"pkg_size\": \" 1.2\xc2\xa0GB \"}")) });

    EXPECT_EQ (manager->getPackageName ("forest"), "Forest");
    EXPECT_EQ (manager->getPackageSize ("forest"), "1.2 GB");
    EXPECT_EQ (manager->getPackageName ("Forest"), "") << "slugs compare exactly";
    EXPECT_EQ (manager->getPackageSize ("none"), "");
}

TEST_F (PackageManagerTest, ConcurrencyInstallsRunOneAtATimeInRequestOrderAndAreRegistered)
{
    makeManager();
    setList ({ servePackage ("first", "?Expires=99999999999&Signature=s", 5), servePackage ("second") });

    manager->installPackage ("first");
    manager->installPackage ("second");
    EXPECT_TRUE (manager->isPackageQueued ("second"));
    EXPECT_FALSE (manager->isPackageQueued ("first")) << "the running installer has left the queue";

    ASSERT_TRUE (waitForOutcomes (2));
    EXPECT_EQ (installed, juce::StringArray ({ "first", "second" }));
    EXPECT_TRUE (failed.isEmpty());

    // The second started only after the first had ended.
    const auto requests = web.received();
    const auto lastOfFirst = std::find_if (requests.rbegin(), requests.rend(), [] (const auto& r) { return r.path == "/first.zip"; });
    const auto firstOfSecond = std::find_if (requests.begin(), requests.end(), [] (const auto& r) { return r.path == "/second.zip"; });
    ASSERT_TRUE (lastOfFirst != requests.rend() && firstOfSecond != requests.end());
    EXPECT_LT (std::distance (requests.begin(), lastOfFirst.base()) - 1, std::distance (requests.begin(), firstOfSecond));

    EXPECT_TRUE (manager->isPackageInstalled ("first"));
    EXPECT_TRUE (manager->isPackageInstalled ("second"));
    const auto registry = juce::JSON::parse (manager->getRegistryFile());
    EXPECT_EQ (registry["packages"]["first"]["resolved"].toString(), url ("/first.zip"));
    EXPECT_TRUE (listTree (caches()).empty());
    EXPECT_TRUE (listTree (stateFolder()).empty());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return analytics.count ("Downloaded Content") >= 2; }, 5000));
    EXPECT_EQ (analytics.count ("Downloaded Content"), 2);
    EXPECT_EQ (analytics.getEvents().back().parameters["Content Name"], "Pack second");

    // A finished installer answers its progress once, then is dropped.
    EXPECT_EQ (manager->getInstallProgress ("first"), 1.0);
    EXPECT_EQ (manager->getInstallProgress ("first"), 0.0);

    // Installed packages are not installed again.
    web.clearReceived();
    manager->installPackage ("first");
    EXPECT_FALSE (manager->isPackageQueued ("first"));
    EXPECT_TRUE (web.received().empty());
}

TEST_F (PackageManagerTest, AnExpiredLinkReloadsTheListOnceAndUsesTheNewLink)
{
    makeManager();
    auto fresh = servePackage ("forest", "?Expires=99999999999&Signature=new");
    auto stale = fresh.clone();
    stale.getDynamicObject()->setProperty ("pkg_url", url ("/old/forest.zip?Expires=1&Signature=old"));
    setList ({ stale });
    reloadedList = juce::var (juce::Array<juce::var> { fresh });

    manager->installPackage ("forest");
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_EQ (installed, juce::StringArray ({ "forest" }));
    EXPECT_EQ (reloads, 1);
    EXPECT_TRUE (web.receivedAt ("/old/forest.zip").empty());
    ASSERT_FALSE (web.receivedAt ("/forest.zip").empty());
    EXPECT_EQ (web.receivedAt ("/forest.zip").back().queryParameter ("Signature"), "new");
}

TEST_F (PackageManagerTest, TheWebClientAsksTheServiceOnceForAFreshListWhenALinkExpired)
{
    const ScopedFakeServiceAddresses addresses (web);
    auto fresh = servePackage ("forest", "?Expires=99999999999&Signature=new");
    auto stale = fresh.clone();
    stale.getDynamicObject()->setProperty ("pkg_url", url ("/old/forest.zip?Expires=1&Signature=old"));
    const juce::var staleList (juce::Array<juce::var> { stale });
    web.route ("GET", "/api/v1/packages/", FakeWebService::Reply::json (200, juce::JSON::toString (juce::var (juce::Array<juce::var> { fresh })).toStdString()));

    juce::AudioProcessorGraph owner;
    WebManager client (owner);
    client.setPackageList (staleList);
    // A cache still valid by its own expiry, holding the expired link: it must not answer the reload.
    client.writeRepoCache (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1), staleList);

    auto webManaged = std::make_shared<PackageManager> (client, juce::String(), folders());
    webManaged->addListener (this);
    webManaged->installPackage ("forest");
    ASSERT_TRUE (waitForOutcomes (1));
    webManaged->removeListener (this);

    EXPECT_EQ (installed, juce::StringArray ({ "forest" }));
    EXPECT_EQ (web.receivedAt ("/api/v1/packages/").size(), 1u);
    EXPECT_TRUE (web.receivedAt ("/old/forest.zip").empty());
    ASSERT_FALSE (web.receivedAt ("/forest.zip").empty());
    EXPECT_EQ (web.receivedAt ("/forest.zip").back().queryParameter ("Signature"), "new");
    EXPECT_TRUE (client.getPackageList()[0]["pkg_url"].toString().contains ("Signature=new")) << "the client keeps the new list";
}

TEST_F (PackageManagerTest, InstalledPresetsShowAsNewInTheWebClientsPresetData)
{
    const ScopedFakeServiceAddresses addresses (web);
    juce::AudioProcessorGraph owner;
    WebManager client (owner);
    client.setPackageList (juce::var (juce::Array<juce::var> { servePackage ("forest") }));
    auto webManaged = std::make_shared<PackageManager> (client, juce::String(), folders());
    webManaged->addListener (this);

    // Without preset data the install still succeeds; the flag has nowhere to go.
    webManaged->installPackage ("forest");
    ASSERT_TRUE (waitForOutcomes (1));
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (installed, juce::StringArray ({ "forest" }));

    client.presetBrowserData = std::make_shared<PresetBrowserData> (work.getChildFile ("BrowserCaches"));
    const auto data = client.presetBrowserData;
    data->update (juce::JSON::parse (R"({"version": "2", "categories": [{"wind": {"name": "Wind"}}], "presets": {"wind": [{"name": "Gust"}]}})"));
    ASSERT_NE (data->findPreset ("Gust"), nullptr);
    EXPECT_FALSE ((bool) data->findPreset ("Gust")->isNew.getValue());
    client.setPackageList (juce::var (juce::Array<juce::var> { servePackage ("woods") }));
    webManaged->installPackage ("woods");
    ASSERT_TRUE (waitForOutcomes (2));
    webManaged->removeListener (this);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) data->findPreset ("Gust")->isNew.getValue(); }, 5000));
    const auto installedFile = data->getFactoryPresetFile ("Gust");
    ASSERT_TRUE (installedFile.isNotEmpty()) << "the factory presets were scanned again";
    EXPECT_TRUE (juce::File (installedFile).existsAsFile());
}

TEST_F (PackageManagerTest, ConcurrencyFailuresAreReportedAndTheQueueMovesOn)
{
    makeManager();
    auto broken = servePackage ("broken");
    broken.getDynamicObject()->setProperty ("checksum", "00000000000000000000000000000000");
    setList ({ broken, servePackage ("good") });

    manager->installPackage ("broken");
    manager->installPackage ("good");
    ASSERT_TRUE (waitForOutcomes (2));

    EXPECT_EQ (failed, juce::StringArray ({ "broken:16" }));
    EXPECT_EQ (installed, juce::StringArray ({ "good" }));
    EXPECT_FALSE (manager->isPackageInstalled ("broken"));
}

TEST_F (PackageManagerTest, RequestsThatNameNoPlainPackageAreIgnored)
{
    makeManager();
    setList ({ servePackage ("forest") });

    const auto printed = captureStdout ([&]
    {
        for (const auto* slug : { "", "..", "../forest", "a/b" })
            manager->installPackage (slug);
        manager->installPackage ("unlisted");
        manager->installPackageFromFile (work.getChildFile ("forest.txt"));
        manager->installPackageFromFile (work);
        manager->installPackageFromFile (work.getChildFile ("...zip"));
    });

    EXPECT_TRUE (printed.contains ("Package install ignored: the slug \"../forest\" is no plain folder name")) << printed;
    EXPECT_TRUE (printed.contains ("Package install ignored: the archive name \"..\" is no plain folder name")) << printed;
    for (const auto* slug : { "forest", "unlisted", ".." })
    {
        EXPECT_FALSE (manager->isPackageQueued (slug)) << slug;
        EXPECT_FALSE (manager->isPackageInstalling (slug)) << slug;
    }
    EXPECT_TRUE (web.received().empty());
}

TEST_F (PackageManagerTest, SlugsThatAreNoPlainNameLeaveTheHomeFolderAloneByEitherRoute)
{
    const ScopedHomeFolder sandbox;
    ASSERT_EQ (juce::File ("~").getFullPathName(), sandbox.getFolder().getFullPathName()) << "\"~\" means the sandbox here";
    makeManager();

    const auto longSlug = juce::String::repeatedString ("p", 200);
    const juce::String listed[] = { "~", "~root", "~/x", ".hidden", "a/b", "a\\b", "..", longSlug };
    const juce::String archived[] = { "~", "~root", ".hidden", "..", longSlug };

    juce::Array<juce::var> entries;
    for (const auto& slug : listed)
        entries.add (servePackage (slug));
    entries.add (servePackage ("forest-pack"));
    setList (entries);

    const auto local = work.getChildFile ("local");
    ASSERT_TRUE (local.createDirectory().wasOk());

    const auto printed = captureStdout ([&]
    {
        for (const auto& slug : listed)
            manager->installPackage (slug);

        for (const auto& name : archived)
        {
            const auto archive = juce::File (local.getFullPathName() + "/" + name + ".zip");
            writeZipFixture (archive, packageEntries (name, name, "1.0.0"));
            ASSERT_TRUE (archive.existsAsFile()) << name;
            manager->installPackageFromFile (archive);
        }

        manager->installPackage ("forest-pack");
    });

    ASSERT_TRUE (waitForOutcomes (1));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (installed, juce::StringArray ("forest-pack")) << printed;
    EXPECT_TRUE (failed.isEmpty()) << failed.joinIntoString (",");
    EXPECT_TRUE (sandbox.isIntact());

    for (const auto& slug : listed)
    {
        EXPECT_FALSE (manager->isPackageInstalled (slug)) << slug;
        EXPECT_TRUE (printed.contains ("Package install ignored: the slug \"" + slug + "\" is no plain folder name")) << slug;
    }
    for (const auto& name : archived)
        EXPECT_TRUE (printed.contains ("Package install ignored: the archive name \"" + name + "\" is no plain folder name")) << name;

    for (const auto& request : web.received())
        EXPECT_EQ (request.path, "/forest-pack.zip");
    EXPECT_TRUE (manager->isPackageInstalled ("forest-pack"));
    EXPECT_TRUE (listTree (caches()).empty());
}

TEST_F (PackageManagerTest, LocalArchivesAreNamedAfterTheirFileAndStayOnDisk)
{
    makeManager();

    struct Case { const char* fileName; const char* slug; };
    const Case cases[] = { { "Forest.Ambience.zip", "Forest.Ambience" }, { "forest.ZIP", "forest" } };

    for (const auto& c : cases)
    {
        const auto archive = work.getChildFile (c.fileName);
        writeZipFixture (archive, packageEntries (c.slug, c.slug, "1.0.0"));
        manager->installPackageFromFile (archive);
    }

    ASSERT_TRUE (waitForOutcomes (2));
    EXPECT_EQ (installed, juce::StringArray ({ "Forest.Ambience", "forest" }));
    for (const auto& c : cases)
    {
        EXPECT_TRUE (work.getChildFile (c.fileName).existsAsFile()) << c.fileName;
        EXPECT_TRUE (manager->isPackageInstalled (c.slug)) << c.slug;
    }
}

TEST_F (PackageManagerTest, ConcurrencyTheManagerGoesWhileAnInstallRunsAndNothingIsCalledLate)
{
    makeManager();
    setList ({ servePackage ("slow", {}, 50), servePackage ("next") });

    manager->installPackage ("slow");
    manager->installPackage ("next");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->isPackageInstalling ("slow"); }, 10000));

    manager->removeListener (this);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2500.0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (installed.isEmpty());
    EXPECT_TRUE (failed.isEmpty());
    EXPECT_TRUE (web.receivedAt ("/next.zip").empty()) << "the queue does not move on after a stopped install";
}
