/*
 * Checks how a page path is turned into a file below a folder and served with its bytes and MIME
 * type, and how built-in resources are found by name. The path tests share a fixture that writes a
 * small page folder afresh for each test, so one test may move or copy that folder without
 * upsetting the next. Most paths go through servePageResource, and the refused ones through
 * resolvePageFile too, since the two must agree. The last test stands apart: its lookup takes only
 * a name.
 */
#include "core/DataFolders.h"
#include "bridge/PageResources.h"
#include "core/ResourceLibrary.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
std::string text (const PageResource& resource)
{
    return std::string (reinterpret_cast<const char*> (resource.data.data()), resource.data.size());
}

class PageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dist = root.getRoot().getChildFile ("pages").getChildFile ("dist");
        write ("index.html", "<!doctype html><p>entry</p>");
        write ("assets/app.js", "console.log(1);");
        write ("assets/app.js.map", "{}");
        write ("fonts/x.woff2", "wOF2");
        write ("favicon.ICO", "icon");
        write ("img.webp", "RIFF");
        write ("sound.mp3", "ID3");
        write ("empty.txt", "");
        // A folder with a served extension: it exists and has a mapped type, yet holds no bytes to
        // serve.
        dist.getChildFile ("folder.js").createDirectory();
        // Lies beside dist, so "/../secret.txt" would reach a real file if the path were followed.
        dist.getSiblingFile ("secret.txt").replaceWithText ("secret");
    }

    // Subfolders in the name are made first, because writing a file doesn't create them.
    void write (const juce::String& name, const juce::String& content)
    {
        auto file = dist.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
    }

    vardel::test::ScopedStudioRoot root;
    juce::File dist;
};
}

TEST_F (PageFiles, ServesFilesByTheirExtension)
{
    struct Case { const char* path; const char* body; const char* mime; };
    // The first three paths name no file and get index.html. An empty type means nothing was
    // served; /folder.js and /empty.txt have a type but no bytes, so a type alone doesn't show
    // that content was found.
    const Case cases[] = {
        { "/", "<!doctype html><p>entry</p>", "text/html" },
        { "/preset-browser", "<!doctype html><p>entry</p>", "text/html" },
        { "/current-preset", "<!doctype html><p>entry</p>", "text/html" },
        { "/assets/app.js", "console.log(1);", "text/javascript" },
        { "/assets/app.js.map", "{}", "application/json" },
        { "/fonts/x.woff2", "wOF2", "font/woff2" },
        { "/favicon.ICO", "", "" },          // extensions are case-sensitive
        { "/img.webp", "", "" },             // outside the map, though it exists
        { "/sound.mp3", "", "" },
        { "/missing.js", "", "" },
        { "/folder.js", "", "text/javascript" }, // a folder opens no file
        { "/empty.txt", "", "text/plain" },
    };

    for (const auto& c : cases)
    {
        const auto resource = servePageResource (c.path, dist);
        EXPECT_EQ (text (resource), c.body) << c.path;
        EXPECT_EQ (resource.mimeType, juce::String (c.mime)) << c.path;
    }
}

TEST_F (PageFiles, RefusesPathsThatCouldLeaveTheFolder)
{
    // The form of the path decides, not where it ends: /assets/../app.js would stay inside dist
    // and is refused too. The literal is split after \x01 because a hex escape takes in the hex
    // digits that follow, so the "a" of app.js would turn it into 0x1a.
    for (const auto* path : { "/../secret.txt", "/assets/../../secret.txt", "/assets/../app.js", "/..",
                              "/assets//app.js", "//assets/app.js", "/assets/app.js/", "/assets\\app.js", "/..\\secret.txt",
                              "/assets/\x01" "app.js", "/\x7f.js", "/\t" })
    {
        EXPECT_TRUE (servePageResource (path, dist).isEmpty()) << path;
        EXPECT_EQ (resolvePageFile (path, dist), juce::File()) << path;
    }

    // A plain path still resolves, so the refusals above don't come from a resolver that rejects
    // everything.
    EXPECT_EQ (resolvePageFile ("/assets/app.js", dist), dist.getChildFile ("assets/app.js"));
}

TEST_F (PageFiles, ALeadingTildeIsNoHomeFolder)
{
    // With the home folder above the page files, "~/..." would lead back into them.
    const vardel::test::ScopedHomeFolder home;
    // JUCE treats a child name that starts with ~ as an absolute path, so after this move the
    // first path below would name a file that exists.
    ASSERT_TRUE (dist.getParentDirectory().moveFileTo (home.getFolder().getChildFile ("pages")));
    dist = home.getFolder().getChildFile ("pages/dist");
    ASSERT_TRUE (dist.getChildFile ("assets/app.js").existsAsFile());

    for (const auto* path : { "/~/pages/dist/assets/app.js", "/~/notes.txt", "/~root/x.js" })
    {
        EXPECT_TRUE (servePageResource (path, dist).isEmpty()) << path;
        EXPECT_EQ (resolvePageFile (path, dist), juce::File()) << path;
    }

    EXPECT_EQ (text (servePageResource ("/assets/app.js", dist)), "console.log(1);");
}

TEST_F (PageFiles, UsesTheProductDataFolderAndServesNothingWithoutIt)
{
    EXPECT_EQ (getPageFilesFolder(), getProductDataFolder().getChildFile ("ClientResources").getChildFile ("dist"));
    EXPECT_TRUE (servePageResource ("/").isEmpty());
    EXPECT_TRUE (servePageResource ("/index.html").isEmpty());

    // The same calls must work once the files are there, so an earlier miss may not be remembered.
    ASSERT_TRUE (dist.copyDirectoryTo (getPageFilesFolder()));
    EXPECT_EQ (text (servePageResource ("/preset-browser")), "<!doctype html><p>entry</p>");
}

TEST (ResourceLibrary, LooksResourcesUpByTheirFullName)
{
    const auto client = lookupResourceByName ("PageBridgeClient_js");
    ASSERT_NE (client.data, nullptr);
    const std::string script (client.data, client.size);
    EXPECT_NE (script.find ("/*bridge-config*/ null"), std::string::npos);

    const auto module = lookupResourceByName ("PageBridgeModule_js");
    ASSERT_NE (module.data, nullptr);
    EXPECT_NE (std::string (module.data, module.size).find ("export function getNativeFunction"), std::string::npos);

    // Two names with one hash (31 * h + c): only the resource's own name finds it.
    std::string sameHash = "PageBridgeClient_js";
    // Raising one character by 1 adds 31 to the hash and lowering the next by 31 takes it away
    // again: "_j" gives 31 * 95 + 106 = 3051, and its replacement gives 31 * 96 + 75 = 3051.
    const auto at = sameHash.find ("_j");
    sameHash[at] = (char) (sameHash[at] + 1);
    sameHash[at + 1] = (char) (sameHash[at + 1] - 31);
    const auto hash = [] (const std::string& s) { juce::uint32 h = 0; for (auto c : s) h = 31 * h + (juce::uint8) c; return h; };
    // Without a real collision the last name below would be an ordinary miss and prove nothing.
    ASSERT_EQ (hash (sameHash), hash ("PageBridgeClient_js"));

    for (const auto* name : { "", "PageBridgeClient", "pagebridgeclient_js", sameHash.c_str() })
    {
        const auto missing = lookupResourceByName (name);
        EXPECT_EQ (missing.data, nullptr) << name;
        EXPECT_EQ (missing.size, 0u) << name;
    }
    EXPECT_EQ (lookupResourceByName (nullptr).data, nullptr);
}
