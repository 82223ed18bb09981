#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vardel
{
    /** One parameter a module type declares: id, display name, range and default in own units. */
    struct ParameterSpec
    {
        juce::String id;
        juce::String name;
        juce::NormalisableRange<float> range;
        float defaultValue = 0.0f;
    };
}
