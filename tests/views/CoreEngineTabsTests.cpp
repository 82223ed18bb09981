/*
 * Exercises the tabbed pages that hold engine panels in slots, together with the module host and
 * the custom data tree behind them. The tests change one side, by mouse, by direct calls or
 * through the host, and check that the other side follows: modules created from clicks, slot and
 * tab indexes written back to the modules, tab names stored in the tree and read from it. The
 * fixture owns a host, an analytics recorder and the view built on that host, so a test sees the
 * same modules from both ends. Messages are pumped where a result is read after a click, a rename
 * or a preset load.
 */
#include "engines/EnginePanel.h"
#include "support/AnalyticsRecorder.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestModuleHost.h"
#include "support/ThemedSnapshots.h"
#include "views/CoreEngineTabs.h"
#include "views/EditModeComponent.h"

#include <gtest/gtest.h>

using vardel::CoreEngineLayoutComponent;
using vardel::CoreEngineTabs;

namespace
{
    // The condition is never true, so just the time limit ends the wait. Use it when there is no
    // single state to wait for.
    void pump (int ms = 30)
    {
        vardel::test::pumpMessagesUntil ([] { return false; }, ms);
    }

    juce::String custom (const vardel::Vwidget& module, const char* name)
    {
        auto* parameter = module.getCustomParameter (name);
        return parameter != nullptr ? parameter->getValue().toString() : juce::String ("<none>");
    }

    // Writes straight to the parameter's tree property, without undo, which lets a test store
    // values the view would not choose itself, such as "9" for a slot. A failed ASSERT leaves this
    // helper but not the calling test.
    void setCustom (vardel::Vwidget& module, const char* name, const juce::var& value)
    {
        auto* parameter = module.getCustomParameter (name);
        ASSERT_NE (parameter, nullptr);
        parameter->node.setProperty (parameter->property, value, nullptr);
    }

    struct EngineTabsFixture : ::testing::Test
    {
        EngineTabsFixture()
        {
            view.setSize (1144, 614);
        }

        CoreEngineTabs& tabs() { return view.getEngineTabs(); }
        juce::ValueTree customData() { return host.getParameterManager().getState().getChildWithName ("CUSTOMDATA"); }

        /** The slot index of the module's panel on its tab; -1 when it holds none. */
        int slotOf (const juce::String& id)
        {
            // The module must already be on a tab: the layout found here is used without a null
            // check. A result of -1 therefore means that the tab has the module but no slot shows
            // it.
            auto* layout = tabs().getLayout (tabs().getTabOf (id));
            for (int s = 0; s < CoreEngineLayoutComponent::numSlots; ++s)
                if (layout->getSlotPanel (s) != nullptr && layout->getSlotPanel (s)->getComponentID() == id)
                    return s;
            return -1;
        }

        // The order matters: the view is built from the host and from customData(), which reads
        // the host's state, so the host must come first. It also outlives the view, as members are
        // destroyed in reverse.
        vardel::test::TestModuleHost host;
        vardel::test::AnalyticsRecorder analytics;
        vardel::EditModeComponent view { host, customData() };
    };
}

