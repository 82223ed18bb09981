/*
 * Exercises the perform area on a test host: writing and applying templates, placing panels,
 * listing template files, the editor entries, and following a newly set host state. Tests that
 * load through the dropdown write template files into the rig's folder, refresh the list and pick
 * by id, where an id is the file's one-based position in the sorted list. A slot belongs to a
 * module when its name equals the module's id, so results are read from several places that must
 * agree: the slot tree, the module list, the host's modules and the alerts and messages the rig
 * recorded.
 */
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "views/PerformAreaRig.h"
#include "support/XmlFixtures.h"

#include <gtest/gtest.h>

using namespace vardel;
using vardel::test::PerformAreaRig;

namespace
{
    // The type comes first, so the braced pairs in the tests read type, then id.
    struct Entry { juce::String type, id; };

    /** A template tree of modules (type and id only, as a reader uses them) and slots. */
    juce::ValueTree makeTemplate (const std::vector<Entry>& modules, const juce::StringArray& slotNames,
                                  const juce::Identifier& rootType = ids::TEMPLATE)
    {
        // The root type is a parameter so that a test can build a tree that is well formed but not
        // a template.
        juce::ValueTree root (rootType), list (ids::VWIDGETS), layout ("LAYOUT");

        for (const auto& entry : modules)
            list.appendChild (juce::ValueTree (ids::VWIDGET, { { ids::type, entry.type }, { ids::id, entry.id } }), nullptr);

        // Counts the slots and not the modules. The two lists are filled independently, which lets
        // a test give them different orders, lengths or names.
        int index = 0;
        for (const auto& name : slotNames)
        {
            // Bounds are stored as text in the order x, y, width, height. Slot 0 gets "20 10 86
            // 96" and slot 1 "120 10 86 96", so slots 86 wide and 100 apart do not overlap.
            layout.appendChild (juce::ValueTree ("SLOT", { { "name", name }, { "index", index },
                                                           { "bounds", juce::String (20 + 100 * index) + " 10 86 96" } }),
                                nullptr);
            ++index;
        }

        // Modules go in before the layout, the same child order the save test expects of a written
        // file.
        root.appendChild (list, nullptr);
        root.appendChild (layout, nullptr);
        return root;
    }

    // A failed ASSERT in here leaves this helper and not the test that called it: the test is
    // marked as failed but runs on.
    void writeTemplate (const juce::File& file, const juce::ValueTree& tree)
    {
        // Names such as "sub/deeper/Nested.vtl" need their folders made first.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (PerformanceArea::writeTemplateFile (*tree.createXml(), file));
    }

    // Comparing the whole tree as text covers names, indexes, bounds and child order in one check.
    juce::String layoutText (PerformanceArea& area) { return area.layout.layoutTree.toXmlString(); }
    juce::String moduleListText (PerformanceArea& area) { return area.moduleList.toXmlString(); }

    // Reads the stored tree and not the slot components, so a slot without a module is listed too.
    juce::StringArray slotNames (PerformanceArea& area)
    {
        juce::StringArray names;
        for (const auto& slot : area.layout.layoutTree)
            names.add (slot["name"].toString());
        return names;
    }
}

// Saves four modules with known bounds, checks the file as text and as a tree, then wrecks the
// area and loads the file back. Both halves compare with the same ids and bounds.
TEST (PerformanceArea, SavedTemplateHasTheFileFormatAndGivesTheSameAreaBack)
{
    PerformAreaRig rig;
    auto& area = *rig.area;

    const juce::StringArray types { "XYPad", "XYPadPolar", "MacroSlider", "TriggerButton" };
    juce::StringArray ids;
    for (const auto& type : types)
        ids.add (rig.addModule (type));

    // addModule leads to a panel through the rig's placer, and the panel gets its slot. The loop
    // below dereferences those slots, so a missing one has to stop the test here.
    ASSERT_EQ (area.layout.slots.size(), 4);
    // The second pad is shrunk from the placer's 240 x 280 to 160 x 200, so a load that lost the
    // stored bounds and fell back to the panel's own size would show.
    const juce::Rectangle<int> moved[] = { { 10, 20, 240, 280 }, { 260, 20, 160, 200 }, { 430, 30, 86, 96 }, { 520, 30, 76, 96 } };
    for (int i = 0; i < 4; ++i)
        area.layout.getSlot (ids[i])->setBounds (moved[i]);

    const auto file = rig.templates.getChildFile ("Pads.vtl");
    writeTemplate (file, juce::ValueTree::fromXml (*area.createTemplateState()));

    // JUCE's text format: the XML header, CRLF line ends, attributes wrapped at 60 columns.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TEMPLATE>\r\n"));
    // With the CRLF pairs taken out, a line feed that is left over must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_LT (text.indexOf ("<VWIDGETS>"), text.indexOf ("<LAYOUT>"));
    // The long id forces the wrap. With its leading space, the name attribute (XYPadPolar, a dash
    // and 32 hex digits) takes 51 characters and index 10 more; 61 is past 60, so bounds starts a
    // new line under name.
    EXPECT_TRUE (text.contains ("index=\"1\"\r\n          bounds=\"260 20 160 200\"/>"));

    const auto saved = juce::ValueTree::fromXml (text);
    ASSERT_EQ (saved.getNumChildren(), 2);
    const auto savedModules = saved.getChild (0), savedLayout = saved.getChild (1);
    ASSERT_TRUE (savedModules.hasType (ids::VWIDGETS));
    ASSERT_TRUE (savedLayout.hasType ("LAYOUT"));
    ASSERT_EQ (savedModules.getNumChildren(), 4);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (types[i]);
        EXPECT_EQ (savedModules.getChild (i)[ids::type].toString(), types[i]);
        EXPECT_EQ (savedModules.getChild (i)[ids::id].toString(), ids[i]);
        // A saved module carries its parameters, unlike the bare entries of makeTemplate, although
        // applying a template uses just the type and the id.
        EXPECT_TRUE (savedModules.getChild (i).getChildWithName (ids::PARAMS).isValid());
        EXPECT_EQ (savedLayout.getChild (i)["name"].toString(), ids[i]);
        // Properties read back from XML are strings, hence the cast before comparing with a
        // number.
        EXPECT_EQ ((int) savedLayout.getChild (i)["index"], i);
        EXPECT_EQ (savedLayout.getChild (i)["bounds"].toString(), moved[i].toString());
    }

    // Applied again after the area changed, it gives the same modules in the same slots.
    area.clearLayout();
    // An extra slider that the template does not know. Applying has to remove it, or the counts of
    // four below fail.
    rig.addModule ("MacroSlider");
    area.refreshTemplateList();
    // Pads.vtl is the one file in the folder, so its id is 1. The default answer 0 means Switch.
    rig.choose (1);

    // One alert is the switch question alone; a refusal would have added a second.
    EXPECT_EQ (rig.alerts.size(), 1u);
    ASSERT_EQ (area.layout.slots.size(), 4);
    EXPECT_TRUE (layoutText (area) == savedLayout.toXmlString());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (types[i]);
        auto* module = rig.host.getVwidget (ids[i]);
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->getState()[ids::type].toString(), types[i]);
        // The placer gives a panel just to modules whose parent is the area's id, so a recreated
        // module without this value would have no panel in its slot.
        EXPECT_EQ ((int) module->getCustomParameter ("parent")->getValue(), 1);
        auto* slot = area.layout.getSlot (ids[i]);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->getBounds(), moved[i]);
        // The placer sets the module's id as the panel's component id, which is how the panel can
        // be found inside its slot.
        EXPECT_NE (slot->findChildWithID (ids[i]), nullptr);
        EXPECT_EQ (area.moduleList.getChild (i)[ids::id].toString(), ids[i]);
    }
    EXPECT_EQ (area.moduleList.getNumChildren(), 4);
    EXPECT_EQ (rig.actions.messages, juce::StringArray { "analyticsEventTemplateSelected:Pads" });
    EXPECT_EQ (area.selectedTemplateId, 1);
}

