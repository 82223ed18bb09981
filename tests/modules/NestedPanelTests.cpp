/*
 * Checks that the panel of a nested module is made once, sits in the right place in its parent's
 * panel and disappears with its module. RuleFollowingView listens to the test host, keeps one
 * panel for each top-level module and hands nested modules on to the parent's panel. The order of
 * announcements decides the path: a new engine comes before its envelopes, which then arrive
 * through addNestedPanel, while after a preset load the envelopes come first and createFor has to
 * pick them up with the engine. The later tests call createFor directly, without a view.
 */
#include "engines/coreengine/VwidgetGUI_CoreEngine.h"
#include "engines/morphane/VwidgetGUI_Morphane.h"
#include "engines/vehicle/VwidgetGUI_Vehicle.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Adsr.h"
#include "modules/VwidgetGUI_Scaledadsr.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/ThemedSnapshots.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vardel;

namespace
{
    /** A view that places panels by the rule of VwidgetGUI::createFor: panels for top-level modules
        only; a nested module announced once its parent's panel exists goes to that panel. */
    struct RuleFollowingView : VwidgetAudioProcessor::VListener
    {
        // Cuts at the first colon, so "A:B:C" gives "A": deeper nesting still leads to the
        // top-level module, the only kind that has an entry in panels.
        static juce::String parentIdOf (const juce::String& id) { return id.upToFirstOccurrenceOf (":", false, false); }

        void vwidgetAdded (Vwidget* module) override
        {
            const auto& id = module->getId();

            // A nested module whose parent has no panel yet matches neither branch and is skipped;
            // its panel is then made by createFor when the parent's turn comes.
            if (! id.contains (":"))
            {
                auto panel = VwidgetGUI::createFor (*module);
                panel->setSize (760, 200);
                panels[id] = std::move (panel);
            }
            else if (auto* parent = panelOf (parentIdOf (id)))
            {
                parent->addNestedPanel (*module);
            }
        }

        void vwidgetRemoved (Vwidget* module) override
        {
            const auto& id = module->getId();

            // Erasing a top-level entry destroys its panel. If a nested module is reported after
            // that, panelOf finds nothing and the call does nothing.
            if (! id.contains (":"))
                panels.erase (id);
            else if (auto* parent = panelOf (parentIdOf (id)))
                parent->removeNestedPanel (id);
        }

        // The map keeps ownership, so the pointer is good only until that module's entry is erased
        // or replaced.
        VwidgetGUI* panelOf (const juce::String& id) const
        {
            const auto found = panels.find (id);
            return found != panels.end() ? found->second.get() : nullptr;
        }

        /** Module id to the number of distinct panels of it: every panel under a view's panel,
            placed or not. */
        std::map<juce::String, int> countPanels() const
        {
            // A set, because a placed nested panel is reached twice, through its parent's list and
            // as a child component. Counting distinct pointers gives 1 for it, while two separate
            // panels of the same module still give 2.
            std::set<VwidgetGUI*> seen;

            for (const auto& [id, panel] : panels)
                collect (*panel, seen);

            std::map<juce::String, int> counts;

            for (auto* panel : seen)
                ++counts[panel->getOwner().getId()];

            return counts;
        }

        std::map<juce::String, std::unique_ptr<VwidgetGUI>> panels;

    private:
        static void collect (juce::Component& component, std::set<VwidgetGUI*>& seen)
        {
            if (auto* panel = dynamic_cast<VwidgetGUI*> (&component))
            {
                seen.insert (panel);

                // A nested panel that its engine shows on no page has no parent component, so the
                // walk over child components alone would miss it.
                for (auto* nested : panel->getNestedPanels())
                    collect (*nested, seen);
            }

            for (auto* child : component.getChildren())
                collect (*child, seen);
        }
    };

    // One case of the placement test. With restored false the view listens while the engine is
    // being created; with true it joins only before the preset load.
    struct Placement
    {
        const char* engineType;
        bool restored;
    };

