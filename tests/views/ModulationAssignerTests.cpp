/*
 * Tests the modulation assigner through a rig that plays the part of its owner. A drop on a target
 * calls the owner's callback, which adds a modulation to the host; the new node in the state then
 * appears as a row in the table of that source and output. Deleting a row runs the other way: the
 * assigner reports the node, the owner removes it from the state, and the row goes. Tables and
 * targets are addressed by module id and output index, and the tab name is the two joined. Table
 * cells exist only once their page is shown and the content updated.
 */
#include "constants/StateIds.h"
#include "support/TestModuleHost.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "views/ModulationAssigner.h"
#include "views/ModulationAssignerTable.h"

#include <gtest/gtest.h>

using namespace vardel;

namespace
{
    const juce::StringArray sourceTypes { "XYPad", "XYPad4Zone", "XYPadPeak", "XYPadDistance", "XYPadPolar", "MacroSlider", "TriggerButton" };

    // Gives queued messages and timers time to run before a test reads a label or slider that
    // follows its node.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** A module host with an assigner whose owner does what the shared mode area does with a
        drop and a deleted row; the calls are logged. */
    struct AssignerRig
    {
        AssignerRig()
        {
            assigner = std::make_unique<ModulationAssigner> (host, sourceTypes);
            assigner->setSize (372, 169);
            install();
        }

        void install()
        {
            // The drop is logged before it is looked at, so one that is not a pair of module and
            // parameter is still recorded but adds no modulation. Those that are get depth 0.2 and
            // polarity 0, which later tests rely on.
            assigner->onModulationDropped = [this] (const juce::var& description, const juce::String& source, int output,
                                                    ModulationAssignerTable* table)
            {
                drops.push_back ({ description, source, output, table });
                if (description.isArray() && description.size() == 2)
                    host.addModulation (source, output, description[0].toString(), description[1].toString(), 0.2f, 0);
            };
            // The assigner only reports the node; the state changes here. The log's reference
            // keeps the node usable after its removal.
            assigner->onAssignmentRemoved = [this] (juce::ValueTree node)
            {
                removed.push_back (node);
                modulations().removeChild (node, host.getParameterManager().getUndoManager());
            };
        }

        juce::ValueTree modulations() { return host.getParameterManager().getState().getChildWithName (ids::MODULATIONS); }

        // Returns the first node on which all four keys match, or an invalid tree if there is
        // none. The result shares its data with the state, so writing to it changes the modulation
        // itself.
        juce::ValueTree modulationOf (const juce::String& source, int output, const juce::String& destination, const juce::String& param)
        {
            for (auto node : modulations())
                if (node[ids::source].toString() == source && (int) node[ids::modulatorIndex] == output
                    && node[ids::destination].toString() == destination && node[ids::param].toString() == param)
                    return node;
            return {};
        }

        DropComponent* target (const juce::String& id, int index) { return assigner->dropArea->getDropComponent (id, index); }

        // Calls the target directly instead of simulating a drag. The target must exist, as the
        // pointer is not checked, and the source component lives only for this call.
        void drop (const juce::String& id, int index, const juce::var& description)
        {
            juce::Component source;
            target (id, index)->itemDropped ({ description, &source, {} });
        }

        struct Drop { juce::var description; juce::String source; int output; ModulationAssignerTable* table; };

        // Declared before the assigner so that it is destroyed after it; the assigner refers to
        // the host.
        test::TestModuleHost host;
        std::unique_ptr<ModulationAssigner> assigner;
        std::vector<Drop> drops;
        std::vector<juce::ValueTree> removed;
    };

    juce::var parameterDrag (const juce::String& module, const juce::String& parameter)
    {
        return juce::Array<juce::var> { module, parameter };
    }
}