TEST_F (EngineTabsFixture, BuildsFourScrollingPagesOfFourSlots)
{
    ASSERT_EQ (tabs().getNumTabs(), 4);
    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "Tab1", "Tab2", "Tab3", "Tab4" }));
    EXPECT_FALSE (customData().getChildWithName ("C_E_LABELS").isValid());
    EXPECT_EQ (tabs().getTabbedButtonBar().getBounds(), juce::Rectangle<int> (2, 0, 764, 30));
    EXPECT_EQ (tabs().getViewport (0)->getBounds(), juce::Rectangle<int> (0, 30, 766, 546));

    // The page is 892 high in a viewport of 546, so it has to scroll. Its four slots take 4 * 206
    // = 824 of that height.
    auto* layout = tabs().getLayout (0);
    EXPECT_EQ (layout->getBounds().getWidth(), 760);
    EXPECT_EQ (layout->getHeight(), 892);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (layout->getSlotBounds (s), juce::Rectangle<int> (0, 206 * s, 760, 206));
    // The third slot starts at y 412. Its choices are centred on x 380 (336 + 88 / 2) and lie 30
    // apart, at 62, 92 and 122 below the top of the slot; the mouse positions in the tests below
    // rely on these offsets.
    EXPECT_EQ (layout->getChoiceBounds (layout->getSlotBounds (2), CoreEngineLayoutComponent::granular),
               juce::Rectangle<int> (336, 474, 88, 22));
    EXPECT_EQ (layout->getChoiceBounds (layout->getSlotBounds (2), CoreEngineLayoutComponent::morphane),
               juce::Rectangle<int> (324, 504, 113, 22));
    EXPECT_EQ (layout->getChoiceBounds (layout->getSlotBounds (2), CoreEngineLayoutComponent::sampler),
               juce::Rectangle<int> (339, 534, 82, 22));
}

TEST_F (EngineTabsFixture, ChoosingAnEngineInAnEmptySlotAddsItThere)
{
    vardel::test::DesktopMouse mouse (view);
    // Takes a point on a tab's page and gives it in the view's coordinates, which the mouse uses.
    // The conversion includes the tab bar and any scrolling.
    const auto inView = [this] (int tab, juce::Point<int> p)
    {
        return view.getLocalPoint (tabs().getLayout (tab), p).toFloat();
    };

    // Third slot: open its choice, then Granular.
    mouse.move (inView (0, { 380, 450 }));
    // y 450 lies in the third slot (412 to 618), and y 485 in its Granular choice (474 to 496).
    // The first click opens the choice and the second one picks.
    mouse.click (inView (0, { 380, 450 }));
    EXPECT_TRUE (tabs().getLayout (0)->isChoiceOpen (2));
    mouse.move (inView (0, { 380, 485 }));
    EXPECT_EQ (tabs().getLayout (0)->getHoveredChoice(), CoreEngineLayoutComponent::granular);
    mouse.click (inView (0, { 380, 485 }));
    pump();

    auto* granular = host.getVwidget ("Tab1CoreEngine0");
    ASSERT_NE (granular, nullptr);
    // The number in the id counts engines, not slots: the first engine made is Tab1CoreEngine0
    // although it sits in slot 2. The Sampler made next is number 1 and sits in slot 0.
    EXPECT_EQ (custom (*granular, "SlotIndex"), "2");
    EXPECT_EQ (custom (*granular, "TabIndex"), "0");
    // Granular and Sampler are the same module type and differ in Mode: 0.5 here, 0 for the
    // Sampler below.
    EXPECT_FLOAT_EQ (granular->getParameter ("Mode")->getDenormalisedValue(), 0.5f);
    EXPECT_EQ (slotOf ("Tab1CoreEngine0"), 2);
    EXPECT_EQ (tabs().getLayout (0)->getSlotPanel (0), nullptr);

    // First slot: Sampler.
    mouse.move (inView (0, { 380, 60 }));
    mouse.click (inView (0, { 380, 60 }));
    // The Sampler choice lies 122 to 144 below the top of its slot, and the first slot starts at
    // 0, so y 133 hits it.
    mouse.move (inView (0, { 380, 133 }));
    EXPECT_EQ (tabs().getLayout (0)->getHoveredChoice(), CoreEngineLayoutComponent::sampler);
    mouse.click (inView (0, { 380, 133 }));
    pump();

    auto* sampler = host.getVwidget ("Tab1CoreEngine1");
    ASSERT_NE (sampler, nullptr);
    EXPECT_FLOAT_EQ (sampler->getParameter ("Mode")->getDenormalisedValue(), 0.0f);
    EXPECT_EQ (slotOf ("Tab1CoreEngine1"), 0);

    const auto events = analytics.getEvents();
    juce::StringArray types;
    for (const auto& e : events)
        if (e.name == "Added Engine")
            types.add (e.parameters["Engine Type"]);
    EXPECT_EQ (types, juce::StringArray ({ "Granular", "Sampler" }));
}