// Saves under three typed names, then into a place where no file can be made, and checks the
// names, the dropdown and the alert.
TEST (PerformanceArea, ASavedTemplateGetsItsExtensionAndAFailedSaveSaysWhere)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    rig.addModule ("XYPad");

    // Typed without the extension (or with another), the template is still written as one.
    for (const auto* typed : { "Mine", "Mine.txt", "Other.VTL" })
    {
        const auto chosen = rig.templates.getChildFile (typed);
        ASSERT_TRUE (area.saveTemplate (chosen)) << typed;
        EXPECT_TRUE (PerformanceArea::templateFileFor (chosen).existsAsFile()) << typed;
        // hasFileExtension ignores case, so "Other.VTL" passes this line in either event. The
        // check bites for "Mine" and "Mine.txt", which must not appear under the typed name.
        EXPECT_FALSE (chosen.existsAsFile() && ! chosen.hasFileExtension ("vtl")) << typed;
    }
    EXPECT_EQ (PerformanceArea::templateFileFor (rig.templates.getChildFile ("Mine")).getFileName(), "Mine.vtl");
    EXPECT_EQ (PerformanceArea::templateFileFor (rig.templates.getChildFile ("Mine.txt")).getFileName(), "Mine.txt.vtl");
    // The extension is compared with its case: "VTL" does not count as "vtl", so the extension is
    // added once more.
    EXPECT_EQ (PerformanceArea::templateFileFor (rig.templates.getChildFile ("Other.VTL")).getFileName(), "Other.VTL.vtl");
    // The test does not refresh the list itself; the three entries come from the saves.
    EXPECT_EQ (area.layoutSelector.getNumItems(), 3);
    EXPECT_TRUE (rig.alerts.empty());

    // A folder that cannot be written: nothing listed anew, and the alert names the file.
    const auto blocked = rig.templates.getChildFile ("blocked");
    // An ordinary file takes the name of the parent folder, so creating something below it fails
    // whatever rights the user running the test has.
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder would be"));
    EXPECT_FALSE (area.saveTemplate (blocked.getChildFile ("Lost")));
    ASSERT_EQ (rig.alerts.size(), 1u);
    // The message has to give the path that was tried, with the added extension, and not the name
    // as typed.
    EXPECT_TRUE (rig.alerts[0].getMessage().contains (blocked.getChildFile ("Lost.vtl").getFullPathName())) << rig.alerts[0].getMessage();
    EXPECT_EQ (area.layoutSelector.getNumItems(), 3);
}

