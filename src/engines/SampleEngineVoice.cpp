/*
 * Runs a voice's block under the sound's lock and sets up its parameters. process() hands the
 * buffer to the subclass's renderLocked() only once the lock is entered, and gives the lock back
 * afterwards.
 */
#include "engines/SampleEngineVoice.h"

#include "framework/Vwidget.h"

namespace vardel
{
SampleEngineVoice::SampleEngineVoice (Vwidget& ownerModule, VardelSampleOscillatorSound::Ptr soundToPlay, const juce::String& lockUserPrefix)
    : VwidgetProcessor (ownerModule), sound (std::move (soundToPlay)), lockUser (lockUserPrefix + ownerModule.getId())
{
}

void SampleEngineVoice::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (sound->tryEnter (lockUser))
    {
        // Must return normally: exit() is a plain call, so an early way out would leave the lock
        // held.
        renderLocked (buffer);
        sound->exit (lockUser);
        return;
    }

    startParameterBlock (buffer.getNumSamples());
}

void SampleEngineVoice::prepareSound (double sampleRate) noexcept
{
    sound->engine.engineSampleRate.store ((float) sampleRate);
}

void SampleEngineVoice::bindParameters (const juce::StringArray& ids, const juce::String& callbackId,
                                        std::function<void (float)> callback, int interval)
{
    std::vector<ParameterCallbackSpec> entries;

    for (const auto& id : ids)
    {
        // An empty callback makes even callbackId a plain attachment, with interval -1.
        if (id == callbackId && callback != nullptr)
            entries.push_back ({ id, callback, interval });
        else
            entries.push_back ({ id, nullptr, -1 });
    }

    addParameterCallbacks (std::move (entries));
}
}
