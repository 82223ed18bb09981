// A second process for the tests of the files that all running instances share. It runs with
// the data root it inherits (VARDEL_STUDIO_ROOT) and does one thing per call:
//
//   settings-loop <key> <count>      sets key to 0, 1, ... (a negative count: until killed)
//   settings-keys <prefix> <count>   sets <prefix>0 .. <prefix>count-1, each to its number
//   relinks-add <from> <to> ...      adds the pairs to the sample relinks
//   relinks-resolve <path>           prints the relinked path
//   asset-saves <folder> <prefix> <n> adds AMBAir_<prefix><i>.wav of the folder to the ambience
//                                    cache one rebuild at a time (i = 0 .. n-1)
//   watch-embeds <resources> <sounds> <go> <name> ...
//                                    waits for <go> to exist, then runs the factory-assets watcher
//                                    on <sounds> with a generator over the named collection and the
//                                    cache and status in <resources> until the status is written
//                                    and a while after; prints how many texts it embedded
//   user-lock-names                  prints the account file's two lock names, one a line
//   user-refresh <token>             stores a new refresh token
//   user-identity <json> <ready> <go> takes the account, creates <ready>, waits for <go> to
//                                    exist, then applies the account record and saves
//   user-logout                      signs the account out
//   user-show                        prints the refresh token, user id and e-mail, one a line

#include "core/SampleRelinks.h"
#include "core/SettingsStore.h"
#include "editor/browser/FavouritesStore.h"
#include "ml/FactoryAssetsWatcher.h"
#include "ml/search/AmbienceCatalogue.h"
#include "web/User.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>

namespace
{
// The test embedder's stamp, so that both processes' vectors count as one encoder's. It counts
// its calls, each taking delayMs.
struct ConstantEmbedder final : vardel::ml::TextEmbedder
{
    explicit ConstantEmbedder (int delay = 0) : delayMs (delay) {}

    std::vector<float> embed (std::string) override
    {
        juce::Thread::sleep (delayMs);
        ++calls;
        return std::vector<float> (16, 0.25f);
    }
    int getDimension() const override { return 16; }
    vardel::ml::EncoderStamp getModelStamp() const override { return { 16, 1234, 5678 }; }