TEST (PerformanceArea, PanelsWithoutStoredBoundsTakeTheNextFreePlace)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    // The places expected below are worked out for this width.
    ASSERT_EQ (area.layout.getWidth(), 600);

    // The placer's sizes: pads 240 x 280, macro sliders 86 x 96, trigger buttons 76 x 96.
    const std::pair<const char*, juce::Rectangle<int>> added[] {
        { "XYPad", { 0, 0, 240, 280 } },
        { "XYPad4Zone", { 240, 0, 240, 280 } },
        { "MacroSlider", { 480, 0, 86, 96 } },
        { "TriggerButton", { 480, 96, 76, 96 } },
        { "XYPadPolar", { 0, 280, 240, 280 } },
    };

    juce::Array<juce::Rectangle<int>> placed;
    // Order matters, since each panel is placed around those before it. The slider ends at 480 +
    // 86 = 566, inside 600. The trigger button beside it would end at 642, so it goes under the
    // slider at y 96. The last pad would reach 720 at x 480, so it starts a new row at y 280.
    for (const auto& [type, expected] : added)
    {
        const auto id = rig.addModule (type);
        auto* slot = area.layout.getSlot (id);
        ASSERT_NE (slot, nullptr) << type;
        EXPECT_EQ (slot->getBounds(), expected) << type;
        for (const auto& other : placed)
            EXPECT_FALSE (other.intersects (slot->getBounds())) << type << " overlaps " << other.toString();
        placed.add (slot->getBounds());
    }

    // The slot of a module that is gone (the last sound's, kept by a load without a layout of
    // its own) leaves its place free.
    area.layout.layoutTree.appendChild (juce::ValueTree ("SLOT", { { "name", "XYPad-gone" }, { "index", 8 }, { "bounds", "240 280 240 280" } }), nullptr);
    // The polar pad covers x 0 to 240 from y 280 down, so the next free place begins at x 240,
    // exactly where the leftover slot lies. Had that slot counted, the pad would have landed
    // elsewhere.
    const auto next = rig.addModule ("XYPad");
    ASSERT_NE (area.layout.getSlot (next), nullptr);
    EXPECT_EQ (area.layout.getSlot (next)->getBounds(), juce::Rectangle<int> (240, 280, 240, 280));

    // A stored slot keeps its place, even over another.
    juce::ValueTree stored ("SLOT", { { "name", "XYPad-stored" }, { "index", 9 }, { "bounds", "10 10 240 280" } });
    // The slot must be in the tree before the module is added, because the panel looks for stored
    // bounds when it is placed.
    area.layout.layoutTree.appendChild (stored, nullptr);
    // Built by hand and not through addModule, which makes up a random id: here the id has to
    // equal the stored slot's name.
    auto module = ModuleRegistry::create ("XYPad", "XYPad-stored");
    auto* parent = module->getCustomParameter (ids::parentCustomParameter);
    parent->node.setProperty (parent->property, area.areaParentId, nullptr);
    // The parent value must reach the state before the copy is taken, or the placer would not see
    // the module as one of this area's.
    module->writeParametersToState();
    rig.host.addVwidgetFromState (module->getState().createCopy());
    ASSERT_NE (area.layout.getSlot ("XYPad-stored"), nullptr);
    // These bounds overlap the first pad at 0, 0, which shows that the search for a free place is
    // skipped for a stored slot.
    EXPECT_EQ (area.layout.getSlot ("XYPad-stored")->getBounds(), juce::Rectangle<int> (10, 10, 240, 280));
}

TEST (PerformanceArea, FreePlacesAreFoundTopToBottomThenLeftToRight)
{
    using R = juce::Rectangle<int>;
    struct Row
    {
        const char* name;
        std::vector<R> taken;
        int width;
        R expected;
        // Zero stands for no limit on the height. It comes last so that rows without a limit can
        // leave it out.
        int height = 0;
    };

    const R pad (0, 0, 100, 100);
    // Under the short neighbour, x 250 at the top would end at 350, past 260; at y 40 the panel
    // fits from 150 to 250. With a slot at 30, 30 the spot 130, 0 is free too, yet the result is
    // 130, 30: the panel lines up with the top of its neighbour. In the last row the panel ends at
    // 30 + 100 = 130, within 150.
    const Row rows[] {
        { "empty", {}, 300, { 0, 0, 100, 100 } },
        { "right of the first", { { 0, 0, 100, 100 } }, 300, { 100, 0, 100, 100 } },
        { "a gap at the origin", { { 100, 0, 100, 100 } }, 300, { 0, 0, 100, 100 } },
        { "wraps below at the width", { { 0, 0, 100, 100 }, { 100, 0, 100, 100 }, { 200, 0, 100, 100 } }, 300, { 0, 100, 100, 100 } },
        { "under a short neighbour", { { 0, 0, 150, 100 }, { 150, 0, 100, 40 } }, 260, { 150, 40, 100, 100 } },
        { "no width: to the right", { { 0, 0, 100, 100 }, { 100, 0, 100, 100 } }, 0, { 200, 0, 100, 100 } },
        { "wider than the area: to the right", { { 0, 0, 100, 100 } }, 50, { 100, 0, 100, 100 } },
        { "a stored slot moved off the origin", { { 30, 30, 100, 100 } }, 300, { 130, 30, 100, 100 } },
        { "below, inside the height", { { 0, 0, 100, 100 }, { 100, 0, 100, 100 } }, 200, { 0, 100, 100, 100 }, 200 },
        { "a gap that fits the height", { { 0, 0, 100, 120 }, { 100, 0, 100, 30 } }, 200, { 100, 30, 100, 100 }, 150 },
    };

    // The overlap check stands apart from the table, so a wrong expected value that covers a taken
    // place fails as well.
    for (const auto& row : rows)
    {
        const juce::Array<R> taken (row.taken.data(), (int) row.taken.size());
        const auto found = PerformanceArea::findFreePlace (pad, taken, row.width, row.height);
        EXPECT_EQ (found, row.expected) << row.name << ": " << found.toString();
        for (const auto& r : row.taken)
            EXPECT_FALSE (r.intersects (found)) << row.name;
    }
}

