#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Node types and property names of the state tree. Each constant is named after its text.
namespace vardel::ids
{
#define VARDEL_STATE_ID(name) inline const juce::Identifier name { #name };
    VARDEL_STATE_ID (PLUGIN)
    VARDEL_STATE_ID (PLUGINDATA)
    VARDEL_STATE_ID (PARAMS)
    VARDEL_STATE_ID (PARAM)
    VARDEL_STATE_ID (CUSTOMPARAMS)
    VARDEL_STATE_ID (CUSTOMPARAM)
    VARDEL_STATE_ID (VWIDGETS)
    VARDEL_STATE_ID (VWIDGET)
    VARDEL_STATE_ID (CONNECTIONS)
    VARDEL_STATE_ID (CONNECTION)
    VARDEL_STATE_ID (MODULATIONS)
    VARDEL_STATE_ID (MODULATION)
    VARDEL_STATE_ID (MIDIMAPPINGS)
    VARDEL_STATE_ID (MAPPING)
    VARDEL_STATE_ID (CUSTOMDATA)
    VARDEL_STATE_ID (LastLoadedPreset)
    VARDEL_STATE_ID (VWIDGETDATA)
    VARDEL_STATE_ID (SAMPLES)
    VARDEL_STATE_ID (SAMPLE)
    VARDEL_STATE_ID (id)
    VARDEL_STATE_ID (value)
    VARDEL_STATE_ID (type)
    VARDEL_STATE_ID (linkIndex)
    VARDEL_STATE_ID (source)
    VARDEL_STATE_ID (destination)
    VARDEL_STATE_ID (param)
    VARDEL_STATE_ID (modulatorIndex)
    VARDEL_STATE_ID (depth)
    VARDEL_STATE_ID (polarity)
    VARDEL_STATE_ID (LastLoadedPresetName)
    VARDEL_STATE_ID (LastLoadedPresetFolder)
    VARDEL_STATE_ID (LastLoadedPresetRelativePath)
    VARDEL_STATE_ID (version)
    VARDEL_STATE_ID (path)
    VARDEL_STATE_ID (MidiCC)
    VARDEL_STATE_ID (ParameterID)
    VARDEL_STATE_ID (name)
    VARDEL_STATE_ID (selection)
    VARDEL_STATE_ID (mute)
    VARDEL_STATE_ID (solo)
    VARDEL_STATE_ID (sample_index)
    VARDEL_STATE_ID (selected_sample)

    // Root of a perform-area template.
    VARDEL_STATE_ID (TEMPLATE)

    // Engine tab labels, kept by the views under CUSTOMDATA.
    VARDEL_STATE_ID (C_E_LABELS)
    VARDEL_STATE_ID (TABLABEL)
    VARDEL_STATE_ID (index)
    VARDEL_STATE_ID (text)
#undef VARDEL_STATE_ID

    /** Separator of nested module ids ("Tab1CoreEngine0:Adsr0"). */
    inline constexpr const char* nestedIdSeparator = ":";

    /** Custom parameters every module has, created in this order. */
    inline constexpr const char* parentCustomParameter = "parent";
    inline constexpr const char* boundsCustomParameter = "bounds";
    inline constexpr const char* renderStyleCustomParameter = "renderstyle";
}
