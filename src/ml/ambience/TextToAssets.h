#pragma once

#include "ml/TextEmbedder.h"
#include "ml/ambience/AsyncListenerUpdater.h"
#include "ml/ambience/LanguageModelService.h"
#include "ml/ambience/PromptFormatter.h"
#include "ml/search/AmbienceCatalogue.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace vardel::ml
{
    /** One layer of a generated ambience. */
    struct AmbienceLayer
    {
        juce::String path;      // empty when no asset was found
        juce::String label;
        juce::String engine { "granular" };
    };

    /** What generateAmbience gives: the four layers, or a failure (status 3 service, 4 the
        model's answer in another form, 7 anything else) with its text and details. */
    struct AmbienceResult
    {
        std::array<AmbienceLayer, 4> layers;
        int status = 0;
        juce::String message;
        ErrorDetails details;
    };

    /** The ambience generator: turns a description into four layers of factory ambience
        sounds. Its thread "TTAThread" loads the prompt, the examples, the collection list and
        the cached catalogue once; a generation runs on the caller's thread, under `lock`, for the
        whole exchange with the language-model service. Listener calls arrive on the message
        thread. One per process (getSharedTextToAssets). */
    class TextToAssets : public juce::Thread
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void availabilityStatusChanged (bool available) = 0;
            virtual void preparationProgress (int current, int total, juce::String label) = 0;
        };

        /** What the generator is made from; the default is the product's own. */
        struct Setup
        {
            std::unique_ptr<TextEmbedder> embedder;
            AmbienceCatalogue::Files files = AmbienceCatalogue::defaultFiles();
            AmbienceCatalogue::Resources resources = AmbienceCatalogue::builtInResources();
            PromptFormatter::ResourceLookup promptLookup;
            juce::File modelFile;
            LanguageModelSettings service = LanguageModelSettings::fromDeployment();
            /** Sends a request to the service (postMessage when unset). */
            std::function<ServiceResponse (const LanguageModelSettings&, const juce::String& apiKey, const juce::String& body)> post;

            static Setup product();
        };

        static constexpr const char* promptResourceName = "AmbienceGeneratorPrompt_txt";

        TextToAssets();
        explicit TextToAssets (Setup setup);
        ~TextToAssets() override;

        void run() override;

        virtual juce::File getResourceFile (const juce::String& name) const;
        virtual bool isModelAvailable() const;
        virtual void addAsset (const juce::File& file);

        /** Embeds the files and saves the cache; stops (false) when the calling thread is asked
            to exit. The generator is unavailable meanwhile. */
        bool rebuildAssets (const juce::Array<juce::File>& files);
        /** Reloads the catalogue from the cache file (after the file was changed elsewhere). */
        bool reloadCatalogue();

        bool isAvailable() const noexcept { return available.load(); }

        /** Waits for the start-up load (never while holding `lock`, which the load takes); false
            when the calling thread is asked to exit first. */
        bool waitForLoad();

        /** The delivered key, encrypted; the caller serialises writing it with its generations. */
        juce::String encryptedApiKey;

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** Never throws. */
        AmbienceResult generateAmbience (const juce::String& description);

        void notifyAvailabilityStatus (bool isNowAvailable);

        /** Throws AnthropicAPIException, LLMJsonParseException or std::invalid_argument. */
        AmbienceAnswer requestAmbienceLayers (const juce::String& cleanedDescription, const juce::StringArray& candidateNames,
                                              const juce::StringArray& examples);

        /** Lower case; tokens at blanks ("..." is one token) without those starting with "-",
            each after one blank. */
        static juce::String cleanDescription (const juce::String& description);

        /** The plan's JSON Schema. */
        static const juce::String& outputSchema();

        /** Guards the catalogue, the examples, the collection and the prompt. */
        juce::CriticalSection lock;

        AmbienceCatalogue& getCatalogue() noexcept { return catalogue; }
        const juce::String& getSystemPrompt() const noexcept { return systemPrompt; }
        const juce::String modelId { languageModelId };
        const LanguageModelSettings& getServiceSettings() const noexcept { return service; }

    private:
        /** The asset of the best dot product with the name's vector over every category; of
            equal scores the last scanned. */
        const AssetRecord* findByVector (const juce::String& name);

        std::unique_ptr<TextEmbedder> embedder;
        bool modelAvailable = false;
        AmbienceCatalogue catalogue;
        PromptFormatter::ResourceLookup promptLookup;
        const LanguageModelSettings service;
        const decltype (Setup::post) post;
        juce::String systemPrompt;

        /** Set when the start-up load has ended, however it ended. */
        juce::WaitableEvent loadFinished { true };

        std::atomic<bool> available { true };
        juce::ListenerList<Listener> listeners;
        AsyncListenerUpdater<Listener> listenerUpdater { listeners };

        JUCE_DECLARE_NON_COPYABLE (TextToAssets)
    };

    /** The process's live generator, made when none is live. */
    std::shared_ptr<TextToAssets> getSharedTextToAssets();
}