// When nothing free is left inside the height, overlap is allowed and the smallest covered area
// wins, so unlike the test above this one does not check for overlap.
TEST (PerformanceArea, AFullAreaPlacesThePanelInsideWhereItCoversLeast)
{
    using R = juce::Rectangle<int>;
    const R pad (0, 0, 100, 100);
    // In the first row y 50 is the lowest start for 100 pixels in 150, covering 100 x 50 = 5000 on
    // either side; the left one wins the tie. In the second, 60, 20 covers 40 x 80 of the big
    // panel and 60 x 40 of the small one, 5600 in all, against 7600 at 60, 0 and 8000 at 0, 20.
    const struct { const char* name; std::vector<R> taken; int width, height; R expected; } rows[] {
        // Below would leave the area: half over the first panel instead.
        { "a row filled", { { 0, 0, 100, 100 }, { 100, 0, 100, 100 } }, 200, 150, { 0, 50, 100, 100 } },
        { "a small panel's corner", { { 0, 0, 100, 100 }, { 100, 0, 60, 60 } }, 160, 120, { 60, 20, 100, 100 } },
        { "no width known", { { 0, 0, 100, 100 } }, 0, 100, { 100, 0, 100, 100 } },
    };

    for (const auto& row : rows)
    {
        const juce::Array<R> taken (row.taken.data(), (int) row.taken.size());
        const auto found = PerformanceArea::findFreePlace (pad, taken, row.width, row.height);
        EXPECT_EQ (found, row.expected) << row.name << ": " << found.toString();
        // The right edge is left unchecked because the row with no known width goes past it on
        // purpose.
        EXPECT_LE (found.getBottom(), row.height) << row.name;
    }
}

// Loads one good template, then tries files that each break the rules in some way, and checks
// after each try that slots, module list, host modules, selection and messages are as before.
TEST (PerformanceArea, RefusedTemplatesChangeNothing)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    // Gives the host an engine, so that the template using its id collides with a real module.
    // Master is there without being created by the test.
    ASSERT_NE (rig.host.createVwidget ("CoreEngine", "Tab1"), nullptr);
    ASSERT_NE (rig.host.getVwidget ("Tab1CoreEngine0"), nullptr);
    ASSERT_NE (rig.host.getVwidget ("Master"), nullptr);

    const juce::String macro ("MacroSlider-00000000000000000000000000000001"), pad ("XYPad-00000000000000000000000000000002");
    // The slots are listed in the opposite order to the modules, so the check after loading shows
    // that the layout's own order is kept.
    writeTemplate (rig.templates.getChildFile ("A Good.vtl"),
                   makeTemplate ({ { "MacroSlider", macro }, { "XYPad", pad } }, { pad, macro }));

    struct Case { const char* file; juce::String text; };
    const auto xmlOf = [] (const juce::ValueTree& tree) { return tree.toXmlString(); };
    // The leading letters fix the sorted order, giving these files the ids 2 to 9 after "A Good".
    // D and E use an allowed type, so the fault is an id the host already holds; F uses an id the
    // host does not hold, so the fault is the type.
    const Case cases[] = {
        { "B count mismatch.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "MacroSlider-a" }, { "MacroSlider", "MacroSlider-b" } }, { "MacroSlider-a" })) },
        { "C slot naming no id.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "MacroSlider-a" }, { "MacroSlider", "MacroSlider-b" } }, { "MacroSlider-a", "ghost" })) },
        { "D master id.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "Master" } }, { "Master" })) },
        { "E engine id.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "Tab1CoreEngine0" } }, { "Tab1CoreEngine0" })) },
        { "F engine type.vtl", xmlOf (makeTemplate ({ { "CoreEngine", "Tab2CoreEngine0" } }, { "Tab2CoreEngine0" })) },
        { "G doubled id.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "MacroSlider-a" }, { "MacroSlider", "MacroSlider-a" } }, { "MacroSlider-a", "MacroSlider-b" })) },
        { "H broken xml.vtl", "<?xml version=\"1.0\"?>\n<TEMPLATE><VWIDGETS><VWIDGET type=\"MacroSlider\" id=\"MacroSlider-a\"" },
        { "I preset root.vtl", xmlOf (makeTemplate ({ { "MacroSlider", "MacroSlider-a" } }, { "MacroSlider-a" }, "PRESET")) },
    };

    // Written as raw text, since the file with broken XML could not be made from a tree.
    for (const auto& c : cases)
        ASSERT_TRUE (rig.templates.getChildFile (c.file).replaceWithText (c.text));

    area.refreshTemplateList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // With a template loaded first there is something to lose, and a selection to go back to.
    rig.choose (1);
    ASSERT_EQ (slotNames (area), (juce::StringArray { pad, macro }));
    ASSERT_EQ (area.selectedTemplateId, 1);

    // Taken once before the loop, so damage done by one file also fails the files after it.
    const auto layoutBefore = layoutText (area), listBefore = moduleListText (area);
    const auto hostBefore = rig.hostIds();
    const auto messagesBefore = rig.actions.messages;

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].file);
        const auto asked = rig.alerts.size();
        rig.choose (i + 2);

        // The question comes first and the refusal follows the answer. The lines below index both
        // alerts, so the count has to hold before they run.
        ASSERT_EQ (rig.alerts.size(), asked + 2);
        EXPECT_EQ (rig.alerts[asked].getTitle(), "Template Switch");
        // This reference points into the rig's vector and may dangle once another alert is
        // recorded, so it must not be used past the next pick.
        const auto& refusal = rig.alerts[asked + 1];
        EXPECT_EQ (refusal.getTitle(), "Could not load template");
        EXPECT_EQ (refusal.getMessage(), "Error: Invalid template.");
        EXPECT_EQ (refusal.getIconType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (refusal.getNumButtons(), 1);

        EXPECT_TRUE (layoutText (area) == layoutBefore);
        EXPECT_TRUE (moduleListText (area) == listBefore);
        EXPECT_EQ (rig.hostIds(), hostBefore);
        EXPECT_EQ (area.layoutSelector.getSelectedId(), 1);
        EXPECT_EQ (area.selectedTemplateId, 1);
        EXPECT_EQ (rig.actions.messages, messagesBefore);
        EXPECT_EQ (area.layout.slots.size(), 2);
    }

    // Nothing further was asked while the selection went back.
    EXPECT_EQ (rig.alerts.size(), 1u + 2u * std::size (cases));
}

// Runs the shared XML depth cases through the dropdown, some of which load and some of which are
// refused, and holds both kinds to a time limit.
TEST (PerformanceArea, TemplatesNestedTooDeeplyAreRefusedAtOnceAndChangeNothing)
{
    PerformAreaRig rig;
    auto& area = *rig.area;

    const juce::String macro ("MacroSlider-00000000000000000000000000000001"), pad ("XYPad-00000000000000000000000000000002");
    writeTemplate (rig.templates.getChildFile ("A Good.vtl"), makeTemplate ({ { "MacroSlider", macro } }, { macro }));

    // The pad's entry holds a chain that makes the template the case's depth: TEMPLATE, VWIDGETS,
    // VWIDGET, then the chain.
    const auto cases = vardel::test::xmlDepthCases();
    const auto padTemplate = makeTemplate ({ { "XYPad", pad } }, { pad }).toXmlString();
    juce::StringArray texts;

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        // The pad's entry closes itself, so it is first opened up to make room for the chain.
        // Three levels stand above the chain, hence depth - 3: a case of depth 10 gets a chain of
        // 7.
        texts.add (vardel::test::withChainAfter (padTemplate.replace ("id=\"" + pad + "\"/>", "id=\"" + pad + "\"></VWIDGET>"),
                                                 "id=\"" + pad + "\">", cases[(size_t) i].depth - 3));
        // The names run "B deep", "C deep" and so on, which sorts them after "A Good" and gives
        // case i the id i + 2.
        ASSERT_TRUE (rig.templates.getChildFile (juce::String::charToString ((juce::juce_wchar) ('B' + i)) + " deep.vtl").replaceWithText (texts[i]));
    }

    area.refreshTemplateList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    rig.choose (1);
    ASSERT_EQ (slotNames (area), juce::StringArray { macro });

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        SCOPED_TRACE (c.what);
        // Taken anew for each case, because a case that loads changes the area for those after it.
        const auto layoutBefore = layoutText (area), listBefore = moduleListText (area);
        const auto hostBefore = rig.hostIds();
        const auto asked = rig.alerts.size();

        const auto elapsed = vardel::test::millisecondsOf ([&] { rig.choose (i + 2); });
        // The limit includes the 30 ms for which choose runs the message loop.
        EXPECT_LT (elapsed, 1000.0);
        // Loading or refusing a template must leave its file as it was.
        EXPECT_EQ (rig.templates.getChildFile (juce::String::charToString ((juce::juce_wchar) ('B' + i)) + " deep.vtl").loadFileAsString(), texts[i]);

        if (c.loads)
        {
            ASSERT_EQ (rig.alerts.size(), asked + 1);
            EXPECT_EQ (slotNames (area), juce::StringArray { pad });
            EXPECT_NE (rig.host.getVwidget (pad), nullptr);
            EXPECT_EQ (area.selectedTemplateId, i + 2);
            continue;
        }

        ASSERT_EQ (rig.alerts.size(), asked + 2);
        const auto& refusal = rig.alerts[asked + 1];
        EXPECT_EQ (refusal.getTitle(), "Could not load template");
        EXPECT_EQ (refusal.getMessage(), "Error: Invalid template.");
        EXPECT_TRUE (layoutText (area) == layoutBefore);
        EXPECT_TRUE (moduleListText (area) == listBefore);
        EXPECT_EQ (rig.hostIds(), hostBefore);
        // This expects the first template to be still selected. A load moves the selection to i +
        // 2, so the shared cases must list the refused depths before those that load.
        EXPECT_EQ (area.selectedTemplateId, 1);
    }
}

