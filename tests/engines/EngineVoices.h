#pragma once

#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "engines/coreengine/VwidgetProcessor_CoreEngine.h"
#include "framework/VwidgetFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vardel::test
{
    /** A CoreEngine made by the factory with one prepared processor per voice, as the voice
        graphs would hold them, and "LevelMod" at 1 so that it sounds without its envelopes. */
    struct EngineVoices
    {
        explicit EngineVoices (int numVoices = 1, double sampleRate = 48000.0, int blockSize = 64,
                               const juce::String& id = "CoreEngine0")
            : owned (VwidgetFactory::create ("CoreEngine", id)), rate (sampleRate), block (blockSize)
        {
            module = dynamic_cast<Vwidget_CoreEngine*> (owned.get());

            if (module == nullptr)
                throw std::runtime_error ("no CoreEngine");

            processors.push_back (module->takePendingProcessor());

            for (int voice = 1; voice < numVoices; ++voice)
            {
                processors.push_back (module->createProcessor());
                module->processors.add (processors.back().get());
            }

            for (auto& processor : processors)
                processor->prepareToPlay (sampleRate, blockSize);

            set ("LevelMod", 1.0f);
        }

        /** Sets a parameter and lets every voice take it over without a glide. */
        void set (const juce::String& parameterId, float value) const
        {
            auto* parameter = module->getParameter (parameterId);

            if (parameter == nullptr)
                throw std::runtime_error ("no parameter " + parameterId.toStdString());

            parameter->setDenormalisedValue (value);

            for (auto& processor : processors)
                if (auto attachment = processor->findAttachment (parameterId))
                    attachment->jumpToTarget();
        }

        VwidgetProcessor_CoreEngine& voice (int index) const
        {
            return dynamic_cast<VwidgetProcessor_CoreEngine&> (*processors[(size_t) index]);
        }

        /** Starts a voice's processor directly (no note gate, no envelopes). */
        void noteOn (int voiceIndex, int note, float velocity = 1.0f) const { module->Vwidget::startNote (voiceIndex, note, velocity); }

        /** Renders numSamples of one voice into a fresh stereo buffer in blocks of blockSize. */
        juce::AudioBuffer<float> render (int voiceIndex, int numSamples, int blockSize = 0) const
        {
            const auto size = blockSize > 0 ? blockSize : block;
            juce::AudioBuffer<float> out (2, numSamples), chunk (2, size);
            juce::MidiBuffer midi;

            for (int start = 0; start < numSamples; start += size)
            {
                const auto n = std::min (size, numSamples - start);
                juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), 2, n);
                view.clear();
                processors[(size_t) voiceIndex]->process (view, midi);

                for (int channel = 0; channel < 2; ++channel)
                    out.copyFrom (channel, start, view, channel, 0, n);
            }

            return out;
        }

        SampleEngine& engine() const { return module->getSound().engine; }

        std::unique_ptr<Vwidget> owned;
        Vwidget_CoreEngine* module = nullptr;
        std::vector<std::unique_ptr<VwidgetProcessor>> processors;
        double rate;
        int block;
    };
}