TEST (ModulationAssigner, SourcesGetOneTargetAndTablePerOutput)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    auto* macro = rig.host.createVwidget ("MacroSlider", "");
    auto* pad = rig.host.createVwidget ("XYPad", "");
    ASSERT_NE (macro, nullptr);
    ASSERT_NE (pad, nullptr);

    struct Expected { juce::String id; int targets; juce::StringArray titles; };
    // Listed in the order the modules were created, which is also the order the groups are
    // expected in.
    const Expected expected[] = {
        { macro->getId(), 1, { "MacroSlider 1 Modulation" } },
        // An XY pad's last output (its velocity) gets no target.
        { pad->getId(), ModulationAssigner::countTargets (*pad), { "XYPad 1 Modulation", "XYPad 2 Modulation" } },
    };
    // Pins the number itself, since the table above takes it from the assigner; the two titles of
    // the pad are indexed up to this count below.
    EXPECT_EQ (expected[1].targets, 2);

    ASSERT_EQ (assigner.dropArea->multiDropComponents.size(), 2);
    for (int g = 0; g < 2; ++g)
    {
        const auto& e = expected[g];
        SCOPED_TRACE (e.id);
        auto* group = assigner.dropArea->multiDropComponents[g];
        EXPECT_EQ (group->groupId, e.id);
        EXPECT_EQ (group->getComponentID(), "SharedModeAssignPanel");
        ASSERT_EQ (group->area.dropComponents.size(), e.targets);

        for (int b = 0; b < e.targets; ++b)
        {
            auto* table = assigner.getTable ({ e.id, b });
            ASSERT_NE (table, nullptr);
            EXPECT_EQ (table->getName(), e.titles[b]);
            EXPECT_EQ (table->titleLabel.getText(), e.titles[b]);
            EXPECT_EQ (table->tabName, e.id + juce::String (b));
            EXPECT_TRUE (assigner.getTabNames().contains (table->tabName));
        }
    }

    EXPECT_EQ (assigner.getTabNames()[0], "Assign");
    // The Assign page, one macro output and two pad outputs make four tabs.
    EXPECT_EQ (assigner.getNumTabs(), 1 + 1 + 2);

    // The master macro is a source type but belongs to the master effects.
    ASSERT_NE (rig.host.getVwidget ("MasterFXMacroSlider"), nullptr);
    EXPECT_EQ (rig.target ("MasterFXMacroSlider", 0), nullptr);
    EXPECT_EQ (assigner.getTable ({ "MasterFXMacroSlider", 0 }), nullptr);
}

TEST (ModulationAssigner, ModulesAndModulationsThatExistAreShownAtConstruction)
{
    // No rig here: it would build the assigner before the module and its modulation exist.
    test::TestModuleHost host;
    auto* macro = host.createVwidget ("MacroSlider", "");
    host.addModulation (macro->getId(), 0, "MasterFXFilter", "Cutoff", 0.4f, 0);

    ModulationAssigner assigner (host, sourceTypes);
    auto* table = assigner.getTable ({ macro->getId(), 0 });
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->rowCount, 1);
    EXPECT_TRUE (assigner.dropArea->getDropComponent (macro->getId(), 0)->isAssigned);
}

TEST (ModulationAssigner, DropGoesToTheOwnerAndTheNewModulationShowsAsARow)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    const auto id = rig.host.createVwidget ("MacroSlider", "")->getId();
    auto* table = assigner.getTable ({ id, 0 });
    ASSERT_NE (table, nullptr);

    // Runs the whole way at once: the target calls the owner, the owner adds the modulation, and
    // the row is there when this returns, without a pump.
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Cutoff"));

    ASSERT_EQ (rig.drops.size(), 1u);
    EXPECT_EQ (rig.drops[0].source, id);
    EXPECT_EQ (rig.drops[0].output, 0);
    EXPECT_EQ (rig.drops[0].table, table);
    EXPECT_TRUE (rig.drops[0].description == parameterDrag ("MasterFXFilter", "Cutoff"));

    const auto node = rig.modulationOf (id, 0, "MasterFXFilter", "Cutoff");
    ASSERT_TRUE (node.isValid());
    EXPECT_FLOAT_EQ ((float) node[ids::depth], 0.2f);
    EXPECT_EQ ((int) node[ids::polarity], 0);

    ASSERT_EQ (table->rowCount, 1);
    // The source text is the module id followed by the output index, and the destination text is
    // module and parameter name joined without a separator.
    EXPECT_EQ (table->sourceTexts[0], id + "0");
    EXPECT_EQ (table->destinationTexts[0], "MasterFXFilterCutoff");
    EXPECT_TRUE (table->rows[0] == node);
    EXPECT_TRUE (rig.target (id, 0)->isAssigned);

    // The same node again is not listed twice.
    assigner.addAssignment (node);
    EXPECT_EQ (table->rowCount, 1);

    // A click on the target opens its table.
    rig.target (id, 0)->onClick();
    EXPECT_EQ (assigner.getCurrentTabName(), table->tabName);
    table->backButton.onClick();
    EXPECT_EQ (assigner.getCurrentTabIndex(), 0);
}

