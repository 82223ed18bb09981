#pragma once

#include "core/MessageThreadNotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vardel
{
    /** Serves the message-thread notifiers from the frames of the display its component is on
        (MessageThreadNotifier::FrameDrive), so that an open editor adds no wake-ups of the
        notifiers' own timer to the window's. From the first frame on; when frames stop (the
        window gone), the notifiers' timer takes over again. Message thread. */
    class NotifierFrameDrive
    {
    public:
        explicit NotifierFrameDrive (juce::Component& owner);

        /** Whether a frame has come, so that the drive is in place. */
        bool isDriving() const noexcept { return drive.has_value(); }

    private:
        void frame();

        std::optional<MessageThreadNotifier::FrameDrive> drive;
        juce::VBlankAttachment frames;

        JUCE_DECLARE_NON_COPYABLE (NotifierFrameDrive)
    };
}
