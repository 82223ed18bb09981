/*
 * Loads a sentence encoder model and turns texts into vectors through the C interface. When the
 * file is missing or the load fails, the constructor leaves the encoder without a model, and the
 * modelLoaded flag then makes embedding, dimension and stamp return their empty values. While
 * loading, progress lines go to a temporary file that lives as long as the constructor's local
 * log.
 */
#include "ml/bert/SentenceEncoder.h"

#include "core/DataFolders.h"
#include "ml/bert/BertModel.h"
#include "platform/DataFolders.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace vardel::ml
{
namespace
{
    // The loader's progress lines go to a log file of their own, deleted once the model is
    // loaded; its failures go to standard error.
    class LoadLog final : public bert::MessageSink
    {
    public:
        LoadLog()
        {
            auto folder = platform::temporaryFolder();
            // The random name keeps encoders built at the same time on separate files.
            auto candidate = folder.getNonexistentChildFile ("temp_" + juce::String::toHexString (juce::Random().nextInt64()), ".log", false);
            if (folder.isDirectory() && candidate.create().wasOk())
            {
                // Remembered before the open, so the destructor deletes the created file even if
                // fopen fails.
                file = candidate;
                stream = std::fopen (file.getFullPathName().toRawUTF8(), "w");
            }
        }

        ~LoadLog() override
        {
            if (stream != nullptr)
                std::fclose (stream);
            if (file != juce::File())
                file.deleteFile();
        }

        void progress (const std::string& text) override
        {
            // Without a log file, progress goes where the C interface sends it.
            if (stream != nullptr)
                std::fputs (text.c_str(), stream);
            else
                bert::standardStreams().progress (text);
        }

        void error (const std::string& text) override
        {
            bert::standardStreams().error (text);
        }

    private:
        juce::File file;
        std::FILE* stream = nullptr;
    };

    // No model is a normal state: one log line per model file, however many embedders look.
    void logMissingModel (const juce::File& modelFile)
    {
        static std::mutex lock;
        static std::set<juce::String> logged;

        {
            // Held only for the set, so the log line itself is written outside the lock; insert
            // reports false for a path that was already logged.
            const std::lock_guard<std::mutex> guard (lock);
            if (! logged.insert (modelFile.getFullPathName()).second)
                return;
        }

        juce::Logger::writeToLog (SentenceEncoder::missingModelText (modelFile));
    }
}

juce::String SentenceEncoder::missingModelText (const juce::File& modelFile)
{
    return "No sentence encoder model at " + modelFile.getFullPathName() + ": text search runs without sentence vectors.";
}

SentenceEncoder::SentenceEncoder() : SentenceEncoder (getEncoderModelFile()) {}

SentenceEncoder::SentenceEncoder (const juce::File& modelFile)
{
    if (! modelFile.existsAsFile())
    {
        logMissingModel (modelFile);
        return;
    }

    LoadLog log;
    context = bert::loadModel (modelFile.getFullPathName().toRawUTF8(), log);
    modelLoaded = context != nullptr;

    // Taken once, right after loading: later changes to the file on disk do not alter the stamp.
    if (modelLoaded)
        stamp = { bert_n_embd (context), modelFile.getSize(), modelFile.getLastModificationTime().toMilliseconds() };
}

int SentenceEncoder::getDimension() const
{
    return modelLoaded ? stamp.dimension : 0;
}

EncoderStamp SentenceEncoder::getModelStamp() const
{
    return modelLoaded ? stamp : EncoderStamp {};
}

SentenceEncoder::~SentenceEncoder()
{
    release();
}

std::vector<float> SentenceEncoder::embed (std::string text)
{
    if (! modelLoaded)
        return {};

    // Room for maxTokens ids, the two framing ids included; the list is then cut to the count
    // reported, so evaluation sees no padding.
    std::vector<bert_vocab_id> ids ((size_t) maxTokens, 0);
    int32_t count = 0;
    bert_tokenize (context, text.c_str(), ids.data(), &count, maxTokens);
    ids.resize ((size_t) count);

    std::vector<float> vector ((size_t) bert_n_embd (context), 0.0f);
    bert_eval (context, 1, ids.data(), count, vector.data());
    return vector;
}

void SentenceEncoder::release()
{
    bert_free (context);
    // Cleared so that the destructor, which calls this again after an explicit release, does not
    // free the same model twice.
    context = nullptr;
    modelLoaded = false;
}
}