TEST_F (EngineTabsFixture, SlotIndexesAreRewrittenAndAFifthEngineGetsNoSlot)
{
    struct Case { const char* stored; int slot; };
    // The modules stay in place, so each case meets the slots filled before it. The first "1" is
    // free and kept; the second is taken and goes to the first free slot, 0. "9" and "-1" are out
    // of range and take the free slots 2 and 3. For the last one nothing is left, so it gets -1.
    const Case cases[] = { { "1", 1 }, { "1", 0 }, { "9", 2 }, { "-1", 3 }, { "0", -1 } };

    juce::StringArray ids;
    for (const auto& c : cases)
    {
        auto* module = host.createVwidget ("Morphane", "Tab1");
        if (module == nullptr)
        {
            // The host makes at most four of a type per tab: a fifth engine of another type.
            module = host.createVwidget ("CoreEngine", "Tab1");
        }
        ASSERT_NE (module, nullptr);
        ids.add (module->getId());
        setCustom (*module, "SlotIndex", c.stored);
        // The stored index was changed behind the layout's back; calling resized() makes it place
        // its panels again.
        tabs().getLayout (0)->resized();
        EXPECT_EQ (slotOf (module->getId()), c.slot) << module->getId() << " stored " << c.stored;
        if (c.slot >= 0)
        {
            // The slot really used is written back, so "9" becomes "2".
            EXPECT_EQ (custom (*module, "SlotIndex"), juce::String (c.slot));
        }
    }

    // A removal empties its slot and sends modules without a tab to the first tab again.
    host.removeVwidget (ids[4]);
    // Set away from 0 so that the reset checked below can be seen. ids[1] was in slot 0, which
    // must now be empty, and five engines less two leave three panels.
    tabs().pendingTabIndex = 2;
    host.removeVwidget (ids[1]);
    EXPECT_EQ (tabs().getLayout (0)->getSlotPanel (0), nullptr);
    EXPECT_EQ (tabs().pendingTabIndex, 0);
    EXPECT_EQ (tabs().getLayout (0)->getNumPanels(), 3);
    EXPECT_EQ (tabs().getTabOf (ids[1]), -1);
}

TEST_F (EngineTabsFixture, RenamingATabStoresTheNamesInCustomData)
{
    struct Case { int tab; const char* typed; juce::StringArray names; };
    // The renames add up: every row expects the names left by the rows before it. An empty name is
    // accepted and stored as it is.
    const Case cases[] = {
        { 1, "Drums", { "Tab1", "Drums", "Tab3", "Tab4" } },
        { 2, "", { "Tab1", "Drums", "", "Tab4" } },
        { 0, "analyticsEventRemovedEngine", { "analyticsEventRemovedEngine", "Drums", "", "Tab4" } },
    };

    for (const auto& c : cases)
    {
        // Opens the name editor without going through the menu. It starts empty rather than with
        // the old name, and is modal until the name is entered.
        tabs().popupMenuClickOnTab (c.tab, tabs().getTabNames()[c.tab]);
        auto* editor = tabs().getNameEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->getText().isEmpty());
        EXPECT_TRUE (editor->isCurrentlyModal());
        editor->setText (c.typed, false);
        tabs().textEditorReturnKeyPressed (*editor);
        pump();

        EXPECT_EQ (tabs().getNameEditor(), nullptr);
        EXPECT_EQ (tabs().getTabNames(), c.names);
        const auto labels = customData().getChildWithName ("C_E_LABELS");
        // One rename stores all four tabs, so the node gets a child for every tab, in tab order
        // and with its index.
        ASSERT_EQ (labels.getNumChildren(), 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (labels.getChild (i)["text"].toString(), c.names[i]);
            EXPECT_EQ ((int) labels.getChild (i)["index"], i);
        }
    }

    juce::StringArray newNames;
    for (const auto& e : analytics.getEvents())
        if (e.name == "Edit Tab Name")
            newNames.add (e.parameters["New Name"]);
    EXPECT_EQ (newNames, juce::StringArray ({ "Drums", "", "analyticsEventRemovedEngine" }));
    // The last name typed resembles an event identifier. It must be logged as a plain name and not
    // set off that event.
    EXPECT_EQ (analytics.count ("Removed Engine"), 0);
}

