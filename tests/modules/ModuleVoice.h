#pragma once

#include "framework/Vwidget.h"
#include "modules/ModuleRegistry.h"
#include "framework/VwidgetFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace vardel::test
{
    /** A module made by the factory with its first processor taken out and prepared, as one
        voice graph would hold it. */
    struct ModuleVoice
    {
        ModuleVoice (const juce::String& type, const juce::String& id, double sampleRate = 48000.0, int blockSize = 256)
            : module (ModuleRegistry::create (type, id))
        {
            if (module == nullptr)
                throw std::runtime_error ("no module of type " + type.toStdString());

            processor = module->takePendingProcessor();
            processor->prepareToPlay (sampleRate, blockSize);
        }

        /** Sets a parameter in its own units (parameters start ramps in prepared processors). */
        void set (const juce::String& parameterId, float value) const
        {
            auto* parameter = module->getParameter (parameterId);

            if (parameter == nullptr)
                throw std::runtime_error ("no parameter " + parameterId.toStdString());

            parameter->setDenormalisedValue (value);
        }

        /** Sets the parameter and lets the processor take it over without a glide. */
        void setAndSettle (const juce::String& parameterId, float value) const
        {
            set (parameterId, value);
            processor->getAttachment (parameterId)->jumpToTarget();
        }

        void process (juce::AudioBuffer<float>& buffer) const
        {
            juce::MidiBuffer midi;
            processor->process (buffer, midi);
        }

        template <typename Processor>
        Processor& as() const { return dynamic_cast<Processor&> (*processor); }

        std::unique_ptr<Vwidget> module;
        std::unique_ptr<VwidgetProcessor> processor;
    };

    /** A buffer of numChannels channels, every sample set to value. */
    inline juce::AudioBuffer<float> constantBuffer (int numChannels, int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);

        return buffer;
    }

    /** A buffer of numChannels channels of uniform noise in -1..1, the same for the same seed. */
    inline juce::AudioBuffer<float> noiseBuffer (int numChannels, int numSamples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }

    /** Runs blocks of stereo noise through the voice; each must come out bit-identical. */
    inline void expectBlocksUnchanged (const ModuleVoice& voice, int numBlocks, int numSamples = 256)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            auto buffer = noiseBuffer (2, numSamples, block);
            const auto input = buffer;
            voice.process (buffer);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << "block " << block << " sample " << i;
        }
    }
}
