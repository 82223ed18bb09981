#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** A combo box of the given items (ids from 1); the panel creates its attachment. */
    class AttachedComboBox : public juce::Component
    {
    public:
        explicit AttachedComboBox (const juce::StringArray& items);
        ~AttachedComboBox() override;

        void resized() override;

        std::function<void()> onChange;
        juce::ComboBox box { {} };
        std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedComboBox)
    };
}
