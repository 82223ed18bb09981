/*
 * Checks that module processors allocate no memory while they render, start and stop a note with
 * their parameters moving. A table gives each module type, an id and the parameter values to move
 * to, and one loop runs every row through the same steps. Everything that may allocate, such as
 * building the voice and the buffer, happens before counting starts.
 */
#include "modules/ModuleVoice.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* type;
    const char* id;
    // Parameter ids with their target values. An id has to exist in the row's module type.
    std::vector<std::pair<const char*, float>> moves;
};

// Some types appear more than once so that different paths run: SAFilter and MoogVcf with and
// without Bypass, and PhaseVocoder in its starting mode 1 as well as in modes 0 and 2.
const Case cases[] {
    { "AudioOut", "Master", { { "Volume", -12.0f }, { "Mute", 1.0f } } },
    { "AudioOut", "AudioOut2", { { "Volume", 6.0f } } },
    { "Sine", "Sine0", { { "Amp", 0.8f } } },
    { "Sawtooth", "Sawtooth0", { { "Amp", 0.8f } } },
    { "Pan", "Pan0", { { "Pan", 60.0f } } },
    { "MoogVcf", "MoogVcf0", { { "Cutoff", 2000.0f }, { "Resonance", 0.5f } } },
    { "MoogVcf", "MoogVcf1", { { "Bypass", 1.0f }, { "Cutoff", 800.0f } } },
    { "Lfo", "Lfo0", { { "Freq", 7.0f } } },
    { "SAFilter", "SAFilter0", { { "Distance", 55.0f } } },
    { "SAFilter", "SAFilter1", { { "Bypass", 1.0f }, { "Distance", 30.0f } } },
    { "Saturation", "Saturation0",
      { { "PreGain", 12.0f }, { "PostGain", -6.0f }, { "Mix", 0.5f }, { "Type", 1.0f }, { "LowCutFreq", 200.0f }, { "HighCutFreq", 5000.0f } } },
    { "Filter", "Filter0", { { "Mode", 3.0f }, { "Cutoff", 300.0f }, { "Resonance", 0.7f }, { "Drive", 4.0f }, { "Mix", 0.4f } } },
    { "Filter", "MasterFXFilter", { { "Bypass", 1.0f }, { "Cutoff", 900.0f } } },
    { "MacroControls", "MacroControls0", { { "Macro0", 0.3f } } },
    { "MacroSlider", "MacroSlider0", { { "MacroSlider0", 0.3f } } },
    { "Adsr", "Adsr0", { { "Attack", 0.01f }, { "Decay", 0.02f }, { "Sustain", 0.4f }, { "Release", 0.05f } } },
    { "ScaledAdsr", "ScaledAdsr0", { { "Attack", 0.01f }, { "Sustain", 0.6f }, { "Amount", -0.5f } } },
    { "ConvolutionReverb", "ConvolutionReverb0", { { "Mix", 0.5f }, { "Predelay", 120.0f }, { "WetGain", 6.0f } } },
    { "PhaseVocoder", "PhaseVocoder0", { { "GeneralParam", 0.8f }, { "WindowType", 3.0f } } },
    { "PhaseVocoder", "PhaseVocoder1", { { "Mode", 0.0f }, { "GeneralParam", 0.3f }, { "WindowType", 0.0f } } },
    { "PhaseVocoder", "PhaseVocoder2", { { "Mode", 2.0f }, { "GeneralParam", 1.0f } } },
    { "TriggerButton", "TriggerButton0", { { "OnClick", 1.0f } } },
    { "XYPad4Zone", "XYPad4Zone0", { { "posX", 0.2f }, { "posY", 0.9f } } },
    { "XYPadPolar", "XYPadPolar0", { { "posX", 0.9f }, { "toggleOn", 1.0f } } },
    { "CoreEngine", "CoreEngine0", { { "Distance", 40.0f }, { "Pan", 0.5f }, { "Mute", 1.0f } } },
};
}

TEST (ModuleRendering, ProcessAndNotesAllocateNothingWhileParametersMove)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.id);
        vardel::test::ModuleVoice voice (c.type, c.id, 48000.0, 256);
        auto buffer = vardel::test::constantBuffer (2, 256, 0.25f);
        juce::MidiBuffer midi;

        // The targets are set but not settled, so the glides and parameter callbacks run inside
        // the counted blocks. Settling here would hide any allocation they make.
        for (const auto& [id, value] : c.moves)
            voice.set (id, value);

        // Declared outside the inner scope so that the count outlives the counter.
        size_t allocations = 0;
        {
            const vardel::test::AllocationCounter counter;
            // Starting the note inside the scope counts its allocations too. The eight blocks that
            // follow cover 8 * 256 = 2048 samples, about 43 ms at 48 kHz.
            voice.module->startNote (0, 60, 1.0f);

            // Long enough to run every glide to its end.
            for (int block = 0; block < 8; ++block)
                voice.processor->process (buffer, midi);

            voice.module->stopNote (0, 0.0f);
            // Read last, after stopNote, so that the release of the note is included.
            allocations = counter.getCount();
        }

        // Checked once the counter is gone, so memory the test framework takes for a failure
        // message cannot affect the result.
        EXPECT_EQ (allocations, 0u);
    }
}
