/*
 * Forwards each render-source call to the product processor, so recorder code can work against the
 * RecorderRenderSource interface alone. It holds no state: whether a render runs, its progress and
 * its duration all stay with the processor.
 */
#include "app/ProcessorRenderSource.h"

#include "app/VardelStudioAudioProcessor.h"

namespace vardel
{
    bool ProcessorRenderSource::isPreparedToPlay() const { return processor.isPreparedToPlay(); }
    bool ProcessorRenderSource::isOfflineRendering() const { return processor.isOfflineRendering(); }

    void ProcessorRenderSource::performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                                         std::function<void (float)> onProgress)
    {
        // Both callbacks arrive by value and are moved on, so whatever they captured is handed
        // over rather than copied again.
        processor.performOfflineRendering (seconds, std::move (onComplete), std::move (onProgress));
    }

    void ProcessorRenderSource::stopOfflineRendering() { processor.stopOfflineRendering(); }
    juce::ChangeBroadcaster& ProcessorRenderSource::getRenderStateBroadcaster() { return processor.offlineRenderBroadcaster; }
    juce::Value ProcessorRenderSource::getRenderDuration() { return juce::Value (processor.recorderAreaValue); }
    bool ProcessorRenderSource::isStandaloneProgram() const { return processor.isStandaloneProgram(); }
}