TEST (ModulationAssigner, ModulationOfAnOutputWithoutTableChangesNothing)
{
    AssignerRig rig;
    const auto id = rig.host.createVwidget ("MacroSlider", "")->getId();
    // The first modulation comes from a source that has no target, the second from output 5 of a
    // macro whose only target is output 0. Neither may land in the macro's table.
    rig.host.addModulation ("MasterFXMacroSlider", 0, "MasterFXFilter", "Resonance", 0.1f, 0);
    rig.host.addModulation (id, 5, "MasterFXFilter", "Resonance", 0.1f, 0);

    EXPECT_EQ (rig.assigner->getTable ({ id, 0 })->rowCount, 0);
    EXPECT_FALSE (rig.target (id, 0)->isAssigned);
}

TEST (ModulationAssigner, DeletedRowRemovesItsNodeOnceAndKeepsTheOthersInOrder)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    const auto id = rig.host.createVwidget ("MacroSlider", "")->getId();
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Cutoff"));
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Resonance"));
    rig.drop (id, 0, parameterDrag ("MasterFXConvolutionReverb", "Mix"));

    auto* table = assigner.getTable ({ id, 0 });
    ASSERT_EQ (table->rowCount, 3);
    assigner.showTabNamed (table->tabName);
    // A list box holds components only for rows it is showing, so the page has to be open and
    // refreshed before a cell can be fetched.
    table->table.updateContent();

    // Taken before the click, because the table's rows shift once the node is removed. Column 4
    // holds the delete button.
    const auto second = table->rows[1];
    auto* button = dynamic_cast<juce::Button*> (table->table.getCellComponent (4, 1));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getComponentID(), "ParamDeleteButton");
    button->onClick();

    ASSERT_EQ (rig.removed.size(), 1u);
    // Comparing value trees tests for the same underlying node, not for equal contents, so this
    // proves that the clicked row's own node was reported.
    EXPECT_TRUE (rig.removed[0] == second);
    EXPECT_FALSE (rig.modulationOf (id, 0, "MasterFXFilter", "Resonance").isValid());
    EXPECT_EQ (table->destinationTexts, (juce::StringArray { "MasterFXFilterCutoff", "MasterFXConvolutionReverbMix" }));
    EXPECT_EQ (table->rowCount, 2);
    EXPECT_TRUE (rig.target (id, 0)->isAssigned);

    // The host removing one of the two leaves the target marked; the last one clears it.
    rig.modulations().removeChild (rig.modulationOf (id, 0, "MasterFXFilter", "Cutoff"), nullptr);
    EXPECT_EQ (table->destinationTexts, juce::StringArray { "MasterFXConvolutionReverbMix" });
    EXPECT_TRUE (rig.target (id, 0)->isAssigned);
    // A removal made by the host updates the table but is not reported to the owner, so the count
    // stays at 1.
    EXPECT_EQ (rig.removed.size(), 1u);

    // The remaining assignment has moved up to row 0, so the content is refreshed and the button
    // fetched anew instead of using the old pointer.
    table->table.updateContent();
    button = dynamic_cast<juce::Button*> (table->table.getCellComponent (4, 0));
    ASSERT_NE (button, nullptr);
    button->onClick();
    EXPECT_EQ (rig.removed.size(), 2u);
    EXPECT_EQ (table->rowCount, 0);
    EXPECT_FALSE (rig.target (id, 0)->isAssigned);
    EXPECT_EQ (rig.modulations().getChildWithProperty (ids::source, id).isValid(), false);
}

