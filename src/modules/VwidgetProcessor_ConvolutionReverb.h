#pragma once

#include "engines/dsp/ConvolutionReverbEngine.h"
#include "framework/CustomParameter.h"
#include "framework/VwidgetProcessor.h"

#include <atomic>
#include <limits>

namespace vardel
{
    /** One voice of the convolution reverb. Stays active while its tail sounds: until the wet
        output has stayed below -90 dBFS for one response length. */
    class VwidgetProcessor_ConvolutionReverb : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_ConvolutionReverb (Vwidget& owner);
        ~VwidgetProcessor_ConvolutionReverb() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        /** Mono blocks pass unchanged; longer blocks than prepared are taken in pieces. */
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        bool isActive() override;
        /** Clears the convolution history and the predelay, so a new note starts clean. */
        void reset() override;

        /** Stores the path (in this machine's form) and starts a load. */
        void setImpulseResponsePath (const juce::String& path);

        ConvolutionReverbEngine& getEngine() noexcept { return engine; }
        bool isBypassed() const noexcept { return bypassed; }

    private:
        void renderPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

        ConvolutionReverbEngine engine;
        CustomParameter impulsePath;
        bool bypassed = false;
        int preparedBlockSize = 1;
        double preparedRate = 0.0;
        float predelayMs = 0.0f;
        /** Samples since the wet output was last above -90 dBFS. */
        juce::int64 quietSamples = std::numeric_limits<juce::int64>::max() / 2;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_ConvolutionReverb)
    };
}
