#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace vardel
{
    /** What the recorder area needs of the product processor: its offline renders, their state
        notices, the render duration and whether audio is running at all. */
    class RecorderRenderSource
    {
    public:
        virtual ~RecorderRenderSource() = default;

        /** Prepared with a sample rate and block size above 0. */
        virtual bool isPreparedToPlay() const = 0;
        virtual bool isOfflineRendering() const = 0;
        /** onComplete (any thread) gets true when files were written; onProgress runs on the
            renderer's thread. */
        virtual void performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                              std::function<void (float)> onProgress) = 0;
        virtual void stopOfflineRendering() = 0;
        /** Sends a change message when a render starts or ends. */
        virtual juce::ChangeBroadcaster& getRenderStateBroadcaster() = 0;
        /** Whole seconds; the range control edits it. */
        virtual juce::Value getRenderDuration() = 0;
        /** The program (its own audio device) rather than a plug-in. */
        virtual bool isStandaloneProgram() const = 0;
    };
}