    /** The page an envelope panel of that type belongs on; null when the engine shows none. */
    juce::Component* expectedPage (VwidgetGUI& enginePanel, const juce::String& envelopeType)
    {
        if (auto* core = dynamic_cast<VwidgetGUI_CoreEngine*> (&enginePanel))
            return &core->getPage (envelopeType == types::Adsr ? VwidgetGUI_CoreEngine::ampEnvPage : VwidgetGUI_CoreEngine::pitchEnvPage);

        if (auto* vehicle = dynamic_cast<VwidgetGUI_Vehicle*> (&enginePanel))
            return envelopeType == types::Adsr ? &vehicle->getPage (VwidgetGUI_Vehicle::ampEnvPage) : nullptr;

        // The cast to a reference throws for any other kind of panel, so an unexpected engine
        // fails the test instead of passing as one that shows no envelope.
        auto& morphane = dynamic_cast<VwidgetGUI_Morphane&> (enginePanel);
        return envelopeType == types::Adsr ? &morphane.getPage (VwidgetGUI_Morphane::adsrPage) : nullptr;
    }
}

TEST (NestedPanels, EachEnvelopePanelIsMadeOnceAndLandsOnItsPage)
{
    // New engines announce their envelopes after themselves; a preset load announces them first.
    const Placement cases[] {
        { "CoreEngine", false }, { "CoreEngine", true }, { "Vehicle", false },
        { "Vehicle", true },     { "Morphane", false },  { "Morphane", true },
    };

    for (const auto& placement : cases)
    {
        SCOPED_TRACE (juce::String (placement.engineType) + (placement.restored ? " from a preset" : " new"));
        test::ScopedStudioRoot root;
        test::TestModuleHost host;
        RuleFollowingView view;

        if (! placement.restored)
            host.addListener (&view);

        auto* engine = host.createVwidget (placement.engineType, "Tab1");
        ASSERT_NE (engine, nullptr);
        const auto engineId = engine->getId();

        if (placement.restored)
        {
            // The view joins after the engine was made, so all the panels it holds come from the
            // load.
            host.addListener (&view);
            ASSERT_TRUE (host.setState (host.getState(), "Preset"));
            // Fetched again by id, since the pointer from before the load is not to be relied on
            // afterwards.
            engine = host.getVwidget (engineId);
            ASSERT_NE (engine, nullptr);
        }

        std::map<juce::String, int> expected { { engineId, 1 } };

        for (auto* nested : engine->nestedVwidgets)
            expected[nested->getId()] = 1;

        // Without this check an engine that lost its envelopes would pass, as the expected map is
        // built from its own list. Morphane gives itself plus one envelope, the other two engines
        // themselves plus two.
        ASSERT_EQ (expected.size(), juce::String (placement.engineType) == "Morphane" ? 2u : 3u);
        EXPECT_EQ (view.countPanels(), expected);

        auto* enginePanel = view.panelOf (engineId);
        ASSERT_NE (enginePanel, nullptr);

        for (auto* nested : engine->nestedVwidgets)
        {
            SCOPED_TRACE (nested->getId().toStdString());
            auto* panel = enginePanel->getNestedPanel (nested->getId());
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->getComponentID(), nested->getId());
            EXPECT_EQ (panel->panelMode, VwidgetGUI::barePanel);
            // Comparing both casts with the type pins the panel class both ways: the right one
            // must match and the other must not.
            EXPECT_EQ (dynamic_cast<VwidgetGUI_Adsr*> (panel) != nullptr, nested->getType() == types::Adsr);
            EXPECT_EQ (dynamic_cast<VwidgetGUI_Scaledadsr*> (panel) != nullptr, nested->getType() == types::ScaledAdsr);

            auto* page = expectedPage (*enginePanel, nested->getType());
            // For an envelope the engine does not show, page is null, and this then demands that
            // the panel is held without any parent component.
            EXPECT_EQ (panel->getParentComponent(), page);

            if (page != nullptr)
            {
                // It fills its page below the tab bar, never past it.
                EXPECT_EQ (panel->getBounds(), page->getLocalBounds());
            }

            // Handing it over again makes nothing new.
            EXPECT_EQ (enginePanel->addNestedPanel (*nested), panel);
        }

        // Counted again because the loop has just offered each nested module a second time.
        EXPECT_EQ (view.countPanels(), expected);

        // A preset load over it replaces every panel, again once each.
        ASSERT_TRUE (host.setState (host.getState(), "Again"));
        EXPECT_EQ (view.countPanels(), expected);

        // Goes by id, as the load has replaced the panels and enginePanel must not be used any
        // more.
        host.removeVwidget (engineId);
        EXPECT_TRUE (view.countPanels().empty());
        // The view is declared after the host and so destroyed before it; it has to leave the
        // listener list while both exist.
        host.removeListener (&view);
    }
}