TEST (ModulationAssignerTable, RowWhoseTextsNoLongerMatchIsKept)
{
    AssignerRig rig;
    const auto id = rig.host.createVwidget ("MacroSlider", "")->getId();
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Cutoff"));
    auto* table = rig.assigner->getTable ({ id, 0 });

    // Same source and output as row 0, but it names Resonance where the row shows Cutoff.
    juce::ValueTree other (ids::MODULATION, { { ids::source, id }, { ids::modulatorIndex, 0 },
                                              { ids::destination, "MasterFXFilter" }, { ids::param, "Resonance" } });
    table->removeAssignment (other, 0, true);
    // Now the node is right but the row is not: index 3 lies outside a table of one row. Neither
    // call may drop the row or reach the owner.
    table->removeAssignment (table->rows[0], 3, true);
    EXPECT_EQ (table->rowCount, 1);
    EXPECT_TRUE (rig.removed.empty());
}

TEST (ModulationAssignerTable, DepthSliderFollowsItsNodeAndWritesOnlyItsOwn)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    const auto id = rig.host.createVwidget ("MacroSlider", "")->getId();
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Cutoff"));
    rig.drop (id, 0, parameterDrag ("MasterFXFilter", "Resonance"));
    auto* table = assigner.getTable ({ id, 0 });
    assigner.showTabNamed (table->tabName);
    table->table.updateContent();

    // Column 3 holds the depth slider, here the one of the first row.
    auto* slider = dynamic_cast<ModulationAssignerTable::ModDepthSlider*> (table->table.getCellComponent (3, 0));
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getComponentID(), "ParamDepthSlider");
    EXPECT_DOUBLE_EQ (slider->getMinimum(), -1.0);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 1.0);
    pump();
    // The depth was stored from the float 0.2f, which is not exactly the double 0.2, hence the
    // tolerance.
    EXPECT_NEAR (slider->getValue(), 0.2, 1.0e-6);

    auto first = table->rows[0], second = table->rows[1];
    first.setProperty (ids::depth, -0.5, nullptr);
    pump();
    EXPECT_NEAR (slider->getValue(), -0.5, 1.0e-6);

    // Synchronous notification runs the slider's change handling before setValue returns, so the
    // node can be read without a pump.
    slider->setValue (0.7, juce::sendNotificationSync);
    EXPECT_NEAR ((double) first[ids::depth], 0.7, 1.0e-6);
    EXPECT_NEAR ((double) second[ids::depth], 0.2, 1.0e-6);

    // A double-click returns the depth to 0.
    const auto centre = slider->getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A hand-made event at the slider's centre with a click count of 2 and no drag, passed
    // straight to the handler.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                        juce::MouseInputSource::defaultTiltY, slider, slider, now, centre, now, 2, false);
    slider->mouseDoubleClick (doubleClick);
    pump();
    EXPECT_NEAR (slider->getValue(), 0.0, 1.0e-6);
    EXPECT_NEAR ((double) first[ids::depth], 0.0, 1.0e-6);
    EXPECT_NEAR ((double) second[ids::depth], 0.2, 1.0e-6);
}

TEST (ModulationAssigner, RemovingTheShownModuleReturnsToAssign)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    const auto keep = rig.host.createVwidget ("MacroSlider", "")->getId();
    const auto pad = rig.host.createVwidget ("XYPad", "")->getId();

    // Opens the pad's second page, so the removal below takes away the page being shown and its
    // neighbour.
    assigner.showTabNamed (pad + "1");
    ASSERT_EQ (assigner.getCurrentTabName(), pad + "1");

    rig.host.removeVwidget (pad);
    EXPECT_EQ (assigner.getCurrentTabIndex(), 0);
    EXPECT_EQ (assigner.getCurrentTabName(), "Assign");
    EXPECT_EQ (assigner.getTable ({ pad, 0 }), nullptr);
    EXPECT_EQ (assigner.getTable ({ pad, 1 }), nullptr);
    // Only the pages of the removed module go; the macro's page stays behind Assign.
    EXPECT_EQ (assigner.getTabNames(), (juce::StringArray { "Assign", keep + "0" }));
    ASSERT_EQ (assigner.dropArea->multiDropComponents.size(), 1);
    EXPECT_EQ (assigner.dropArea->multiDropComponents[0]->groupId, keep);

    // Removing a module whose page is not showing keeps the page that is.
    assigner.showTabNamed (keep + "0");
    const auto other = rig.host.createVwidget ("XYPad", "")->getId();
    rig.host.removeVwidget (other);
    EXPECT_EQ (assigner.getCurrentTabName(), keep + "0");

    // An unknown name must leave the current page alone and not fall back to Assign.
    assigner.showTabNamed ("nothing of that name");
    EXPECT_EQ (assigner.getCurrentTabName(), keep + "0");
}

