#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** A toggle that shows its own name; the panel creates its attachment. */
    class AttachedToggleButton : public juce::Component
    {
    public:
        explicit AttachedToggleButton (const juce::String& name);
        ~AttachedToggleButton() override;

        void resized() override;

        std::function<void()> onChange;
        juce::ToggleButton toggle;
        std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedToggleButton)
    };
}
