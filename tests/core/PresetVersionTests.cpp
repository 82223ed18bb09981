/*
 * Checks the version rules for a preset's ValueTree: reading a version as a number, refusing
 * presets that are too old, stamping the plugin version and updating the Morphane record. The
 * trees are built in memory by small helpers, so no preset file is involved. A refusal opens a
 * JUCE alert window; tests that reach one are skipped when DISPLAY is unset, and takeShownAlert
 * reads and closes the window before the next case.
 */
#include "core/PresetVersion.h"
#include "constants/StateIds.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ids = vardel::ids;

namespace
{
// Builds a child with its key in the id property and its data in value. The type is a parameter
// because some of the functions look at it and others go by the id alone.
juce::ValueTree record (const juce::Identifier& type, const juce::String& recordId, const juce::String& value)
{
    juce::ValueTree child (type);
    child.setProperty (ids::id, recordId, nullptr);
    child.setProperty (ids::value, value, nullptr);
    return child;
}

juce::ValueTree presetWithVersion (const juce::String& version)
{
    juce::ValueTree plugin (ids::PLUGIN);
    plugin.appendChild (juce::ValueTree (ids::VWIDGETS), nullptr);
    plugin.appendChild (record (ids::PLUGINDATA, "PluginVersion", version), nullptr);
    return plugin;
}

juce::ValueTree module (const juce::String& type, const juce::String& moduleId)
{
    juce::ValueTree node (ids::VWIDGET);
    node.setProperty (ids::type, type, nullptr);
    node.setProperty (ids::id, moduleId, nullptr);
    return node;
}

// Looks at direct children only, and counts a child when both its type and its id match.
int countRecords (const juce::ValueTree& tree, const juce::Identifier& type, const juce::String& recordId)
{
    int count = 0;
    for (const auto& child : tree)
        if (child.hasType (type) && child.getProperty (ids::id).toString() == recordId)
            ++count;
    return count;
}

// Tells only that the variable is set, not that a window can really be opened there.
bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

/** The version alert on screen, if one is; closes it so that each test starts without one. */
struct ShownAlert
{
    juce::String title, message;
    bool shown = false;
};

ShownAlert takeShownAlert()
{
    ShownAlert result;
    auto* manager = juce::ModalComponentManager::getInstance();

    // Counts down, so that closing an alert does not shift the components still to be visited.
    for (int i = manager->getNumModalComponents(); --i >= 0;)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
        {
            // The window keeps its message in the label it reads out: title + ". " + message.
            const auto prefix = alert->getName() + ". ";
            result.title = alert->getName();
            result.shown = true;
            for (auto* child : alert->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().startsWith (prefix))
                    result.message = label->getText().substring (prefix.length());
            alert->exitModalState (0);
        }
    }

    // Leaving the modal state does not remove the window at once. Running the loop briefly lets
    // that finish, so the next call does not find the same alert.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return result;
}
}

TEST (PresetVersion, TheRuleComparesTheDigitsWithTheDotsRemoved)
{
    // digits is the number read once the dots are gone, and loads tells whether it reaches 17, the
    // reading of 0.0.17. So 2.0.0 gives 200 and loads, while 1.0 gives 10 and does not.
    struct Case { const char* version; int digits; bool loads; };
    const Case cases[] = {
        { "3.2.1",       321,     true },
        { "0.0.17",      17,      true },
        { "2.0.0",       200,     true },
        { "3.2.1-rc",    321,     true },
        { "0.0.9",       9,       false },
        { "1.0",         10,      false },   // newer than 0.0.17 as a version, refused all the same
        { "0.1.0",       10,      false },
        { "",            0,       false },
        { "beta",        0,       false },
        { " 0.0.18",     18,      true },    // leading white space is skipped
        { "+1.7",        17,      true },
        { "-3.2.1",      -321,    false },
        { "0.0.1 7",     1,       false },   // reading stops at the space
        { "99999.99999", INT_MAX, true },    // too large for an int: clamped
    };

    // Reading the number opens no window, so this part runs before the display is asked for.
    for (const auto& c : cases)
        EXPECT_EQ (readVersionDigits (c.version), c.digits) << c.version;

    if (! hasDisplay())
        GTEST_SKIP() << "a refused preset opens an alert window: run under xvfb-run";

    for (const auto& c : cases)
    {
        EXPECT_EQ (checkPresetVersion (presetWithVersion (c.version), "3.2.1"), c.loads) << c.version;
        // An alert must appear exactly when the preset is refused. Taking it also closes it, so it
        // cannot be counted for the next row.
        EXPECT_EQ (takeShownAlert().shown, ! c.loads) << c.version;
    }
}

TEST (PresetVersion, RefusedPresetShowsTheMismatchAlert)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the alert is a window: run under xvfb-run";

    // Without a version record the version reads as empty, which counts as 0 and is refused. In
    // the message the line under "Preset Version:" is then blank.
    juce::ValueTree noRecord (ids::PLUGIN);

    EXPECT_FALSE (checkPresetVersion (noRecord, "3.2.1"));

    const auto alert = takeShownAlert();
    ASSERT_TRUE (alert.shown);
    EXPECT_EQ (alert.title, "Preset Version Mismatch");
    EXPECT_EQ (alert.message, "The preset you have tried to load is out-of-date\n\nPreset Version:\n\n\nPresets older than:\n0.0.17"
                              "\n\n Cannot be loaded with this plugin version:\n3.2.1");
    // The program's version is the first argument and the preset's the second; both are strings,
    // so a swap would still compile.
    EXPECT_EQ (getPresetVersionMismatchMessage ("3.2.1", "0.0.9"),
               "The preset you have tried to load is out-of-date\n\nPreset Version:\n0.0.9\n\nPresets older than:\n0.0.17"
               "\n\n Cannot be loaded with this plugin version:\n3.2.1");
}