// Slots are matched to modules by name and not by position, and the slot tree takes the layout's
// order.
TEST (PerformanceArea, ValidTemplateMayListItsSlotsInAnotherOrder)
{
    PerformAreaRig rig;
    const auto tree = makeTemplate ({ { "MacroSlider", "MacroSlider-a" }, { "XYPad", "XYPad-b" }, { "TriggerButton", "TriggerButton-c" } },
                                    { "TriggerButton-c", "MacroSlider-a", "XYPad-b" });
    EXPECT_TRUE (rig.area->findTemplateProblem (tree).isEmpty());
    // Applying directly skips the question, which belongs to picking from the dropdown, so no
    // alert is expected.
    EXPECT_TRUE (rig.area->applyTemplate (*tree.createXml()));
    EXPECT_TRUE (rig.alerts.empty());
    EXPECT_EQ (slotNames (*rig.area), (juce::StringArray { "TriggerButton-c", "MacroSlider-a", "XYPad-b" }));
    EXPECT_NE (rig.host.getVwidget ("XYPad-b"), nullptr);
    EXPECT_EQ (rig.area->moduleList.getNumChildren(), 3);
}

TEST (PerformanceArea, CancelRestoresTheSelectionAndTheSelectedTemplateDoesNotAsk)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    writeTemplate (rig.templates.getChildFile ("One.vtl"), makeTemplate ({ { "MacroSlider", "MacroSlider-one" } }, { "MacroSlider-one" }));
    writeTemplate (rig.templates.getChildFile ("Two.vtl"), makeTemplate ({ { "XYPad", "XYPad-two" } }, { "XYPad-two" }));
    area.refreshTemplateList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    rig.choose (1);
    ASSERT_EQ (area.selectedTemplateId, 1);

    // Answers are dialog results and not button positions: 1 is Cancel, the first button, and 0 is
    // Switch, the second.
    rig.choose (2, 1);
    ASSERT_EQ (rig.alerts.size(), 2u);
    // A reference into the rig's vector: finish with it before the next pick that raises an alert.
    const auto& question = rig.alerts[1];
    EXPECT_EQ (question.getTitle(), "Template Switch");
    EXPECT_EQ (question.getMessage(), "Please note that switching to another\ntemplate will lead to a destructive change,\n"
                                      "resulting in the loss of all prior components,\nparameter settings, and modulation\nassignments");
    EXPECT_EQ (question.getIconType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ (question.getNumButtons(), 2);
    EXPECT_EQ (question.getButtonText (0), "Cancel");
    EXPECT_EQ (question.getButtonText (1), "Switch");
    EXPECT_EQ (question.getAssociatedComponent(), &area);
    EXPECT_EQ ((int) area.getProperties()["AlertWidth"], 440);
    EXPECT_EQ ((int) area.getProperties()["AlertHeight"], 226);

    EXPECT_EQ (area.layoutSelector.getSelectedId(), 1);
    EXPECT_EQ (area.selectedTemplateId, 1);
    // Going back to the first entry after Cancel must not raise the question again.
    EXPECT_EQ (rig.alerts.size(), 2u);
    EXPECT_NE (rig.host.getVwidget ("MacroSlider-one"), nullptr);
    EXPECT_EQ (rig.host.getVwidget ("XYPad-two"), nullptr);
    EXPECT_EQ (rig.actions.messages, juce::StringArray { "analyticsEventTemplateSelected:One" });

    // Called while the dropdown already shows the loaded template, so there is nothing to confirm.
    area.confirmTemplateSwitch();
    EXPECT_EQ (rig.alerts.size(), 2u);

    // A switch that goes through gives the new template and its message.
    rig.choose (2, 0);
    EXPECT_EQ (rig.host.getVwidget ("MacroSlider-one"), nullptr);
    EXPECT_NE (rig.host.getVwidget ("XYPad-two"), nullptr);
    EXPECT_EQ (rig.actions.messages[1], "analyticsEventTemplateSelected:Two");
}