TEST (ModulationAssigner, TargetLabelsFollowTheModulesEditableLabels)
{
    AssignerRig rig;
    auto* pad = rig.host.createVwidget ("XYPad", "");
    auto* target = rig.target (pad->getId(), 0);
    ASSERT_NE (target, nullptr);

    juce::ValueTree label;
    // Takes the first custom parameter whose id contains "editableLabel" and expects it to belong
    // to the pad's first target. The search may find nothing, so the result is asserted before
    // use.
    for (auto child : pad->getState().getChildWithName (ids::CUSTOMPARAMS))
        if (child[ids::id].toString().contains ("editableLabel"))
        {
            label = child;
            break;
        }
    ASSERT_TRUE (label.isValid());
    EXPECT_EQ (target->label.getText(), label[ids::value].toString());

    // Writes to the node directly, as a change from outside the assigner would, so the target's
    // text has to follow by itself.
    label.setProperty (ids::value, "Brightness", nullptr);
    pump();
    EXPECT_EQ (target->label.getText(), "Brightness");
}

TEST (ModulationAssigner, DragHighlightOutlinesTheAssigner)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    VardelStudio_LookAndFeel lookAndFeel;
    assigner.setLookAndFeel (&lookAndFeel);
    const auto snapshot = [&assigner] { return assigner.createComponentSnapshot (assigner.getLocalBounds()); };

    // Each assigner has its own highlight: two editors in one host do not share it.
    AssignerRig other;
    // The lit picture is taken before the highlight is cleared, so the two differ only by the
    // outline.
    assigner.setDragHighlight (true);
    EXPECT_FALSE (other.assigner->isDragHighlighted());
    const auto lit = snapshot();
    assigner.setDragHighlight (false);
    const auto plain = snapshot();

    // The outline of thickness 4 runs from x = 1 to 5 along the left edge.
    const auto edge = lit.getPixelAt (3, 80);
    EXPECT_EQ (edge.getAlpha(), 255);
    // The mask strips the alpha, which is checked separately above.
    EXPECT_EQ (edge.getARGB() & 0xffffffu, 0x1f7848u);
    EXPECT_NE (plain.getPixelAt (3, 80), edge);
    // The look and feel was declared after the rig and is destroyed first, so the assigner has to
    // let go of it before the test ends.
    assigner.setLookAndFeel (nullptr);
}

TEST (ModulationAssigner, Snapshots)
{
    AssignerRig rig;
    auto& assigner = *rig.assigner;
    const auto macro = rig.host.createVwidget ("MacroSlider", "")->getId();
    rig.host.createVwidget ("XYPad", "");
    rig.host.createVwidget ("TriggerButton", "");
    rig.drop (macro, 0, parameterDrag ("MasterFXFilter", "Cutoff"));
    rig.drop (macro, 0, parameterDrag ("MasterFXConvolutionReverb", "Mix"));
    pump();

    // The Assign page is still open at this point, so this picture has to come before the switch
    // to the table page.
    const auto drops = test::writeThemedSnapshots (assigner, "modulation-assigner-drop-page");
    assigner.showTabNamed (macro + "0");
    assigner.getTable ({ macro, 0 })->table.updateContent();
    pump();
    const auto tables = test::writeThemedSnapshots (assigner, "modulation-assigner-table-page");

    // Asserted before the first image is indexed below.
    ASSERT_EQ (drops.size(), 2);
    ASSERT_EQ (tables.size(), 2);
    EXPECT_EQ (drops[0].getBounds(), assigner.getLocalBounds());
}