TEST (EngineTabs, StoredLabelsNameTheTabsAtConstructionAndLater)
{
    // Keeps the children in the order given, so a test can make the "index" property disagree with
    // the position in the tree.
    const auto makeLabels = [] (std::initializer_list<std::pair<int, const char*>> children)
    {
        juce::ValueTree labels ("C_E_LABELS");
        for (auto [index, text] : children)
            labels.appendChild (juce::ValueTree ("TABLABEL").setProperty ("index", index, nullptr).setProperty ("text", text, nullptr), nullptr);
        return labels;
    };

    vardel::test::TestModuleHost host;
    auto customData = host.getParameterManager().getState().getChildWithName ("CUSTOMDATA");
    customData.appendChild (makeLabels ({ { 0, "Pads" }, { 1, "" }, { 2, "Hits" }, { 3, "Air" } }), nullptr);

    CoreEngineTabs tabs (host, customData);
    // During construction an empty text falls back to the default, so the second tab is "Tab2".
    // The same empty text stays empty when the node arrives later.
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Pads", "Tab2", "Hits", "Air" }));

    // Arriving later, the same node names tabs by child order and keeps empty names.
    customData.removeAllChildren (nullptr);
    customData.appendChild (juce::ValueTree ("LastLoadedPreset"), nullptr);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Tab1", "Tab2", "Tab3", "Tab4" }));

    // The first child has index 3 but names the first tab: position decides here, not "index".
    customData.appendChild (makeLabels ({ { 3, "D" }, { 2, "" }, { 1, "B" }, { 0, "A" } }), nullptr);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "D", "", "B", "A" }));
}

