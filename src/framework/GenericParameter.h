#pragma once

#include "framework/VParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vardel
{
    /** One host-visible parameter slot. It has no meaning of its own: while a module parameter
        is linked to it, it shows that parameter's name, label, range and texts, and host
        automation of the slot drives the parameter. Unlinked it reads "N/A" over 0..1. */
    class GenericParameter : public juce::RangedAudioParameter
    {
    public:
        GenericParameter (const juce::String& slotId, int slotIndex);

        float getValue() const override { return slotValue.load(); }
        void setValue (float newValue) override { slotValue.exchange (newValue); }
        float getDefaultValue() const override;
        juce::String getName (int maximumStringLength) const override;
        juce::String getLabel() const override;
        juce::String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const juce::String& text) const override;
        const juce::NormalisableRange<float>& getNormalisableRange() const override;

        int getSlotIndex() const noexcept { return slotIndex; }

        /** The module parameter this slot stands for; null while unlinked. Set by the parameter manager. */
        VParameter* getLinkedParameter() const noexcept { return linkedParameter.load(); }
        void setLinkedParameter (VParameter* parameter) noexcept { linkedParameter.store (parameter); }

    private:
        const int slotIndex;
        const juce::NormalisableRange<float> ownRange { 0.0f, 1.0f };
        std::atomic<float> slotValue { 0.0f };
        std::atomic<VParameter*> linkedParameter { nullptr };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericParameter)
    };
}
