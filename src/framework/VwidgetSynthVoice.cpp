#include "framework/VwidgetSynthVoice.h"

#include "constants/StateIds.h"
#include "framework/VwidgetSynthSound.h"

namespace vardel
{
VwidgetSynthVoice::VwidgetSynthVoice (int index, std::vector<VoiceGraphSet*> sets)
    : voiceIndex (index), carry (bufferChannels, renderQuantum)
{
    carry.clear();

    // The pointers are only borrowed; their order here is the rendering order.
    for (auto* set : sets)
        graphSets.add (set);
}

VwidgetSynthVoice::~VwidgetSynthVoice() = default;

template <typename Function>
void VwidgetSynthVoice::forEachModule (bool topLevelOnly, Function&& function)
{
    for (auto* set : graphSets)
        for (auto* module : set->getModules())
            if (! topLevelOnly || module->isTopLevel())
                function (*module);
}

bool VwidgetSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<VwidgetSynthSound*> (sound) != nullptr;
}

void VwidgetSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    // Marks the carry as used up, so samples left from the previous note are not heard and the
    // next block renders a new quantum first.
    carryPosition = renderQuantum;

    // Note numbers above 127 (release triggers, autoplay) reach the modules unchanged.
    forEachModule (true, [&] (Vwidget& module) { module.startNote (voiceIndex, midiNoteNumber, velocity); });
}

void VwidgetSynthVoice::stopNote (float velocity, bool allowTailOff)
{
    forEachModule (true, [&] (Vwidget& module) { module.stopNote (voiceIndex, velocity); });

    // With a tail-off the voice stays busy and renderNextBlock frees it later; without one it must
    // be free on return.
    if (! allowTailOff)
        resetAndFree();
}

void VwidgetSynthVoice::resetAndFree()
{
    // Nested modules are reset too, although notes are sent to top-level ones only.
    // clearCurrentNote then makes the voice available to the synthesiser.
    forEachModule (false, [this] (Vwidget& module) { module.resetVoice (voiceIndex); });
    clearCurrentNote();
}

void VwidgetSynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! isVoiceActive())
        return;

    // Output channel c lands in channel c; a buffer with fewer channels gets its first ones.
    const auto channels = juce::jmin (bufferChannels, outputBuffer.getNumChannels());

    // From an empty carry, 100 samples are served as 32, 32, 32 and 4; the remaining 28 open the
    // next block.
    for (int done = 0; done < numSamples;)
    {
        if (carryPosition == renderQuantum)
            renderQuantumIntoCarry();

        const auto length = juce::jmin (renderQuantum - carryPosition, numSamples - done);

        // Adds instead of copying, because the voices share the output buffer.
        for (int c = 0; c < channels; ++c)
            outputBuffer.addFrom (c, startSample + done, carry, c, carryPosition, length);

        carryPosition += length;
        done += length;
    }

    bool anyActive = false;
    forEachModule (true, [&] (Vwidget& module) { anyActive = anyActive || module.isVoiceActive (voiceIndex); });

    if (! anyActive)
        resetAndFree();
}

void VwidgetSynthVoice::renderQuantumIntoCarry()
{
    carry.clear();

    for (auto* set : graphSets)
        if (set->areBuffersReady())
            set->renderVoice (voiceIndex, carry, emptyMidi);

    carryPosition = 0;
}
}
