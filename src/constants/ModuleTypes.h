#pragma once

#include <juce_core/juce_core.h>

// The module type names (what a module stores as its "type"), each constant named after its
// text, and the ids of the fixed output modules.
namespace vardel::types
{
#define VARDEL_MODULE_TYPE(name) inline const juce::String name { #name };
    VARDEL_MODULE_TYPE (Sine)
    VARDEL_MODULE_TYPE (Sawtooth)
    VARDEL_MODULE_TYPE (Pan)
    VARDEL_MODULE_TYPE (AudioOut)
    VARDEL_MODULE_TYPE (Saturation)
    VARDEL_MODULE_TYPE (CoreEngine)
    VARDEL_MODULE_TYPE (Morphane)
    VARDEL_MODULE_TYPE (ConvolutionReverb)
    VARDEL_MODULE_TYPE (MacroControls)
    VARDEL_MODULE_TYPE (Lfo)
    VARDEL_MODULE_TYPE (Filter)
    VARDEL_MODULE_TYPE (Adsr)
    VARDEL_MODULE_TYPE (MoogVcf)
    VARDEL_MODULE_TYPE (XYPad)
    VARDEL_MODULE_TYPE (ScaledAdsr)
    VARDEL_MODULE_TYPE (MacroSlider)
    VARDEL_MODULE_TYPE (XYPadPeak)
    VARDEL_MODULE_TYPE (XYPad4Zone)
    VARDEL_MODULE_TYPE (XYPadDistance)
    VARDEL_MODULE_TYPE (XYPadPolar)
    VARDEL_MODULE_TYPE (TriggerButton)
    VARDEL_MODULE_TYPE (OfflineAnalyser)
    VARDEL_MODULE_TYPE (PhaseVocoder)
    VARDEL_MODULE_TYPE (Vehicle)
    VARDEL_MODULE_TYPE (SAFilter)
#undef VARDEL_MODULE_TYPE

    /** Every module type a state may name, in the factory's order. */
    extern const juce::StringArray allModuleTypes;

    /** The five output modules of type "AudioOut", feeding the five stereo output pairs. */
    extern const juce::StringArray outputModuleIds;

    /** Id prefix of the master effects: "MasterFX" followed by their type name. Not a type. */
    inline const juce::String masterEffectsIdPrefix { "MasterFX" };
}
