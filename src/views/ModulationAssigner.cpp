/*
 * Keeps one table page and one drop target per modulation output and finds both again by the pair
 * of module id and output index. vwidgetAdded works out how many outputs a module offers,
 * addMultiDropComponent makes the targets and createTable the pages; vwidgetRemoved takes them
 * down again. Changes to MODULATION nodes in the host state reach the matching table through the
 * ValueTree callbacks, and updateTarget then sets the target's mark from the table's row count. A
 * module's tables must exist before its modulations arrive, because a node without a table is
 * passed over.
 */
#include "views/ModulationAssigner.h"

#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "core/Profiler.h"
#include "framework/VwidgetProcessor.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"
#include "views/ModulationAssignerTable.h"

namespace vardel
{
namespace
{
    // Reads the map key from a node; it must equal the { id, b } pair that addMultiDropComponent
    // files the table under. A node with no index property counts as output 0, because an empty
    // var converts to 0.
    ModulationAssigner::Output outputOf (const juce::ValueTree& modulation)
    {
        return { modulation[ids::source].toString(), (int) modulation[ids::modulatorIndex] };
    }

    /** The type the module is stored and made as (a macro slider presents itself as "Macro"). */
    juce::String storedTypeOf (Vwidget& module)
    {
        const auto stored = module.getState()[ids::type].toString();
        return stored.isNotEmpty() ? stored : module.getType();
    }

    // The index stays zero-based here, while the page title counts from one: output 1 of a module
    // with the id pad gets the tab name pad1 and a title that says 2.
    juce::String tabNameOf (const ModulationAssigner::Output& output)
    {
        return output.first + juce::String (output.second);
    }
}

ModulationAssigner::ModulationAssigner (VwidgetAudioProcessor& host, const juce::StringArray& types)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      modulations (host.getParameterManager().getState().getChildWithName (ids::MODULATIONS)),
      modules (host.getParameterManager().getState().getChildWithName (ids::VWIDGETS)),
      sourceTypes (types),
      processor (host)
{
    processor.addListener (this);

    dropArea = std::make_unique<ModulationAssignerDropArea>();
    dropArea->itemsPerRow = 3;
    modules.addListener (this);
    modulations.addListener (this);

    setTabBarDepth (0);
    setOutline (0);

    addTab ("Assign", findColourOr (*this, tabbedPanelBackgroundColourId, juce::Colour (0xff1f252e)), dropArea.get(), false);

    // Modules go first: addAssignment finds its table only after vwidgetAdded has made it, so the
    // other order would drop the stored modulations.
    for (auto* module : processor.getVwidgets())
        vwidgetAdded (module);

    for (const auto& modulation : modulations)
        addAssignment (modulation);
}

ModulationAssigner::~ModulationAssigner()
{
    processor.removeListener (this);
    modules.removeListener (this);
    modulations.removeListener (this);
    // The pages were added without ownership, so the tabs let go of them here before tables
    // deletes them.
    clearTabs();
    tablesByOutput.clear();
    tables.clear();
}

int ModulationAssigner::countTargets (Vwidget& module)
{
    // The processors list may be empty; the last processor then stands in, and without either the
    // module has no targets.
    auto* first = module.processors.getFirst();
    if (first == nullptr)
        first = module.getLastProcessor();

    if (first == nullptr)
        return 0;

    const int outputs = first->getNumModulators();
    // An XY pad's last output is its velocity, which is no target.
    return storedTypeOf (module).contains (types::XYPad) ? outputs - 1 : outputs;
}

void ModulationAssigner::vwidgetAdded (Vwidget* module)
{
    ProfilerScope scope ("gui.modAssigner.add");

    if (module == nullptr || module->getId().contains (types::masterEffectsIdPrefix))
        return;
    const auto type = storedTypeOf (*module);

    if (! sourceTypes.isEmpty() && ! sourceTypes.contains (type))
        return;

    const int count = countTargets (*module);

    if (count <= 0)
        return;

    // Written before the labels are read, since they come from the state's custom parameters. Each
    // label is a Value tied to the node's property, so later edits of the text reach the target
    // through displayValue.
    module->writeParametersToState();

    juce::Array<juce::Value> labels;
    for (auto customParameter : module->getState().getChildWithName (ids::CUSTOMPARAMS))
        if (customParameter.hasType (ids::CUSTOMPARAM) && customParameter[ids::id].toString().contains ("editableLabel"))
            labels.add (customParameter.getPropertyAsValue (ids::value, nullptr));

    addMultiDropComponent (type, module->getId(), count, labels);
}

MultiDropComponent* ModulationAssigner::addMultiDropComponent (const juce::String& type, const juce::String& id, int count,
                                                               const juce::Array<juce::Value>& labels)
{
    auto* group = dropArea->multiDropComponents.add (new MultiDropComponent (type, id, count));
    dropArea->addAndMakeVisible (group);
    group->setComponentID ("SharedModeAssignPanel");

    for (int b = 0; b < count; ++b)
    {
        auto* table = createTable (type + " " + juce::String (b + 1) + " Modulation", { id, b });
        auto* target = group->area.dropComponents[b];

        if (target == nullptr)
            continue;

        // The captured table pointer relies on the order in vwidgetRemoved, which has the drop
        // area remove the group before the tables are deleted.
        target->onDrop = [this, id, b, table] (const juce::var& description)
        {
            if (onModulationDropped)
                onModulationDropped (description, id, b, table);
        };

        const auto name = table->tabName;
        target->onClick = [this, name] { showTabNamed (name); };

        // Labels pair with outputs by position: with one label and two outputs, the second target
        // keeps its own text. Adding a listener does not call it, so the first text is set by
        // hand.
        if (b < labels.size())
        {
            target->displayValue.referTo (labels.getReference (b));
            target->displayValue.addListener (target);
            target->label.setText (target->displayValue.toString(), juce::dontSendNotification);
        }
    }

    dropArea->resized();
    return group;
}

ModulationAssignerTable* ModulationAssigner::createTable (const juce::String& displayName, const Output& output)
{
    auto* table = tables.add (new ModulationAssignerTable (*this, displayName, tabNameOf (output)));
    tablesByOutput[output] = table;
    addTab (table->tabName, findColourOr (*this, windowBackgroundColourId, juce::Colour (0xff1f252e)), table, false);
    return table;
}

ModulationAssignerTable* ModulationAssigner::getTable (const Output& output) const
{
    const auto found = tablesByOutput.find (output);
    return found != tablesByOutput.end() ? found->second : nullptr;
}

void ModulationAssigner::showTabNamed (const juce::String& name)
{
    const auto index = getTabNames().indexOf (name);

    if (index >= 0)
        setCurrentTabIndex (index);
}

void ModulationAssigner::vwidgetRemoved (Vwidget* module)
{
    ProfilerScope scope ("gui.modAssigner.remove");

    if (module == nullptr)
        return;

    const auto id = module->getId();
    dropArea->removeDropComponent (id);

    // Collected first, because removeTable erases from the map this loop walks.
    std::vector<Output> outputs;
    for (const auto& [output, table] : tablesByOutput)
        if (output.first == id)
            outputs.push_back (output);

    for (const auto& output : outputs)
        removeTable (output);

    dropArea->resized();
}

void ModulationAssigner::removeTable (const Output& output)
{
    auto* table = getTable (output);
    tablesByOutput.erase (output);

    if (table == nullptr)
        return;

    // Both indexes are read before removeTab shifts the pages. If the removed page was the open
    // one, the Assign page at index 0 takes its place.
    const auto pageIndex = getTabNames().indexOf (table->tabName);
    const auto current = getCurrentTabIndex();

    if (pageIndex >= 0)
        removeTab (pageIndex);

    tables.removeObject (table);

    if (pageIndex >= 0 && pageIndex == current)
        setCurrentTabIndex (0);
}

void ModulationAssigner::addAssignment (const juce::ValueTree& modulationNode)
{
    const auto output = outputOf (modulationNode);
    auto* table = getTable (output);

    if (table == nullptr)
        return;

    table->addAssignment (modulationNode);
    updateTarget (output);
}

void ModulationAssigner::updateTarget (const Output& output)
{
    auto* table = getTable (output);

    if (auto* target = dropArea->getDropComponent (output.first, output.second); target != nullptr && table != nullptr)
    {
        target->isAssigned = table->rowCount > 0;
        target->repaint();
    }
}

void ModulationAssigner::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // Both trees share this listener, and a ValueTree reports changes anywhere below it, so other
    // node types are sorted out here.
    if (child.hasType (ids::MODULATION))
        addAssignment (child);
}