TEST (PresetVersion, StampingReplacesTheVersionRecord)
{
    auto tree = presetWithVersion ("0.0.9");
    tree.appendChild (record (ids::PLUGINDATA, "PluginVersion", "1.0"), nullptr);   // duplicate left by older programs
    tree.appendChild (record (ids::CUSTOMDATA, "Other", "kept"), nullptr);

    // The tree starts with four children: the module list, two version records and the other
    // record. Stamping removes both version records and appends one, which leaves three, and the
    // second stamp replaces the first.
    stampPluginVersion (tree, "3.2.1");
    stampPluginVersion (tree, "3.2.2");

    EXPECT_EQ (countRecords (tree, ids::PLUGINDATA, "PluginVersion"), 1);
    EXPECT_EQ (getPluginVersion (tree), "3.2.2");
    // The new record is appended at the end, not put where the old one stood.
    EXPECT_EQ (tree.getChild (tree.getNumChildren() - 1).getProperty (ids::value).toString(), "3.2.2");
    EXPECT_EQ (tree.getNumChildren(), 3);
    EXPECT_TRUE (tree.getChildWithName (ids::VWIDGETS).isValid());
    EXPECT_EQ (tree.getChildWithName (ids::CUSTOMDATA).getProperty (ids::value).toString(), "kept");
    EXPECT_EQ (readVersionDigits (getPluginVersion (tree)), 322);
}

TEST (PresetVersion, RecordsAreFoundByIdWhateverTheirType)
{
    juce::ValueTree tree (ids::PLUGIN);
    EXPECT_EQ (getPluginVersion (tree), "");
    EXPECT_EQ (getMorphaneVersion (tree), "");

    // The first record with the id decides, whatever its type, so 2.0.0 is read although a
    // PLUGINDATA record follows with 0.0.1.
    tree.appendChild (record ("SOMETHINGELSE", "PluginVersion", "2.0.0"), nullptr);
    tree.appendChild (record (ids::PLUGINDATA, "PluginVersion", "0.0.1"), nullptr);
    tree.appendChild (record (ids::PLUGINDATA, "MorphaneVersion", "0"), nullptr);

    EXPECT_EQ (getPluginVersion (tree), "2.0.0");
    EXPECT_EQ (getMorphaneVersion (tree), "0");
}

TEST (PresetVersion, MorphaneRecordIsBroughtUpToDateForTopLevelMorphaneModules)
{
    // A null stored means that no record is written. A missing, empty or 0 record becomes 1 when a
    // Morphane module stands at the top level, a higher one such as 2 is kept, and a nested
    // Morphane does not count.
    struct Case { const char* name; const char* stored; bool topLevel; bool nested; const char* expected; };
    const Case cases[] = {
        { "no record",         nullptr, true,  false, "1" },
        { "record 0",          "0",     true,  false, "1" },
        { "empty record",      "",      true,  false, "1" },
        { "record 2",          "2",     true,  false, "2" },
        { "record 1",          "1",     true,  false, "1" },
        { "nested Morphane",   nullptr, false, true,  "" },
        { "no Morphane",       "0",     false, false, "0" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree (ids::PLUGIN), modules (ids::VWIDGETS);
        modules.appendChild (module ("CoreEngine", "CoreEngine0"), nullptr);
        if (c.topLevel)
            modules.appendChild (module ("Morphane", "Morphane0"), nullptr);
        if (c.nested)
        {
            auto outer = module ("CoreEngine", "CoreEngine1");
            juce::ValueTree inner (ids::VWIDGETS);
            inner.appendChild (module ("Morphane", "CoreEngine1:Morphane0"), nullptr);
            outer.appendChild (inner, nullptr);
            modules.appendChild (outer, nullptr);
        }
        tree.appendChild (modules, nullptr);
        if (c.stored != nullptr)
            tree.appendChild (record (ids::VWIDGETDATA, "MorphaneVersion", c.stored), nullptr);

        // createCopy makes a deep copy. A plain copy of a ValueTree shares its data, so it would
        // change along with the tree and the comparison below would prove nothing.
        const auto before = tree.createCopy();
        checkMorphaneVersion (tree);

        EXPECT_EQ (getMorphaneVersion (tree), c.expected) << c.name;
        EXPECT_LE (countRecords (tree, ids::VWIDGETDATA, "MorphaneVersion"), 1) << c.name;
        // No record and an empty expected version count as equal, so the nested row also has to
        // come out unchanged, without a record being added.
        if (juce::String (c.expected) == juce::String (c.stored == nullptr ? "" : c.stored))
        {
            EXPECT_TRUE (tree.isEquivalentTo (before)) << c.name << ": left untouched";
        }
    }
}

TEST (PresetVersion, SettingTheMorphaneVersionUpdatesOnlyAVwidgetDataRecord)
{
    juce::ValueTree tree (ids::PLUGIN);
    // This record has the right id but another type. The setter leaves it alone and adds a
    // VWIDGETDATA record, which the second call updates instead of adding one more.
    tree.appendChild (record (ids::PLUGINDATA, "MorphaneVersion", "0"), nullptr);

    setMorphaneVersion (tree);
    setMorphaneVersion (tree);

    EXPECT_EQ (countRecords (tree, ids::VWIDGETDATA, "MorphaneVersion"), 1);
    EXPECT_EQ (tree.getChildWithName (ids::VWIDGETDATA).getProperty (ids::value).toString(), "1");
    // The first record with the id still decides what is read.
    EXPECT_EQ (getMorphaneVersion (tree), "0");
}
