/*
 * Builds a playable engine without a host: the factory makes the module, the constructor gives it
 * one prepared processor per voice, and the helpers set parameters, start notes and render blocks.
 * The voices share the module's single SampleEngine, so rendering one voice can change the grains
 * that another finds. A typical test sets parameters, calls noteOn for a voice and then render for
 * the same index. Failures in setup throw, because a constructor cannot use the fatal test
 * assertions.
 */
#pragma once

#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "modules/ModuleRegistry.h"
#include "engines/coreengine/VwidgetProcessor_CoreEngine.h"
#include "framework/VwidgetFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vardel::test
{
    /** An engine module made by the factory with one prepared processor per voice, as the
        voice graphs would hold them, and "LevelMod" at 1 so that it sounds without its envelopes. */
    template <typename Model, typename Processor>
    struct EngineVoicesOf
    {
        EngineVoicesOf (const juce::String& type, int numVoices, double sampleRate, int blockSize, const juce::String& id)
            : owned (ModuleRegistry::create (type, id)), rate (sampleRate), block (blockSize)
        {
            /* A borrowed view of what owned holds. The cast gives null both when the factory made
               nothing and when it made another type, and either case throws. */
            module = dynamic_cast<Model*> (owned.get());

            if (module == nullptr)
                throw std::runtime_error ("no " + type.toStdString());

            /* Voice 0 takes the processor the module already has pending; the others are created
               and added to the module's list here. Eight voices are therefore one taken and seven
               created. */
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

            /* A processor without an attachment for this parameter is passed over, so an id that
               only some voices bind is no error. */
            for (auto& processor : processors)
                if (auto attachment = processor->findAttachment (parameterId))
                    attachment->jumpToTarget();
        }

        Processor& voice (int index) const
        {
            /* The cast to a reference throws std::bad_cast on a wrong type, so no null check is
               needed. */
            return dynamic_cast<Processor&> (*processors[(size_t) index]);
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
                /* The last block is shortened to what is left: 100 samples in blocks of 64 give 64
                   and then 36. */
                const auto n = std::min (size, numSamples - start);
                /* Refers to the memory of chunk and owns no samples, so clearing the view clears
                   the part that is about to be rendered. */
                juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), 2, n);
                view.clear();
                processors[(size_t) voiceIndex]->process (view, midi);

                for (int channel = 0; channel < 2; ++channel)
                    out.copyFrom (channel, start, view, channel, 0, n);
            }

            return out;
        }

        SampleEngine& engine() const { return module->getSound().engine; }

        /* Declared before processors, so the voices are destroyed first and the module after them. */
        std::unique_ptr<Vwidget> owned;
        Model* module = nullptr;
        std::vector<std::unique_ptr<VwidgetProcessor>> processors;
        double rate;
        int block;
    };

    struct EngineVoices : EngineVoicesOf<Vwidget_CoreEngine, VwidgetProcessor_CoreEngine>
    {
        explicit EngineVoices (int numVoices = 1, double sampleRate = 48000.0, int blockSize = 64,
                               const juce::String& id = "CoreEngine0")
            : EngineVoicesOf ("CoreEngine", numVoices, sampleRate, blockSize, id)
        {
        }
    };

    /** The RMS over every channel and sample. */
    inline double rmsOf (const juce::AudioBuffer<float>& buffer)
    {
        double sum = 0.0;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

        /* An empty buffer divides by 1 and gives 0. */
        return std::sqrt (sum / std::max (1, buffer.getNumChannels() * buffer.getNumSamples()));
    }
}
