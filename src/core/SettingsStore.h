#pragma once

#include "core/JsonFile.h"
#include "core/SettingsKeys.h"
#include "core/SharedJsonFile.h"

#include <mutex>
#include <vector>

/** The settings document settings.json: values by key under "settings".

    Any thread may read and write; one lock guards the document. Every write saves the whole
    file, and the program and all plug-in instances share it: a write first takes the file's
    inter-process lock and the document as it is on disk now, so one instance never drops the
    keys another one wrote meanwhile. */
class SettingsStore
{
public:
    static constexpr const char* fileName = "settings.json";
    static constexpr const char* versionKey = "settings_version";
    static constexpr const char* defaultText = R"({"settings_version": "2","settings" : []})";

    /** Opens (or creates) the document in the given file. */
    explicit SettingsStore (juce::File settingsFile);

    /** The store of settings.json in the product data folder, opened on first use. */
    static SettingsStore& getInstance();
    static juce::File getDefaultFile();

    /** The value of key, or void when the key, the "settings" object or the document is missing.
        Objects and arrays come back as copies of their own. */
    juce::var getValue (const juce::Identifier& key) const;

    /** Sets key (replacing a "settings" that is not an object by an empty one) and saves. */
    void setValue (const juce::Identifier& key, const juce::var& value);

    void setSettingsVersion (const juce::String& version);

    const juce::File& getFile() const noexcept { return json.getFile(); }

    struct StartupDefault
    {
        const char* key;
        juce::var value;
    };

    /** The keys written with their defaults at start-up when missing, in the order written. */
    static const std::vector<StartupDefault>& getStartupDefaults();

    /** Writes each start-up default whose key has no value, in table order. */
    void writeMissingStartupDefaults();

private:
    void change (const std::function<void (juce::DynamicObject& root)>& edit);

    mutable std::mutex lock;
    JsonFile json;
    SharedJsonFile shared;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
