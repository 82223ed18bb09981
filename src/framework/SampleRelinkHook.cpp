/*
 * Redirects the sample paths of engine modules through a relink table, in both places where a
 * module's node keeps them: its SAMPLE children and a text with one path per line. For a whole
 * state the table is first brought up to date with its file; for a single module it is used as
 * loaded, which spares a file check per module. Edits go straight into the given tree, without
 * undo.
 */
#include "framework/SampleRelinkHook.h"

#include "core/SampleRelinks.h"
#include "core/SampleResolution.h"
#include "framework/ModuleParameterIds.h"
#include "constants/StateIds.h"

namespace vardel
{
namespace
{
    /** The relinked form of a stored path, or the empty text when the table does not move it. */
    juce::String relinkedPath (SampleRelinks& relinks, const juce::String& stored)
    {
        const auto converted = toWindowsDataPath (stored);
        const auto resolved = relinks.resolve (converted);
        // Compared with the converted text, not the stored one; otherwise a mere change of path
        // form would count as a relink.
        return resolved != converted ? resolved : juce::String();
    }
}

SampleRelinkHook::SampleRelinkHook (SampleRelinks* table) : relinks (table) {}

SampleRelinks& SampleRelinkHook::getRelinks() const
{
    return relinks != nullptr ? *relinks : SampleRelinks::getInstance();
}

void SampleRelinkHook::applyToState (Context& context, Result&)
{
    auto& table = getRelinks();
    // Must come before the empty test: a table that was empty in memory may have gained entries in
    // its file.
    table.reloadIfChanged();

    if (table.isEmpty())
        return;

    for (const auto& child : context.state.getChildWithName (ids::VWIDGETS))
        if (isEngineNode (child))
            relinkModuleSamples (child, table);
}

void SampleRelinkHook::applyToVwidget (juce::ValueTree& vwidgetNode, Result&)
{
    if (! isEngineNode (vwidgetNode))
        return;

    auto& table = getRelinks();

    if (! table.isEmpty())
        relinkModuleSamples (vwidgetNode, table);
}

int relinkModuleSamples (const juce::ValueTree& vwidgetNode, SampleRelinks& relinks)
{
    auto count = 0;
    const auto customParameters = vwidgetNode.getChildWithName (ids::CUSTOMPARAMS);

    for (auto sample : customParameters.getChildWithName (ids::SAMPLES))
    {
        const auto relinked = relinkedPath (relinks, sample[ids::path].toString());

        if (relinked.isNotEmpty())
        {
            sample.setProperty (ids::path, relinked, nullptr);
            ++count;
        }
    }

    auto samplePaths = customParameters.getChildWithProperty (ids::id, moduleids::CoreEngine::SamplePaths);

    if (! samplePaths.isValid())
        return count;

    // Lines end at LF, CR or CRLF; the rewritten text joins them with LF.
    auto lines = juce::StringArray::fromLines (samplePaths[ids::value].toString());
    auto linesChanged = 0;

    for (auto& line : lines)
    {
        const auto relinked = relinkedPath (relinks, line);

        if (relinked.isNotEmpty())
        {
            line = relinked;
            ++linesChanged;
        }
    }

    // Written only after a real change, so an untouched text keeps its own line endings.
    if (linesChanged > 0)
        samplePaths.setProperty (ids::value, lines.joinIntoString ("\n"), nullptr);

    // A sample moved in both places counts twice: one node and one line give 2.
    return count + linesChanged;
}
}