TEST (NestedPanels, CreateGuiWithoutNestedModulesIsThePanelAlone)
{
    test::ScopedStudioRoot root;
    test::TestModuleHost host;
    auto* filter = host.createVwidget (types::Filter, "");
    ASSERT_NE (filter, nullptr);

    auto panel = VwidgetGUI::createFor (*filter);
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->getNestedPanels().isEmpty());
    EXPECT_EQ (panel->getComponentID(), filter->getId());
}

TEST (NestedPanels, APanelWithoutPagesShowsItsNestedPanelsAsChildren)
{
    // A module nested under a plain module: the default placement is a visible child.
    test::ScopedStudioRoot root;
    test::TestModuleHost host;
    auto* parent = host.createVwidget (types::Filter, "");
    ASSERT_NE (parent, nullptr);
    auto* nested = host.createNestedVwidget (types::Adsr, parent->getId(), "Env", 0);
    ASSERT_NE (nested, nullptr);
    parent->addNestedVwidget (nested);

    // No view is listening here, so the nested panel can only come from createFor itself.
    auto panel = VwidgetGUI::createFor (*parent);
    auto* held = panel->getNestedPanel (nested->getId());
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->getParentComponent(), panel.get());
    EXPECT_TRUE (held->isVisible());

    // Removed before its module goes: the parent keeps no panel of a deleted module.
    panel->removeNestedPanel (nested->getId());
    // Gone from the lookup; the child count after it shows that the panel has left the component
    // tree too.
    EXPECT_EQ (panel->getNestedPanel (nested->getId()), nullptr);
    EXPECT_EQ (panel->getNumChildComponents(), 1 + 4 + 2);
    host.removeVwidget (nested->getId());
}

TEST (NestedPanels, SnapshotOfTheEnvelopePagesOfACoreEngine)
{
    test::ScopedStudioRoot root;
    test::TestModuleHost host;
    auto* engine = host.createVwidget (types::CoreEngine, "Tab1");
    ASSERT_NE (engine, nullptr);

    auto created = VwidgetGUI::createFor (*engine);
    auto& panel = dynamic_cast<VwidgetGUI_CoreEngine&> (*created);
    panel.setSize (760, 200);
    auto* tabs = panel.getTabs();
    ASSERT_NE (tabs, nullptr);

    // The first entry spells out std::pair so that the element type of the list can be deduced;
    // the second is converted to it.
    for (const auto& [page, name] : { std::pair { VwidgetGUI_CoreEngine::ampEnvPage, "panel-coreengine-ampenv" },
                                      { VwidgetGUI_CoreEngine::pitchEnvPage, "panel-coreengine-pitchenv" } })
    {
        // Finds the tab by its content instead of a fixed index, so the order of tabs may change.
        // A page that no tab holds is caught by the check after the loop.
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            if (tabs->getTabContentComponent (i) == &panel.getPage (page))
                tabs->setCurrentTabIndex (i, false);

        ASSERT_EQ (tabs->getCurrentContentComponent(), &panel.getPage (page));
        EXPECT_EQ (test::writeThemedSnapshots (panel, name).size(), 2);
    }
}
