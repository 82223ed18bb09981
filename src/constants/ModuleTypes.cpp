/*
 * Defines the lists of module type names and output module ids; the header's name constants
 * precede them here, so they are initialised before being copied.
 */
#include "constants/ModuleTypes.h"

namespace vardel::types
{
const juce::StringArray allModuleTypes {
    Sine, Sawtooth, Pan, AudioOut, Saturation, CoreEngine, Morphane, ConvolutionReverb, MacroControls,
    Lfo, Filter, Adsr, MoogVcf, XYPad, ScaledAdsr, MacroSlider, XYPadPeak, XYPad4Zone, XYPadDistance,
    XYPadPolar, TriggerButton, OfflineAnalyser, PhaseVocoder, Vehicle, SAFilter
};

const juce::StringArray outputModuleIds { "Master", "AudioOut1", "AudioOut2", "AudioOut3", "AudioOut4" };
}
