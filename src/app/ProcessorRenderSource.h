/*
 * Adapts the product processor to the interface through which the recorder starts, stops and
 * watches offline renders.
 */
#pragma once

#include "recorder/RecorderRenderSource.h"

/* A forward declaration is enough for the reference below; the .cpp includes the full type. */
class VardelStudioAudioProcessor;

namespace vardel
{
    /** The product processor as a render source. */
    class ProcessorRenderSource : public RecorderRenderSource
    {
    public:
        explicit ProcessorRenderSource (VardelStudioAudioProcessor& processorToUse) : processor (processorToUse) {}

        bool isPreparedToPlay() const override;
        bool isOfflineRendering() const override;
        void performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                      std::function<void (float)> onProgress) override;
        void stopOfflineRendering() override;
        juce::ChangeBroadcaster& getRenderStateBroadcaster() override;
        juce::Value getRenderDuration() override;
        bool isStandaloneProgram() const override;

    private:
        /* Not owned: the processor must outlive this object, since every method goes through it. */
        VardelStudioAudioProcessor& processor;
    };
}
