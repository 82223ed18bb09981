/*
 * Writes the module catalogue out as text and compares it with the stored listing, so a renamed,
 * reordered, added or dropped identifier fails at the first line that differs. The lines are built
 * in the listing's order, and two helpers format the default value and the restriction to one
 * module. Lookup by type name is checked last.
 */
#include "ModuleIdentifierListing.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"

#include <gtest/gtest.h>

namespace moduleids = vardel::moduleids;

namespace
{
juce::String render (const juce::var& value)
{
    // Booleans come first because a JUCE var gives "1" as the text of true, while the listing has
    // the word itself.
    if (value.isBool())
        return (bool) value ? "true" : "false";

    // Quotes keep the string "-1" apart from the number -1, which would read: number -1.
    return value.isString() ? "\"" + value.toString() + "\"" : "number " + value.toString();
}

juce::String only (const moduleids::Identifier& identifier)
{
    return identifier.onlyOnModuleId != nullptr ? juce::String (" only ") + identifier.onlyOnModuleId : juce::String();
}

// The catalogue written out in the form of the listing.
juce::StringArray listCatalogue()
{
    juce::StringArray lines;
    lines.add ("types = " + vardel::types::allModuleTypes.joinIntoString (", "));
    lines.add ("outputModuleIds = " + vardel::types::outputModuleIds.joinIntoString (", "));

    for (const auto& module : moduleids::getCatalogue())
    {
        lines.add (module.type + " version " + module.version);

        for (const auto& p : module.parameters)
            lines.add (module.type + " P " + p.id + only (p));

        for (const auto& c : module.customParameters)
            lines.add (module.type + " C " + c.id + " = " + render (c.defaultValue) + only (c));

        for (auto* g : module.panelControls)
            lines.add (module.type + " G " + g);
    }

    lines.add ("engineTypeNames = " + moduleids::engineTypeNames.joinIntoString (", "));
    lines.add ("triggerNoteNames = " + moduleids::triggerNoteNames.joinIntoString (", "));
    lines.add ("Vehicle triggerNoteNames = " + moduleids::Vehicle::triggerNoteNames.joinIntoString (", "));
    lines.add ("morphaneTriggerNoteNames = " + moduleids::morphaneTriggerNoteNames.joinIntoString (", "));

    for (const auto& [mode, text] : moduleids::segmentationModeNames)
        lines.add ("segmentationModeNames " + juce::String (mode) + " = " + text);

    for (const auto& [method, text] : moduleids::analysisMethodNames)
        lines.add ("analysisMethodNames " + juce::String (method) + " = " + text);

    lines.add ("xyPadTypeNames = " + moduleids::xyPadTypeNames.joinIntoString (", "));
    return lines;
}
}

TEST (ModuleIdentifiers, TheCatalogueMatchesTheListingLineByLine)
{
    const auto expected = juce::StringArray::fromLines (moduleIdentifierListing);
    const auto actual = listCatalogue();

    // The listing ends in a line break, so expected has an extra empty last line; actual gives an
    // empty string past its end and matches it.
    for (int i = 0; i < juce::jmax (expected.size(), actual.size()); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "line " << i + 1;

    // Equal addresses mean the lookup returns the catalogue's own entry, not a copy.
    EXPECT_EQ (moduleids::findInCatalogue ("XYPadPolar"), &moduleids::getCatalogue()[19]);
    EXPECT_EQ (moduleids::findInCatalogue ("xypadpolar"), nullptr);
}