// Uses a real alert window in place of the rig's recorder to check what the keys do: Escape must
// act as Cancel, though Cancel's result is 1.
TEST (PerformanceArea, EscapeOnTheRealSwitchQuestionKeepsTheTemplate)
{
    // The alert needs a native window to receive keys, so without a display the test is skipped
    // and not failed.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    PerformAreaRig rig;
    auto& area = *rig.area;
    VardelStudio_LookAndFeel lookAndFeel;
    area.setLookAndFeel (&lookAndFeel);
    // Replaces the rig's recorder, so rig.alerts stays empty and rig.choose cannot answer here;
    // the test sets the dropdown itself and answers by key.
    area.showAlert = [] (const juce::MessageBoxOptions& options, std::function<void (int)> done)
    {
        juce::AlertWindow::showAsync (options, std::move (done));
    };
    writeTemplate (rig.templates.getChildFile ("One.vtl"), makeTemplate ({ { "MacroSlider", "MacroSlider-one" } }, { "MacroSlider-one" }));
    writeTemplate (rig.templates.getChildFile ("Two.vtl"), makeTemplate ({ { "XYPad", "XYPad-two" } }, { "XYPad-two" }));
    area.refreshTemplateList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    const auto answer = [&area] (const juce::KeyPress& key)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Template Switch");
        ASSERT_NE (alert->getPeer(), nullptr);
        // Sent through the window's peer, the route a key from the system takes. The loop after it
        // gives the asynchronous callback time to run.
        alert->getPeer()->handleKeyPress (key);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        juce::ignoreUnused (area);
    };

    // No template is loaded yet, so Escape has to bring the dropdown back to 0, the empty
    // selection.
    area.layoutSelector.setSelectedId (1, juce::sendNotificationSync);
    answer (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (area.selectedTemplateId, 0);
    EXPECT_EQ (area.layoutSelector.getSelectedId(), 0);
    EXPECT_EQ (rig.host.getVwidget ("MacroSlider-one"), nullptr) << "Escape does not switch";

    area.layoutSelector.setSelectedId (1, juce::sendNotificationSync);
    // The letter s is the shortcut of the Switch button.
    answer (juce::KeyPress ('s'));
    EXPECT_EQ (area.selectedTemplateId, 1);
    EXPECT_NE (rig.host.getVwidget ("MacroSlider-one"), nullptr) << "its key still switches";

    // The look and feel is a local declared after the rig and so is destroyed first; the area must
    // let go of it before that.
    area.setLookAndFeel (nullptr);
}

