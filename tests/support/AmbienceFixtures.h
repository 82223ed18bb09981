#pragma once

#include "ml/ambience/TextToAssets.h"
#include "ml/search/SearchTestSupport.h"
#include "support/FakeWebService.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace vardel::test
{
    /** A delivered language-model key made with `openssl enc -aes-256-cbc -nosalt` from the
        plaintext "sk-test-0123456789abcdef", with its key-decryption key. */
    namespace delivered_key
    {
        inline const juce::String decryptionKey { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f" };
        inline const juce::String iv { "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf" };
        inline const juce::String plaintext { "sk-test-0123456789abcdef" };
        inline const juce::String encrypted = iv + "8e57e0c9f16a76ed57d1f27baf5c2c683f84111579fa50d743a197bc2c5a1703";
        /** "sk-line" CR LF "Injected: yes". */
        inline const juce::String encryptedWithLineBreak = iv + "caae96b23597a336a0d8352945dd942435f5a7186edd7ae2a7b07040ed5112db";
        /** 200 times "k". */
        inline const juce::String encryptedLong = iv +
            "8602235ddc59268f1a0850fa8f7c8ddf9776ea5a3a1be0cecc55c76db108f245e6679078e3b8ce6b4ed7dc57d035bde0"
            "6916d2a186a3a212f4528d6afebe4cbc12877039db21c451b1536b98da91543afea5f9bfbe26f3ad80c6b2fbd857825a"
            "d672d086287bf560f840c6b5edf85710826cb128202bfc43375d538b8d46ac829d306dee32bdadd572bae5f57dec1073"
            "cf949143575b92563852e59ad9348cd3c5fee11dbc94114036a8f4a5ed39ad8ea1c99c1d6c4da7fccecb4105a9a38ff2"
            "db65751f3d68a188117d06230b5bc8d1";
    }

    /** The service's envelope around one model text. */
    inline std::string serviceEnvelope (const std::string& modelText, const std::string& stopReason = "end_turn")
    {
        auto* part = new juce::DynamicObject();
        part->setProperty ("type", "text");
        part->setProperty ("text", juce::String (modelText));
        auto* envelope = new juce::DynamicObject();
        envelope->setProperty ("id", "msg_01");
        envelope->setProperty ("type", "message");
        envelope->setProperty ("content", juce::Array<juce::var> { juce::var (part) });
        envelope->setProperty ("stop_reason", juce::String (stopReason));
        return juce::JSON::toString (juce::var (envelope), true).toStdString();
    }

    /** A generator on test files, the hashing embedder and a fake language-model service,
        whose catalogue holds the sound files given (each big enough to be embedded). */
    struct AmbienceGeneratorRig
    {
        ScopedStudioRoot root;
        juce::File resources = root.getRoot().getChildFile ("ttpResources");
        juce::File sounds = root.getRoot().getChildFile ("Factory Assets");
        FakeWebService service;
        FakeResources embedded;
        std::shared_ptr<ml::TextToAssets> generator;
        /** The key-decryption key setting the generator is made with. */
        juce::String keyDecryptionKey = delivered_key::decryptionKey;
        /** Whether the encoder's model file exists. */
        bool withModel = true;
        /** Where the prompt is read from (default: the embedded test resources). */
        ml::PromptFormatter::ResourceLookup promptLookup;

        ml::LanguageModelSettings settings (int timeoutMs = 10000) const
        {
            return { service.getOrigin() + "/v1/messages", keyDecryptionKey, timeoutMs };
        }

        /** Makes the generator (its load ended) over these collection names; files of names
            given in `present` exist in the factory folder and are embedded. */
        ml::TextToAssets& make (const juce::StringArray& collection, const juce::StringArray& present = {}, bool waitForLoad = true)
        {
            embedded.byName[ml::AmbienceCatalogue::collectionResourceName] = collectionJson (collection);
            embedded.byName[ml::AmbienceCatalogue::examplesResourceName] = R"({"presets": []})";
            embedded.byName[ml::TextToAssets::promptResourceName] =
                "Assets:\n{{assets}}\nScene: {{soundscape}}\nExamples:\n{{examples}}";

            resources.createDirectory();
            if (withModel)
                resources.getChildFile (".ttpmodel").replaceWithText ("model");
            else
                resources.getChildFile (".ttpmodel").deleteFile();

            ml::TextToAssets::Setup setup;
            setup.embedder = std::make_unique<HashingEmbedder>();
            setup.files = { resources.getChildFile (".ttfEmbCache"), resources.getChildFile (".ttfStatus"), 2000 };
            setup.resources = { embedded, embedded.byName[ml::AmbienceCatalogue::collectionResourceName].size() };
            setup.promptLookup = promptLookup ? promptLookup : ml::PromptFormatter::ResourceLookup (embedded);
            setup.modelFile = resources.getChildFile (".ttpmodel");
            setup.service = settings();
            generator = std::make_shared<ml::TextToAssets> (std::move (setup));
            if (waitForLoad)
                generator->waitForThreadToExit (10000);

            if (! present.isEmpty())
            {
                juce::Array<juce::File> files;
                for (const auto& name : present)
                {
                    const auto file = sounds.getChildFile (name + ".wav");
                    makeSparseFile (file, ml::AmbienceCatalogue::minimumAssetBytes);
                    files.add (file);
                }
                generator->rebuildAssets (files);
            }
            generator->encryptedApiKey = delivered_key::encrypted;
            return *generator;
        }

        /** The service answers every plan request with this model text. */
        void answerWith (const std::string& modelText, const std::string& stopReason = "end_turn")
        {
            service.route ("POST", "/v1/messages", FakeWebService::Reply::json (200, serviceEnvelope (modelText, stopReason)));
        }

        size_t requestCount() const { return service.receivedAt ("/v1/messages").size(); }
    };
}
