#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace vardel::ml
{
    struct AmbienceLayer;

    /** Sets "value" of the node of that type whose "id" is propertyId and whose grandparent is
        the VWIDGET of that module id (nested modules alike); the first match in depth-first
        order of each child list. Changes nothing when nothing matches. */
    void setModuleProperty (juce::ValueTree tree, const juce::Identifier& nodeType, const juce::String& propertyId,
                            const juce::String& value, const juce::String& moduleId);

    /** Sets "text" of the TABLABEL whose "index" equals index, under CUSTOMDATA/C_E_LABELS. */
    void setCoreEngineTabLabel (juce::ValueTree tree, int index, const juce::String& text);

    /** Sets a top-level module parameter's "value" and that of the host slot its "linkIndex"
        names ("#" + the index padded to 3 digits). */
    void setModuleParameter (juce::ValueTree tree, const juce::var& moduleId, const juce::var& parameterId, const juce::String& value);

    /** The generated ambience written into the parsed template: sample paths, the two pads'
        axis labels, the four tab labels and Mode 0 for each "sampler" layer. */
    void writeAmbienceLayers (juce::ValueTree tree, const std::array<AmbienceLayer, 4>& layers);
}
