/*
 * Checks the functions that write generated content into a preset's ValueTree by comparing the
 * tree before and after a call. One helper flattens a tree into a map from path to property text
 * and another returns the entries that differ, so a write to the wrong place fails a test just as
 * a missing write does. Most tests use a small hand-written tree that holds the edge cases, and
 * the last runs the whole writer on the built-in template. Since ValueTree handles share their
 * data, each snapshot has to be a deep copy taken before the call under test.
 */
#include "constants/StateIds.h"
#include "core/ResourceLibrary.h"
#include "ml/ambience/GeneratedPresetWriters.h"
#include "ml/ambience/TextToAssets.h"

#include <gtest/gtest.h>

#include <map>

using namespace vardel;
using namespace vardel::ml;

namespace
{
    // Gives an invalid tree when the resource does not parse, so the caller has to check isValid
    // before comparing anything.
    juce::ValueTree builtInTemplate()
    {
        const auto resource = lookupResourceByName ("AmbienceTemplate_xml");
        const auto xml = juce::parseXML (juce::String::fromUTF8 (resource.data, (int) resource.size));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    /** Every property of the tree under a path of node types and ids. */
    void collect (const juce::ValueTree& node, const juce::String& path, std::map<juce::String, juce::String>& out)
    {
        // The id and the index stand together in the brackets, and whichever is absent adds
        // nothing: a tab label becomes TABLABEL[2], a parameter PARAM[Mode]. Siblings equal in
        // type, id and index would share a key, and the later one would win.
        const auto here = path + "/" + node.getType().toString() + "[" + node[ids::id].toString() + node["index"].toString() + "]";
        for (int i = 0; i < node.getNumProperties(); ++i)
            out[here + "." + node.getPropertyName (i).toString()] = node[node.getPropertyName (i)].toString();
        for (const auto& child : node)
            collect (child, here, out);
    }

    // Returns the properties of the second tree whose text differs from the first, keyed by path
    // and holding the new text.
    std::map<juce::String, juce::String> changes (const juce::ValueTree& before, const juce::ValueTree& after)
    {
        std::map<juce::String, juce::String> a, b, changed;
        collect (before, {}, a);
        collect (after, {}, b);
        // A removed property shows up only in this count, because the loop below walks the second
        // map alone. The count must be taken first, since a[key] inserts an empty entry for each
        // key it does not find.
        EXPECT_EQ (a.size(), b.size());
        for (const auto& [key, value] : b)
            if (a[key] != value)
                changed[key] = value;
        return changed;
    }

    // Holds the cases the writers must tell apart. Mode links to slot #007, while -1 and 1200
    // match no slot; Stray sits directly under its module instead of in CUSTOMPARAMS; the Adsr is
    // nested one level down; and the tab labels have indexes 0 and 2, so index and position
    // differ.
    juce::ValueTree tiny()
    {
        const auto xml = juce::parseXML (R"(<PLUGIN>
  <VWIDGETS>
    <VWIDGET type="CoreEngine" id="Tab1CoreEngine0">
      <PARAMS>
        <PARAM id="Mode" value="0.5" linkIndex="7"/>
        <PARAM id="Level" value="1" linkIndex="-1"/>
        <PARAM id="Pitch" value="0" linkIndex="1200"/>
      </PARAMS>
      <CUSTOMPARAM id="Stray" value="x"/>
      <CUSTOMPARAMS><CUSTOMPARAM id="SamplePaths" value=""/></CUSTOMPARAMS>
      <VWIDGETS>
        <VWIDGET type="Adsr" id="Tab1CoreEngine0:Adsr0">
          <CUSTOMPARAMS><CUSTOMPARAM id="TabIndex" value="0"/></CUSTOMPARAMS>
        </VWIDGET>
      </VWIDGETS>
    </VWIDGET>
  </VWIDGETS>
  <PARAMS><PARAM id="#007" value="0.5"/><PARAM id="#999" value="9"/></PARAMS>
  <CUSTOMDATA><C_E_LABELS><TABLABEL index="0" text="TTP"/><TABLABEL index="2" text=""/></C_E_LABELS></CUSTOMDATA>
</PLUGIN>)");
        return juce::ValueTree::fromXml (*xml);
    }

    // A listener on the root also hears changes in the nodes below it, so one counter covers
    // parameters, slots and labels.
    struct CountingListener : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    };
}

