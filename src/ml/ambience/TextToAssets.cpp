/*
 * Turns a description of a soundscape into four sound layers, with a language model choosing among
 * ranked assets. A background thread loads the prompt, example presets, collection names and
 * embeddings cache, then signals loadFinished, which generating, rebuilding and reloading wait
 * for. generateAmbience cleans and embeds the text, ranks the catalogue, sends the candidate names
 * to the service and maps the returned names back to files. The load and generateAmbience hold the
 * same lock, to which the catalogue also gets a reference.
 */
#include "ml/ambience/TextToAssets.h"

#include "core/DataFolders.h"
#include "ml/bert/SentenceEncoder.h"
#include "ml/search/SharedInstance.h"

#include <limits>
#include <stdexcept>

namespace vardel::ml
{
TextToAssets::Setup TextToAssets::Setup::product()
{
    Setup setup;
    setup.embedder = std::make_unique<SentenceEncoder>();
    setup.modelFile = getEncoderModelFile();
    return setup;
}

TextToAssets::TextToAssets() : TextToAssets (Setup::product()) {}

// The embedder must not be null, since it is dereferenced for the catalogue. C++ initialises
// members in their order in the class, not in this list, so lock and embedder must be declared
// ahead of catalogue. An empty promptLookup or post falls back to the built-in resources or
// postMessage.
TextToAssets::TextToAssets (Setup setup)
    : juce::Thread ("TTAThread"),
      embedder (std::move (setup.embedder)),
      modelAvailable (setup.modelFile.getFullPathName().isNotEmpty() && setup.modelFile.existsAsFile()),
      catalogue (lock, *embedder, getSharedUniversalCategorySystem(), std::move (setup.files), std::move (setup.resources)),
      promptLookup (setup.promptLookup ? std::move (setup.promptLookup)
                                       : PromptFormatter::ResourceLookup ([] (const char* n) { return lookupResourceByName (n); })),
      service (std::move (setup.service)),
      post (setup.post ? std::move (setup.post) : decltype (setup.post) (postMessage))
{
    startThread();
}

TextToAssets::~TextToAssets()
{
    // The load checks for exit between its steps: wait for it rather than kill it.
    try
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("Error stopping thread: " + juce::String (e.what()));
    }
}

void TextToAssets::run()
{
    // Signals on each way out of run, early returns and exceptions included; otherwise waitForLoad
    // would go on waiting. The signal therefore means that loading has ended, not that it
    // succeeded. The object sits outside the try block, so the lock is free again by then.
    struct SignalAtEnd
    {
        juce::WaitableEvent& event;
        ~SignalAtEnd() { event.signal(); }
    } signalAtEnd { loadFinished };

    // Built-in resources that fail stop the load, never the process.
    try
    {
        const juce::ScopedLock scope (lock);

        if (threadShouldExit())
            return;
        systemPrompt = PromptFormatter::loadResource (promptResourceName, promptLookup);

        if (threadShouldExit())
            return;
        catalogue.loadExamplePresets();

        if (threadShouldExit())
            return;
        catalogue.loadCollectionNames();

        if (threadShouldExit())
            return;
        if (const auto cache = getResourceFile (".ttfEmbCache"); cache.existsAsFile())
            catalogue.loadEmbeddingsCache (cache);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("TextToAssets: loading stopped: " + juce::String (e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog ("TextToAssets: loading stopped");
    }
}

juce::File TextToAssets::getResourceFile (const juce::String& name) const
{
    const auto& files = catalogue.getFiles();
    if (name == ".ttfEmbCache")
        return files.cache;
    if (name == ".ttfStatus")
        return files.status;
    return files.cache.getSiblingFile (name);
}

bool TextToAssets::isModelAvailable() const
{
    return modelAvailable;
}

void TextToAssets::addAsset (const juce::File& file)
{
    catalogue.addAsset (file);
}

// Waits in steps of 50 ms so that a calling JUCE thread told to exit gets false instead of
// blocking on. A caller that is not a JUCE thread stays until the load ends.
bool TextToAssets::waitForLoad()
{
    // Before the load has read the collection list, every file would be skipped.
    while (! loadFinished.wait (50))
        if (juce::Thread::currentThreadShouldExit())
            return false;
    return true;
}

bool TextToAssets::rebuildAssets (const juce::Array<juce::File>& files)
{
    if (! isModelAvailable() || ! waitForLoad())
        return false;

    return catalogue.rebuildAssets (files, [this] (bool isNowAvailable) { notifyAvailabilityStatus (isNowAvailable); },
                                    [] { return juce::Thread::currentThreadShouldExit(); });
}

bool TextToAssets::reloadCatalogue()
{
    if (! waitForLoad())
        return false;
    // Taken only after the wait: run needs this lock to finish loading, so waiting with it held
    // could block both for good.
    const juce::ScopedLock scope (lock);
    return catalogue.loadEmbeddingsCache (getResourceFile (".ttfEmbCache"));
}

void TextToAssets::addListener (Listener* listener)
{
    listeners.add (listener);
    listenerUpdater.listenerAdded();
}

void TextToAssets::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void TextToAssets::notifyAvailabilityStatus (bool isNowAvailable)
{
    available = isNowAvailable;
    // The listener call reads the stored flag rather than the argument, so one that runs late
    // reports the state at that moment.
    listenerUpdater.post ([this] (Listener& l) { l.availabilityStatusChanged (available.load()); });
}

const juce::String& TextToAssets::outputSchema()
{
    static const juce::String schema = R"({
    "type": "object",
    "properties": {
        "labels": { "type": "array", "items": { "type": "string" } },
        "assets": { "type": "array", "items": { "type": "string" } }
    },
    "required": ["labels", "assets"],
    "additionalProperties": false
})";
    return schema;
}

