/*
 * Runs registered migrations that the JSON document does not list as done, then writes their
 * outcomes back to it. The map owns the actions by name, while the pending and executed lists only
 * point into it during a run. All actions must be added before run(), which first copies the
 * recorded done flags onto them and saves once at the end.
 */
#include "core/Serialiser.h"

#include "core/DataFolders.h"

#include <algorithm>

namespace vardel
{
namespace
{
    const juce::Identifier actionsProperty ("actions"), actionProperty ("action"), doneProperty ("done"),
                           priorityProperty ("priority"), executedAtProperty ("executedAt"), outputProperty ("output");
}

juce::File Serialiser::getDefaultFile()
{
    return juce::File (joinPath (getProductDataFolder().getFullPathName(), fileName));
}

Serialiser::Action::Action (juce::String actionName, int actionPriority)
    : name (std::move (actionName)), priority (actionPriority)
{
}

juce::File Serialiser::Action::setAsideForRebuild (const juce::File& file)
{
    // The name stays in the same folder: "data.json" becomes "data.before-migration.json".
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".before-migration" + file.getFileExtension());
    return file.moveFileTo (aside) ? aside : juce::File();
}

Serialiser::Serialiser (juce::File file, juce::Identifier versionKeyToUse, juce::String defaultTextToUse)
    : json (std::move (file), std::move (versionKeyToUse), std::move (defaultTextToUse))
{
}

void Serialiser::addAction (std::unique_ptr<Action> action)
{
    // For a name already present, try_emplace leaves the pointer unmoved, so the second action is
    // destroyed when this method returns.
    if (action != nullptr)
        actions.try_emplace (action->name, std::move (action));
}

void Serialiser::markRecordedActionsDone()
{
    const auto* records = json.getRoot().getProperty (actionsProperty, {}).getArray();
    if (records == nullptr)
        return;

    for (const auto& entry : *records)
    {
        // var equality: true and 1 both count as done.
        if (entry.getProperty (doneProperty, {}) != juce::var (true))
            continue;

        // Records of actions that are no longer registered are passed over and stay in the
        // document.
        if (auto registered = actions.find (entry.getProperty (actionProperty, {}).toString()); registered != actions.end())
            registered->second->done = true;
    }
}

void Serialiser::record (const Action& action, juce::var& records)
{
    // The object is reference counted; the var made from it below takes ownership.
    auto* entry = new juce::DynamicObject();
    entry->setProperty (priorityProperty, action.priority);
    entry->setProperty (actionProperty, action.name);
    entry->setProperty (doneProperty, action.done);
    entry->setProperty (executedAtProperty, juce::Time::getCurrentTime().toString (true, true, true, true));
    entry->setProperty (outputProperty, action.output);

    auto& list = *records.getArray();
    for (auto& existing : list)
    {
        // An action keeps one record: a retry replaces the entry of the failed attempt in place.
        if (existing.getProperty (actionProperty, {}).toString() == action.name)
        {
            existing = juce::var (entry);
            return;
        }
    }

    list.add (juce::var (entry));
}

void Serialiser::run()
{
    executed.clear();
    markRecordedActionsDone();

    for (auto& [name, action] : actions)
        if (! action->done)
            pending.push_back (action.get());

    // The map yields the actions in name order, and the stable sort keeps that order among equal
    // priorities.
    std::stable_sort (pending.begin(), pending.end(), [] (const Action* a, const Action* b) { return a->priority < b->priority; });

    for (auto* action : pending)
    {
        try
        {
            action->done = action->perform();
        }
        catch (const std::exception& failure)
        {
            // A throwing action counts as failed, and the ones after it still run. Its message
            // goes into the record.
            action->done = false;
            action->output = "Failed: " + juce::String (failure.what());
        }

        executed.push_back (action);
    }

    pending.clear();

    auto* root = json.getRoot().getDynamicObject();
    if (executed.empty() || root == nullptr)
    {
        executed.clear();
        return;
    }

    // Copies of an array var share one array, so what record() adds through this copy also reaches
    // the document.
    auto records = root->getProperty (actionsProperty);
    if (! records.isArray())
    {
        records = juce::Array<juce::var>();
        root->setProperty (actionsProperty, records);
    }

    for (const auto* action : executed)
        record (*action, records);

    executed.clear();
    json.saveOrReport();
}
}