    const int delayMs;
    std::atomic<int> calls { 0 };
};

/** The ambience collection resource listing the names. */
std::string collectionOf (const juce::StringArray& names)
{
    juce::Array<juce::var> list;
    for (const auto& n : names)
        list.add (n);
    auto* object = new juce::DynamicObject();
    object->setProperty ("assetNames", list);
    return juce::JSON::toString (juce::var (object)).toStdString();
}

bool waitForFile (const juce::File& file, int timeoutMs, bool withContent = false)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (file.existsAsFile() && (! withContent || file.getSize() > 0))
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

int watchEmbeds (const juce::File& resources, const juce::File& sounds, const juce::File& go, const juce::StringArray& names)
{
    const auto collection = collectionOf (names);
    const std::string examples = R"({"presets": []})", prompt = "{{assets}} {{soundscape}} {{examples}}";
    const auto lookup = [&] (const char* name)
    {
        const auto& text = juce::String (name) == vardel::ml::AmbienceCatalogue::collectionResourceName ? collection
                         : juce::String (name) == vardel::ml::AmbienceCatalogue::examplesResourceName  ? examples
                                                                                                        : prompt;
        return EmbeddedResource { text.data(), text.size() };
    };

    // Slow enough that two instances' first checks overlap.
    auto embedder = std::make_unique<ConstantEmbedder> (100);
    const auto& calls = embedder->calls;

    vardel::ml::TextToAssets::Setup setup;
    setup.embedder = std::move (embedder);
    setup.files = { resources.getChildFile (".ttfEmbCache"), resources.getChildFile (".ttfStatus"), 10000 };
    setup.resources = { lookup, collection.size() };
    setup.promptLookup = lookup;
    setup.modelFile = resources.getChildFile (".ttpmodel");
    auto generator = std::make_shared<vardel::ml::TextToAssets> (std::move (setup));
    generator->waitForThreadToExit (10000);

    if (! waitForFile (go, 20000))
        return 1;

    bool written = false;
    {
        vardel::ml::FactoryAssetsWatcher watcher (sounds, 50, generator);
        written = waitForFile (resources.getChildFile (".ttfStatus"), 30000, true);
        // Time for this instance's own check after the other's.
        juce::Thread::sleep (1500);
    }
    std::printf ("%d\n", calls.load());
    return written ? 0 : 1;
}

int saveAssets (const juce::File& folder, const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add ("AMBAir_" + prefix + juce::String (i));
    const auto collection = collectionOf (names);

    juce::CriticalSection lock;
    ConstantEmbedder embedder;
    vardel::ml::AmbienceCatalogue catalogue (lock, embedder, vardel::ml::getSharedUniversalCategorySystem(),
                                             vardel::ml::AmbienceCatalogue::defaultFiles(),
                                             { [&collection] (const char*) { return EmbeddedResource { collection.data(), collection.size() }; },
                                               collection.size() });
    catalogue.loadCollectionNames();
    for (const auto& n : names)
        if (! catalogue.rebuildAssets ({ folder.getChildFile (n + ".wav") }, {}, {}))
            return 1;
    return 0;
}

int runUser (const juce::StringArray& args)
{
    const auto command = args[0];
    auto* user = User::acquireInstance();
    int result = 0;

    if (command == "user-lock-names" && args.size() == 1)
    {
        std::puts (user->getUserFileLockName().toRawUTF8());
        std::puts (user->getRefreshLockName().toRawUTF8());
    }
    else if (command == "user-refresh" && args.size() == 2)
    {
        user->setRefreshToken (args[1]);
    }
    else if (command == "user-identity" && args.size() == 4)
    {
        juce::File (args[2]).create();
        for (int waited = 0; ! juce::File (args[3]).exists() && waited < 20000; waited += 5)
            juce::Thread::sleep (5);
        user->setUserData (juce::JSON::parse (args[1]));
    }
    else if (command == "user-logout" && args.size() == 1)
    {
        user->logOut();
    }
    else if (command == "user-show" && args.size() == 1)
    {
        for (const auto& value : { user->getRefreshToken(), user->getUserId(), user->getUserEmail() })
            std::puts (value.toRawUTF8());
    }
    else
    {
        std::fputs ("unknown command\n", stderr);
        result = 2;
    }

    User::releaseInstance();
    return result;
}

int run (const juce::StringArray& args)
{
    const auto command = args[0];

    if (command == "settings-loop" && args.size() == 3)
    {
        const int count = args[2].getIntValue();
        for (int i = 0; count < 0 || i < count; ++i)
            SettingsStore::getInstance().setValue (args[1], i);
        return 0;
    }

    if (command == "settings-keys" && args.size() == 3)
    {
        for (int i = 0; i < args[2].getIntValue(); ++i)
            SettingsStore::getInstance().setValue (args[1] + juce::String (i), i);
        return 0;
    }

    if (command == "relinks-add" && args.size() >= 3 && args.size() % 2 == 1)
    {
        std::vector<SampleRelink> pairs;
        for (int i = 1; i + 1 < args.size(); i += 2)
            pairs.push_back ({ args[i], args[i + 1] });
        SampleRelinks::getInstance().addRelinks (pairs);
        return 0;
    }

    if (command == "relinks-resolve" && args.size() == 2)
    {
        std::puts (SampleRelinks::getInstance().resolve (args[1]).toRawUTF8());
        return 0;
    }

    if (command == "favourites-add" && args.size() == 4)
    {
        // Favourites <prefix>0 .. <prefix><count - 1> one by one, each a change of the shared file;
        // one that met the other writer's lock past the time-out is asked again, as a user would.
        FavouritesStore store { juce::File (args[1]) };
        int refused = 0;
        for (int i = 0; i < args[3].getIntValue(); ++i)
            while (! store.setPresetFavourite (args[2] + juce::String (i), true))
                if (++refused > 50)
                    return 1;
        std::printf ("%d refused\n", refused);
        return 0;
    }

    if (command == "asset-saves" && args.size() == 4)
        return saveAssets (juce::File (args[1]), args[2], args[3].getIntValue());

    if (command == "watch-embeds" && args.size() >= 5)
    {
        juce::StringArray names (args);
        names.removeRange (0, 4);
        return watchEmbeds (juce::File (args[1]), juce::File (args[2]), juce::File (args[3]), names);
    }

    if (command.startsWith ("user-"))
        return runUser (args);

    std::fputs ("unknown command\n", stderr);
    return 2;
}
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The account file's delayed save runs on JUCE's timers.
    juce::MessageManager::getInstance();
    const int result = args.isEmpty() ? 2 : run (args);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