TEST_F (EngineTabsFixture, EnvelopesOfALoadedPresetLandOnTheirEnginesOnce)
{
    // Engines on tabs 2-4, their envelopes not placed yet.
    const std::pair<const char*, const char*> engines[] = { { "CoreEngine", "Tab2" }, { "Morphane", "Tab3" }, { "Vehicle", "Tab4" } };
    juce::StringArray engineIds;
    for (int i = 0; i < 3; ++i)
    {
        // Must be set before the engine is created, as it decides which tab the new module goes
        // to.
        tabs().pendingTabIndex = i + 1;
        auto* engine = host.createVwidget (engines[i].first, engines[i].second);
        ASSERT_NE (engine, nullptr) << engines[i].first;
        engineIds.add (engine->getId());
    }
    // A colon in the id marks a module nested in an engine. Storing -1 puts these back in the
    // unplaced state that loading has to resolve.
    for (auto* module : host.getVwidgets())
        if (module->getId().containsChar (':'))
            setCustom (*module, "TabIndex", "-1");

    // The state is taken after the -1 values were written, and the engines are removed before
    // loading, so the panels checked below come from the preset.
    const auto preset = host.getState();
    host.removeAllEngines();
    ASSERT_TRUE (host.setState (preset, "Preset"));
    pump();

    int nestedModules = 0;
    for (int i = 0; i < 3; ++i)
    {
        auto* engine = host.getVwidget (engineIds[i]);
        ASSERT_NE (engine, nullptr);
        const auto tab = i + 1;
        EXPECT_EQ (tabs().getTabOf (engineIds[i]), tab);
        auto* layout = tabs().getLayout (tab);
        EXPECT_EQ (layout->getNumPanels(), 1);
        auto* panel = layout->getPanel (engineIds[i]);
        ASSERT_NE (panel, nullptr);

        for (auto* nested : engine->nestedVwidgets)
        {
            ++nestedModules;
            EXPECT_EQ (custom (*nested, "TabIndex"), juce::String (tab)) << nested->getId();
            EXPECT_EQ (tabs().getTabOf (nested->getId()), tab);
            auto* nestedPanel = panel->getNestedPanel (nested->getId());
            ASSERT_NE (nestedPanel, nullptr) << nested->getId();
            // On the page its engine's panel gives its type (none keeps it off the panel).
            auto* engineView = dynamic_cast<vardel::EnginePanel*> (panel);
            ASSERT_NE (engineView, nullptr);
            // For a type without a page the right side is null, and the panel must then have no
            // parent. The Adsr check below makes sure that envelopes do not pass that way.
            EXPECT_EQ (nestedPanel->getParentComponent(), engineView->getNestedPanelPage (nested->getType())) << nested->getId();
            if (nested->getType() == "Adsr")
            {
                EXPECT_NE (nestedPanel->getParentComponent(), nullptr) << nested->getId();
            }
        }
        // Equal sizes rule out a nested panel added twice, which the lookups by id above would not
        // notice.
        EXPECT_EQ (panel->getNestedPanels().size(), (int) engine->nestedVwidgets.size());
    }
    // Guards against the inner loop passing because it had nothing to check.
    EXPECT_GE (nestedModules, 3);
    // Nothing may have strayed to the first tab, where unplaced modules could end up.
    EXPECT_EQ (tabs().getLayout (0)->getNumPanels(), 0);
}

TEST_F (EngineTabsFixture, SnapshotsEmptyWithAChoiceOpenAndWithEachEngine)
{
    auto& page = *tabs().getViewport (0);
    auto* layout = tabs().getLayout (0);
    vardel::test::writeThemedSnapshots (view, "views-engine-tabs-empty");

    // Builds an event in the layout's own coordinates, so its handlers can be called directly
    // without a desktop mouse.
    const auto at = [layout] (juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, layout, layout, now, p, now, 1, false);
    };
    // The move comes before the press so that the slot is hovered when its choice opens. y 100
    // then lies in the Morphane choice of the first slot (92 to 114).
    layout->mouseMove (at ({ 380.0f, 40.0f }));
    layout->mouseDown (at ({ 380.0f, 40.0f }));
    layout->mouseMove (at ({ 380.0f, 100.0f }));
    ASSERT_TRUE (layout->isChoiceOpen (0));
    EXPECT_EQ (layout->getHoveredChoice(), CoreEngineLayoutComponent::morphane);
    vardel::test::writeThemedSnapshots (view, "views-engine-tabs-choice");
    // Ends the hover so that it does not show in the engine pictures.
    layout->mouseExit (at ({ -1.0f, -1.0f }));

    const std::pair<const char*, const char*> engines[] = { { "CoreEngine", "granular" }, { "Morphane", "morphane" }, { "Vehicle", "vehicle" } };
    for (auto [type, name] : engines)
    {
        auto* engine = host.createVwidget (type, "Tab1");
        ASSERT_NE (engine, nullptr);
        // Not every engine need have a Mode; where there is one, 0.5 selects Granular, as in the
        // test of the choices above.
        if (auto* mode = engine->getParameter ("Mode"))
            mode->setDenormalisedValue (0.5f);
        pump();
        const auto images = vardel::test::writeThemedSnapshots (view, juce::String ("views-engine-tabs-") + name);
        ASSERT_EQ (images.size(), 2);
        // Clears the tab again, so the next picture shows one engine alone.
        host.removeVwidget (engine->getId());
    }
    EXPECT_EQ (page.getViewedComponent(), layout);
}