TEST (GeneratedPresetWriters, NestedModulesAreFoundByTheGrandparent)
{
    auto tree = tiny();
    // The nested module is named by its full id, parent prefix included. The check below walks
    // there by position, so it does not depend on the lookup being tested.
    setModuleProperty (tree, ids::CUSTOMPARAM, "TabIndex", "3", "Tab1CoreEngine0:Adsr0");
    EXPECT_EQ (tree.getChildWithName (ids::VWIDGETS).getChild (0).getChildWithName (ids::VWIDGETS).getChild (0)
                   .getChildWithName (ids::CUSTOMPARAMS).getChild (0)[ids::value].toString(), "3");
}

TEST (GeneratedPresetWriters, UnknownModulesPropertiesAndStrayNodesChangeNothing)
{
    // The cases are an unknown module, a known module without the property, and a property node
    // outside the CUSTOMPARAMS list.
    struct Case { juce::String propertyId, moduleId; };
    for (const auto& c : { Case { "SamplePaths", "Tab9CoreEngine0" }, Case { "Missing", "Tab1CoreEngine0" },
                           Case { "Stray", "Tab1CoreEngine0" } })
    {
        const auto before = tiny();
        // A plain assignment would refer to the same nodes, and the comparison would then find no
        // change whatever was written.
        auto after = before.createCopy();
        setModuleProperty (after, ids::CUSTOMPARAM, c.propertyId, "changed", c.moduleId);
        EXPECT_TRUE (changes (before, after).empty()) << c.propertyId << " " << c.moduleId;
    }
}

TEST (GeneratedPresetWriters, TabLabelsByValueAndOnlyExistingTabs)
{
    auto tree = tiny();
    // Index 2 belongs to the second label node, hence getChild (1) below: the label is matched by
    // its index property, not its position.
    setCoreEngineTabLabel (tree, 2, "Wind");
    EXPECT_EQ (tree.getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::C_E_LABELS).getChild (1)["text"].toString(), "Wind");

    const auto before = tree.createCopy();
    // No label has index 4. The equal property counts also show that no node was added for it.
    setCoreEngineTabLabel (tree, 4, "None");
    EXPECT_TRUE (changes (before, tree).empty());
}

TEST (GeneratedPresetWriters, ParameterAndItsLinkedSlot)
{
    auto tree = tiny();
    // These handles refer to the live nodes, so they show later writes without being fetched
    // again.
    const auto slots = tree.getChildWithName (ids::PARAMS);
    const auto params = tree.getChildWithName (ids::VWIDGETS).getChild (0).getChildWithName (ids::PARAMS);

    setModuleParameter (tree, "Tab1CoreEngine0", "Mode", "0");
    EXPECT_EQ (params.getChild (0)[ids::value].toString(), "0");
    EXPECT_EQ (slots.getChildWithProperty (ids::id, "#007")[ids::value].toString(), "0");

    // Links that name no slot set the parameter only.
    for (const auto* parameter : { "Level", "Pitch" })
    {
        // A new snapshot for each parameter keeps the first write out of the second comparison.
        const auto before = tree.createCopy();
        setModuleParameter (tree, "Tab1CoreEngine0", parameter, "0.25");
        const auto changed = changes (before, tree);
        ASSERT_EQ (changed.size(), 1u) << parameter;
        EXPECT_TRUE (changed.begin()->first.contains (juce::String ("[") + parameter + "]"));
    }
    // A link of 1200 must not end up on the highest slot present either.
    EXPECT_EQ (slots.getChildWithProperty (ids::id, "#999")[ids::value].toString(), "9");
}