juce::String TextToAssets::cleanDescription (const juce::String& description)
{
    juce::StringArray tokens;
    // Quotes keep a phrase in one token, so a minus drops it whole: Rain -"light wind" Forest
    // becomes " rain forest", with a space ahead of each word.
    tokens.addTokens (description.toLowerCase(), " ", "\"");

    juce::String cleaned;
    for (const auto& token : tokens)
        if (token.isNotEmpty() && ! token.startsWithChar ('-'))
            cleaned << " " << token;
    return cleaned;
}

AmbienceAnswer TextToAssets::requestAmbienceLayers (const juce::String& cleanedDescription, const juce::StringArray& candidateNames,
                                                    const juce::StringArray& examples)
{
    const auto key = decryptApiKey (encryptedApiKey, service.keyDecryptionKey);

    AmbienceRequest request;
    request.prompt = systemPrompt;
    request.soundscape = cleanedDescription;
    request.assets = candidateNames;
    request.examples = examples;
    request.model = modelId;
    request.maxTokens = 1024;
    request.temperature = 0.0f;
    request.outputSchema = outputSchema();

    const auto response = post (service, key, PromptFormatter::formatAmbienceRequest (request));
    return parseAmbienceAnswer (&response);
}

const AssetRecord* TextToAssets::findByVector (const juce::String& name)
{
    const auto query = embedder->embed (name.toStdString());

    const AssetRecord* best = nullptr;
    // Starting at the lowest float accepts even a negative score, so a poor match still beats
    // none; with no records the result is null. On a tie the later record wins because of >=.
    auto bestScore = std::numeric_limits<float>::lowest();
    for (const auto& [category, records] : catalogue.getRecords())
    {
        for (const auto& record : records)
        {
            // Vectors of another length score 0 rather than read past either end.
            const auto score = AmbienceCatalogue::denseScore (record.embedding, query);
            if (score >= bestScore)
            {
                bestScore = score;
                best = &record;
            }
        }
    }
    return best;
}

AmbienceResult TextToAssets::generateAmbience (const juce::String& description)
{
    waitForLoad();
    // Held until the paths are copied, because findByVector returns a pointer to a record rather
    // than a copy.
    const juce::ScopedLock scope (lock);
    AmbienceResult result;

    try
    {
        const auto cleaned = cleanDescription (description);
        const auto query = embedder->embed (cleaned.toStdString());
        const auto examples = catalogue.findNearestExamples (query);

        auto candidates = catalogue.rankAssets (cleaned, query, "Ambience");
        // These go behind the Ambience assets, so the name search below finds the Ambience one
        // first when both groups hold the same name.
        for (auto& record : catalogue.rankAssets (cleaned, query, "Other"))
            candidates.push_back (std::move (record));

        juce::StringArray names;
        for (const auto& candidate : candidates)
            names.add (candidate.assetName);

        const auto answer = requestAmbienceLayers (cleaned, names, examples);

        for (int i = 0; i < 4; ++i)
        {
            const auto& name = answer.assets[i];
            const auto& label = answer.labels[i];

            const AssetRecord* chosen = nullptr;
            for (const auto& candidate : candidates)
                if (candidate.assetName == name)
                {
                    chosen = &candidate;
                    break;
                }

            auto& layer = result.layers[(size_t) i];
            // The model may return a name that was not offered; the best-scoring record of the
            // whole catalogue then stands in, and the path stays empty if there is none.
            if (chosen == nullptr)
                chosen = findByVector (name);
            layer.path = chosen != nullptr ? chosen->fileName : juce::String();
            // A label deep FOREST becomes Deep forest; an empty one stays empty.
            layer.label = label.substring (0, 1).toUpperCase() + label.substring (1).toLowerCase();
            layer.engine = "granular";
        }
    }
    catch (const AnthropicAPIException& e)
    {
        // Both specific exceptions derive from std::exception, so their handlers stand ahead of
        // the general one; behind it, their own status and details would be lost.
        result.status = 3;
        result.message = juce::String::fromUTF8 (e.what());
        result.details = e.getDetails();
    }
    catch (const LLMJsonParseException& e)
    {
        result.status = 4;
        result.message = juce::String::fromUTF8 (e.what());
        result.details = e.getDetails();
    }
    catch (const std::exception& e)
    {
        // Also reached by the std::invalid_argument that decryptApiKey throws for a key that is
        // not hexadecimal.
        result.status = 7;
        result.message = juce::String::fromUTF8 (e.what());
        result.details.clear();
    }

    return result;
}

std::shared_ptr<TextToAssets> getSharedTextToAssets()
{
    static SharedInstance<TextToAssets> holder;
    return holder.get();
}
}