void ModulationAssigner::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (! child.hasType (ids::MODULATION))
        return;

    // The removed node still carries its properties, so its table can be found.
    const auto output = outputOf (child);
    auto* table = getTable (output);

    if (table == nullptr)
        return;

    for (int row = 0; row < (int) table->rows.size(); ++row)
    {
        const auto& node = table->rows[(size_t) row];

        // An equal copy counts as well as the node itself. The false keeps removeAssignment from
        // telling the owner, as the node has already left the state.
        if (node == child || node.isEquivalentTo (child))
        {
            table->removeAssignment (child, row, false);
            break;
        }
    }

    updateTarget (output);
}

//==============================================================================
void ModulationAssigner::resized()
{
    juce::TabbedComponent::resized();
    dropArea->resized();
}

void ModulationAssigner::colourChanged()
{
    // Page 0 is the Assign page; the check covers a call that comes before it is added.
    if (getNumTabs() > 0)
        setTabBackgroundColour (0, findColourOr (*this, tabbedPanelBackgroundColourId, juce::Colour (0xff1f252e)));
}

void ModulationAssigner::lookAndFeelChanged()
{
    juce::TabbedComponent::lookAndFeelChanged();
    colourChanged();
}

void ModulationAssigner::setDragHighlight (bool on)
{
    if (dragHighlight == on)
        return;

    dragHighlight = on;
    repaint();
}

void ModulationAssigner::paintOverChildren (juce::Graphics& g)
{
    if (! dragHighlight)
        return;

    // The stroke is centred on its path. With a thickness of 4 and a width of 200, the path runs
    // from 3 to 197 and the stroke covers 1 to 199, one pixel inside each edge.
    const int d = highlightThickness;
    g.setColour (findColourOr (*this, highlightColourId, juce::Colour (0xff1f7848)));
    g.drawRoundedRectangle ((float) (d - 1), (float) (d - 1),
                            (float) juce::jmax (getWidth() + 2 - 2 * d, 0), (float) juce::jmax (getHeight() + 2 - 2 * d, 0),
                            highlightCornerSize, (float) d);
}
}
