#pragma once

#include "core/JsonFile.h"

#include <map>
#include <memory>
#include <vector>

namespace vardel
{
/** Runs named one-time migrations and records each outcome in its document (serialiser.json).
    An action whose last run succeeded is not run again; a failed one runs at the next start. */
class Serialiser
{
public:
    static constexpr const char* fileName = "serialiser.json";
    static constexpr const char* versionKey = "serialiser_version";
    static constexpr const char* defaultText = R"({"serialiser_version": "1","actions" : []})";

    /** serialiser.json in the product data folder. */
    static juce::File getDefaultFile();

    struct Action
    {
        Action (juce::String actionName, int actionPriority);
        virtual ~Action() = default;

        /** Returns true when the migration is done. */
        virtual bool perform() = 0;

        juce::String name;
        juce::String output { "Default" };
        int priority;
        bool done = false;

    protected:
        /** For an action that rebuilds a file: renames it to its name + ".before-migration" +
            its extension (replacing an older one) instead of deleting it, and returns the
            renamed file; no file when it could not be renamed, and the action must not go on. */
        static juce::File setAsideForRebuild (const juce::File& file);
    };

    Serialiser (juce::File file, juce::Identifier versionKey, juce::String defaultText);

    /** Registers the action under its name; a second action of the same name is dropped. */
    void addAction (std::unique_ptr<Action> action);

    /** Runs every registered action not recorded as done, lowest priority first, and records them. */
    void run();

private:
    void markRecordedActionsDone();
    void record (const Action& action, juce::var& records);

    JsonFile json;
    std::vector<Action*> pending;
    std::vector<Action*> executed;
    std::map<juce::String, std::unique_ptr<Action>> actions;

    JUCE_DECLARE_NON_COPYABLE (Serialiser)
};
}