// Covers names with spaces, dots and lower case, nested folders, a file with an empty name and one
// with another extension.
TEST (PerformanceArea, ListsTemplatesOfSubfoldersByFileName)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    const auto empty = makeTemplate ({}, {});
    for (const auto* name : { "My Pads.vtl", "sub/deeper/Nested.vtl", ".vtl", "b lower.vtl", "notes.txt", "Two.Dots.vtl" })
        writeTemplate (rig.templates.getChildFile (name), empty);

    area.refreshTemplateList();

    // Sorted by full path ignoring case; ids index the files even where a name is empty.
    ASSERT_EQ (area.templateFiles.size(), 5);
    // The dot sorts before the letters, so the nameless file comes first. It takes id 1 but gets
    // no entry in the dropdown, which therefore starts at id 2.
    EXPECT_EQ (area.templateFiles[0].getFileName(), ".vtl");
    EXPECT_EQ (area.layoutSelector.indexOfItemId (1), -1);

    struct Item { int id; const char* text; };
    // Nested sorts by its path, "sub/deeper", and so falls between "My Pads" and "Two.Dots", while
    // the entry shows the bare file name. Just the last extension is cut, which keeps "Two.Dots"
    // whole.
    const Item items[] = { { 2, "b lower" }, { 3, "My Pads" }, { 4, "Nested" }, { 5, "Two.Dots" } };
    ASSERT_EQ (area.layoutSelector.getNumItems(), 4);
    for (const auto& item : items)
        EXPECT_EQ (area.layoutSelector.getItemText (area.layoutSelector.indexOfItemId (item.id)), item.text);

    EXPECT_EQ (area.layoutSelector.getTextWhenNothingSelected(), "Select a Performing Template");
    EXPECT_EQ (area.layoutSelector.getComponentID(), "performTemplateDropdown");
    EXPECT_EQ (area.layout.getComponentID(), "performArea");
}

// The rig creates the folder when it is built, so it has to be deleted again to test a listing
// without one.
TEST (PerformanceArea, MissingTemplatesFolderListsNothing)
{
    PerformAreaRig rig;
    rig.templates.deleteRecursively();
    rig.area->refreshTemplateList();
    EXPECT_EQ (rig.area->layoutSelector.getNumItems(), 0);
    EXPECT_FALSE (rig.area->editorControlsVisible);
}

