#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vardel
{
    /** The one sound of a module synthesiser: every note on every channel. */
    class VwidgetSynthSound : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };
}
