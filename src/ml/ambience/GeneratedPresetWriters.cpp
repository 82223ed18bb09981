/*
 * Writes a generated ambience into a preset's parsed tree by finding nodes through their type, id
 * and ancestors, and changing their properties in place. writeAmbienceLayers drives the other
 * setters, which skip whatever the tree lacks. A ValueTree passed by value still refers to the
 * caller's nodes, so the changes show there, and the null undo manager keeps them out of any undo
 * history.
 */
#include "ml/ambience/GeneratedPresetWriters.h"

#include "constants/StateIds.h"
#include "ml/ambience/TextToAssets.h"

namespace vardel::ml
{
namespace
{
    // Tests each child before descending into it. A match ends only the child list it is in: the
    // result of the recursive call is not used, so the lists further up go on being searched.
    bool setPropertyWalk (juce::ValueTree node, const juce::Identifier& nodeType, const juce::String& propertyId,
                          const juce::String& value, const juce::String& moduleId)
    {
        for (auto child : node)
        {
            const auto parent = child.getParent();
            const auto grandparent = parent.isValid() ? parent.getParent() : juce::ValueTree();
            // The node sits two levels below its module, with a container between them, hence the
            // test on the grandparent.
            const auto matches = child.hasType (nodeType) && grandparent.isValid()
                                 && grandparent.getType().toString() == ids::VWIDGET.toString()
                                 && grandparent[ids::id].toString() == moduleId
                                 && child[ids::id].toString() == propertyId;
            if (matches)
            {
                child.setProperty (ids::value, value, nullptr);
                return true;
            }
            setPropertyWalk (child, nodeType, propertyId, value, moduleId);
        }
        return false;
    }
}

void setModuleProperty (juce::ValueTree tree, const juce::Identifier& nodeType, const juce::String& propertyId,
                        const juce::String& value, const juce::String& moduleId)
{
    setPropertyWalk (tree, nodeType, propertyId, value, moduleId);
}

void setCoreEngineTabLabel (juce::ValueTree tree, int index, const juce::String& text)
{
    const auto labels = tree.getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::C_E_LABELS);
    for (auto label : labels)
    {
        // A var holding the text "2" equals one holding the number 2, so an index parsed from XML
        // as text matches as well.
        if (label.hasType (ids::TABLABEL) && label["index"] == juce::var (index))
        {
            label.setProperty ("text", text, nullptr);
            return;
        }
    }
}

void setModuleParameter (juce::ValueTree tree, const juce::var& moduleId, const juce::var& parameterId, const juce::String& value)
{
    const auto module = tree.getChildWithName (ids::VWIDGETS).getChildWithProperty (ids::id, moduleId);
    auto parameter = module.getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, parameterId);
    if (! parameter.isValid())
        return;

    parameter.setProperty (ids::value, value, nullptr);

    if (! parameter.hasProperty (ids::linkIndex))
        return;

    // A linkIndex of 7 gives "#007"; one with more than three digits is kept whole.
    const auto slotId = "#" + parameter[ids::linkIndex].toString().paddedLeft ('0', 3);
    auto slot = tree.getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, slotId);
    if (slot.isValid())
        slot.setProperty (ids::value, value, nullptr);
}

void writeAmbienceLayers (juce::ValueTree tree, const std::array<AmbienceLayer, 4>& layers)
{
    // Layers count from 0 but module ids from 1: layers[0] goes to "Tab1CoreEngine0", layers[3] to
    // "Tab4CoreEngine0".
    for (size_t n = 0; n < 4; ++n)
        setModuleProperty (tree, ids::CUSTOMPARAM, "SamplePaths", layers[n].path, "Tab" + juce::String ((int) n + 1) + "CoreEngine0");

    // Each pad's axes fade the layers its modulations reach: Y the first of its pair, X the second.
    setModuleProperty (tree, ids::CUSTOMPARAM, "editableLabelY", layers[0].label, "XYPad_0");
    setModuleProperty (tree, ids::CUSTOMPARAM, "editableLabelX", layers[1].label, "XYPad_0");
    setModuleProperty (tree, ids::CUSTOMPARAM, "editableLabelY", layers[2].label, "XYPad_1");
    setModuleProperty (tree, ids::CUSTOMPARAM, "editableLabelX", layers[3].label, "XYPad_1");

    for (size_t n = 0; n < 4; ++n)
        setCoreEngineTabLabel (tree, (int) n, layers[n].label);

    // Layers with another engine keep the Mode the template came with.
    for (size_t n = 0; n < 4; ++n)
        if (layers[n].engine == "sampler")
            setModuleParameter (tree, "Tab" + juce::String ((int) n + 1) + "CoreEngine0", "Mode", "0");
}
}