TEST (PerformanceArea, EditorControlsShowWithAMarkerFile)
{
    PerformAreaRig rig;
    auto& area = *rig.area;

    EXPECT_FALSE (area.editorSelector.isVisible());
    // Without the editor dropdown the template dropdown takes the full width less 4 pixels, and
    // the layout gets the 270 pixels below the 30 pixel row.
    EXPECT_EQ (area.layoutSelector.getBounds(), juce::Rectangle<int> (0, 0, 596, 30));
    EXPECT_EQ (area.layout.getBounds(), juce::Rectangle<int> (0, 30, 600, 270));

    // The marker sits in a subfolder, so it must be found by a recursive search; its extension is
    // what counts.
    ASSERT_TRUE (rig.templates.getChildFile ("tools").getChildFile ("on." + area.editorMarkerExtension).create());
    area.refreshTemplateList();
    EXPECT_TRUE (area.editorControlsVisible);
    EXPECT_TRUE (area.editorSelector.isVisible());
    EXPECT_EQ (area.editorSelector.getBounds(), juce::Rectangle<int> (0, 0, 300, 30));
    // The row is split in half at 300, and the 4 pixels at the right end are still left out: 600 -
    // 300 - 4 = 296.
    EXPECT_EQ (area.layoutSelector.getBounds(), juce::Rectangle<int> (300, 0, 296, 30));

    // The entries follow the order of the types given to the area. Six types have a small variant
    // and the trigger button has none, so 6 x 2 + 1 + 3 commands makes 16.
    const juce::StringArray expected {
        "add MacroSlider", "add small MacroSlider", "add XYPad", "add small XYPad", "add XYPadPeak", "add small XYPadPeak",
        "add XYPad4Zone", "add small XYPad4Zone", "add XYPadDistance", "add small XYPadDistance", "add XYPadPolar",
        "add small XYPadPolar", "add TriggerButton", "edit", "save", "clear"
    };
    ASSERT_EQ (area.editorSelector.getNumItems(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (area.editorSelector.getItemText (i), expected[i]);
        EXPECT_EQ (area.editorSelector.getItemId (i), i + 1);
    }
}

TEST (PerformanceArea, EditorEntriesAddModulesEditAndClear)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    juce::StringArray requested;
    std::vector<bool> small;
    // Stands in for the owner of the area, which creates the requested module. The handler reads
    // the small flag during the call and clears it itself.
    area.onAddModuleRequested = [&] (const juce::String& type)
    {
        requested.add (type);
        small.push_back (area.addSmallVariant);
        area.addSmallVariant = false;
        rig.addModule (type);
    };

    // Picks by the visible text, so the test does not depend on the ids. A text that matches
    // nothing does nothing, and the checks after the pick have to catch that.
    const auto pick = [&area] (const juce::String& text)
    {
        for (int i = 0; i < area.editorSelector.getNumItems(); ++i)
            if (area.editorSelector.getItemText (i) == text)
                area.editorSelector.setSelectedId (area.editorSelector.getItemId (i), juce::sendNotificationSync);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    pick ("add small XYPad");
    pick ("add XYPad");
    pick ("add TriggerButton");
    EXPECT_EQ (requested, (juce::StringArray { "XYPad", "XYPad", "TriggerButton" }));
    EXPECT_EQ (small, (std::vector<bool> { true, false, false }));
    // The dropdown returns to no selection after a pick, which is what lets the same entry, such
    // as "edit", be picked twice in a row.
    EXPECT_EQ (area.editorSelector.getSelectedId(), 0);
    ASSERT_EQ (area.layout.slots.size(), 3);

    pick ("edit");
    EXPECT_TRUE (area.layout.editMode);
    for (auto* slot : area.layout.slots)
        EXPECT_TRUE (slot->resizer->isVisible());
    pick ("edit");
    EXPECT_FALSE (area.layout.slots[0]->resizer->isVisible());

    // The host holds other modules besides the area's three, so clearing is checked by the
    // difference and not by an empty host.
    const auto modulesBefore = rig.host.getVwidgets().size();
    pick ("clear");
    EXPECT_EQ (rig.host.getVwidgets().size(), modulesBefore - 3);
    EXPECT_EQ (area.layout.layoutTree.getNumChildren(), 0);
    EXPECT_EQ (area.layout.slots.size(), 0);
    EXPECT_EQ (area.moduleList.getNumChildren(), 0);
}

TEST (PerformanceArea, TemplateModulesStartFromTheirDefaults)
{
    PerformAreaRig rig;
    auto tree = makeTemplate ({ { "MacroSlider", "MacroSlider-x" } }, { "MacroSlider-x" });
    // Stored values of a template are not applied: only the type and the id count.
    auto module = ModuleRegistry::create ("MacroSlider", "MacroSlider-x");
    auto* parameter = module->getParameters().front().get();
    const auto defaultValue = parameter->getDenormalisedValue();
    // The value 0.9 is on the 0 to 1 scale and is converted to the parameter's own units. It has
    // to differ from the default, or the last check would prove nothing.
    parameter->setDenormalisedValue (parameter->toOwnUnits (0.9f));
    module->writeParametersToState();
    // Swaps the bare entry for one with full state, keeping the id so that the slot still matches.
    tree.getChildWithName (ids::VWIDGETS).removeAllChildren (nullptr);
    tree.getChildWithName (ids::VWIDGETS).appendChild (module->getState().createCopy(), nullptr);

    ASSERT_TRUE (rig.area->applyTemplate (*tree.createXml()));
    auto* made = rig.host.getVwidget ("MacroSlider-x");
    ASSERT_NE (made, nullptr);
    EXPECT_FLOAT_EQ (made->getParameter (parameter->paramID)->getDenormalisedValue(), defaultValue);
}

TEST (PerformanceArea, PresetLayoutReplacesTheSlotsAndEmptiesTheModuleList)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    const auto id = rig.addModule ("MacroSlider");
    ASSERT_EQ (area.moduleList.getNumChildren(), 1);

    auto state = rig.host.getState();
    auto modules = state.getChildWithName (ids::VWIDGETS);
    // The slider leaves the state along with its slot, so the module list must end up empty
    // although a slot is present.
    modules.removeChild (modules.getChildWithProperty (ids::id, id), nullptr);
    auto layout = state.getChildWithName (ids::CUSTOMDATA).getChildWithName ("LAYOUT");
    ASSERT_TRUE (layout.isValid());
    layout.removeAllChildren (nullptr);
    layout.appendChild (juce::ValueTree ("SLOT", { { "name", "FromPreset" }, { "index", 0 }, { "bounds", "10 20 30 40" } }), nullptr);

    ASSERT_TRUE (rig.host.setState (state, "Laid Out"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (slotNames (area), juce::StringArray { "FromPreset" });
    // A slot component is made from the stored layout even though no module has that name.
    ASSERT_EQ (area.layout.slots.size(), 1);
    EXPECT_EQ (area.layout.slots[0]->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (area.moduleList.getNumChildren(), 0);

    // The area keeps editing the host state's layout.
    EXPECT_TRUE (area.layout.layoutTree == rig.customData().getChildWithName ("LAYOUT"));
}

TEST (PerformanceArea, Snapshots)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    writeTemplate (rig.templates.getChildFile ("Pads and Sliders.vtl"), makeTemplate ({}, {}));
    area.refreshTemplateList();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    const juce::String types[] = { "XYPad", "XYPadPolar", "MacroSlider", "MacroSlider", "TriggerButton" };
    const juce::Rectangle<int> bounds[] = { { 10, 10, 240, 260 }, { 260, 10, 160, 200 }, { 430, 10, 86, 96 },
                                            { 430, 120, 86, 96 }, { 260, 220, 76, 96 } };
    // Uses each new slot without a check, relying on the placer to have made it while the module
    // was being added.
    for (int i = 0; i < 5; ++i)
        area.layout.getSlot (rig.addModule (types[i]))->setBounds (bounds[i]);

    area.setSize (560, 360);
    area.drawBackground = true;
    // Shows the name in the dropdown without a notification. A notified change would raise the
    // switch question, and this template is empty, so applying it would take the pads away.
    area.layoutSelector.setSelectedId (1, juce::dontSendNotification);

    const auto images = test::writeThemedSnapshots (area, "perform-area-with-pads");
    ASSERT_EQ (images.size(), 2);
    // The background shows below the pads and differs between the themes.
    EXPECT_GT (images[0].getPixelAt (540, 340).getAlpha(), 0);
    EXPECT_NE (images[0].getPixelAt (540, 340), images[1].getPixelAt (540, 340));
}

TEST (PerformanceArea, PresetWithoutLayoutKeepsTheSlotsInTheHostState)
{
    PerformAreaRig rig;
    auto& area = *rig.area;
    rig.addModule ("MacroSlider");

    auto state = rig.host.getState();
    // Drops the layout from the state to be loaded, so the host's new state has none until the
    // area puts its own back.
    state.getChildWithName (ids::CUSTOMDATA).removeAllChildren (nullptr);
    ASSERT_TRUE (rig.host.setState (state, "No Layout"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto stored = rig.customData().getChildWithName ("LAYOUT");
    // Two invalid trees compare as equal, so without this check the comparison below could pass
    // with no layout at all.
    ASSERT_TRUE (stored.isValid());
    EXPECT_TRUE (area.layout.layoutTree == stored);

    // A pad placed now is saved with the sound.
    const auto id = rig.addModule ("XYPad");
    area.layout.getSlot (id)->setBounds (30, 40, 160, 200);
    // Read from the host's state again and not from the area, to show that moving a slot writes
    // its new bounds where saving finds them.
    const auto saved = rig.host.getState().getChildWithName (ids::CUSTOMDATA).getChildWithName ("LAYOUT");
    EXPECT_EQ (saved.getChildWithProperty ("name", id)["bounds"].toString(), "30 40 160 200");
}