TEST (GeneratedPresetWriters, AnEqualValueTellsNoListener)
{
    auto tree = tiny();
    CountingListener listener;
    tree.addListener (&listener);
    // Both values are the ones tiny() already holds, and slot #007 holds 0.5 as well, so neither
    // the parameter, its slot nor the label may report a change.
    setModuleParameter (tree, "Tab1CoreEngine0", "Mode", "0.5");
    setCoreEngineTabLabel (tree, 0, "TTP");
    EXPECT_EQ (listener.changes, 0);
    // The listener is destroyed before the tree, having been declared after it, so it is taken off
    // first.
    tree.removeListener (&listener);
}

TEST (GeneratedPresetWriters, TheThirteenCallsChangeJustTheirProperties)
{
    const auto before = builtInTemplate();
    ASSERT_TRUE (before.isValid());
    auto after = before.createCopy();

    std::array<AmbienceLayer, 4> layers { AmbienceLayer { "/f/rain.wav", "Rain", "granular" },
                                          AmbienceLayer { "/f/wind.wav", "Wind", "sampler" },
                                          AmbienceLayer { "/f/traffic.wav", "Traffic", "granular" },
                                          AmbienceLayer { "/f/birds.wav", "Birds", "sampler" } };
    writeAmbienceLayers (after, layers);

    // Only differences are listed, so the template must hold other values than the ones expected
    // here.
    const auto changed = changes (before, after);
    std::map<juce::String, juce::String> expected;
    const auto module = [] (const juce::String& id) { return "/PLUGIN[]/VWIDGETS[]/VWIDGET[" + id + "]"; };
    // Tab ids count from 1 and layers from 0, so Tab1CoreEngine0 takes layers[0]. The label
    // indexes further down count from 0 like the layers.
    for (int n = 1; n <= 4; ++n)
        expected[module ("Tab" + juce::String (n) + "CoreEngine0") + "/CUSTOMPARAMS[]/CUSTOMPARAM[SamplePaths].value"] = layers[(size_t) n - 1].path;
    // Layers go to the pads in pairs, the first of each pair on Y and the second on X.
    expected[module ("XYPad_0") + "/CUSTOMPARAMS[]/CUSTOMPARAM[editableLabelY].value"] = "Rain";
    expected[module ("XYPad_0") + "/CUSTOMPARAMS[]/CUSTOMPARAM[editableLabelX].value"] = "Wind";
    expected[module ("XYPad_1") + "/CUSTOMPARAMS[]/CUSTOMPARAM[editableLabelY].value"] = "Traffic";
    expected[module ("XYPad_1") + "/CUSTOMPARAMS[]/CUSTOMPARAM[editableLabelX].value"] = "Birds";
    for (int n = 0; n < 4; ++n)
        expected["/PLUGIN[]/CUSTOMDATA[]/C_E_LABELS[]/TABLABEL[" + juce::String (n) + "].text"] = layers[(size_t) n].label;
    // Layers 2 and 4 are the sampler ones, whose Mode becomes 0 along with its linked slot. The
    // granular tabs 1 and 3 must show no change of Mode.
    for (int n : { 2, 4 })
    {
        const auto id = "Tab" + juce::String (n) + "CoreEngine0";
        expected[module (id) + "/PARAMS[]/PARAM[Mode].value"] = "0";
        // The link is read from the untouched template, so the slot follows the template's own
        // numbering. A link of 7 would give #007.
        const auto link = before.getChildWithName (ids::VWIDGETS).getChildWithProperty (ids::id, id)
                              .getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, "Mode")[ids::linkIndex].toString();
        expected["/PLUGIN[]/PARAMS[]/PARAM[#" + link.paddedLeft ('0', 3) + "].value"] = "0";
    }
    EXPECT_EQ (changed, expected);
}
