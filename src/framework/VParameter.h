#pragma once

#include "core/MessageThreadNotifier.h"
#include "framework/ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vardel
{
    /** One automatable value of a sound module, kept in its own units and normalised to 0..1.

        It may follow one host parameter slot: while linked, writes go to the slot and the
        parameter follows through the slot's notification. Listeners hear every change
        synchronously, on the thread that made it. Non-finite values are ignored everywhere. */
    class VParameter : public juce::RangedAudioParameter,
                       private juce::AudioProcessorParameter::Listener
    {
    public:
        using ValueToText = std::function<juce::String (float value, int maximumStringLength)>;
        using TextToValue = std::function<float (const juce::String&)>;

        VParameter (const juce::String& parameterId,
                    const juce::String& parameterName,
                    juce::NormalisableRange<float> range,
                    float defaultValue,
                    const juce::String& label = {},
                    ValueToText valueToText = {},
                    TextToValue textToValue = {});

        ~VParameter() override;

        float getValue() const override;
        void setValue (float newNormalisedValue) override;
        float getDefaultValue() const override;
        bool isDiscrete() const override { return false; }
        bool isBoolean() const override { return false; }
        juce::String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const juce::String& text) const override;
        const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

        /** The value in own units. */
        float getDenormalisedValue() const noexcept { return value.load(); }

        /** Sets the value in own units through the linked slot when there is one, then notifies. */
        void setDenormalisedValue (float newValue);

        /** Own units -> 0..1: convertTo0to1 (snapToLegalValue (x)). */
        float toNormalised (float ownUnits) const;
        /** 0..1 -> own units: snapToLegalValue (convertFrom0to1 (clamp (v, 0, 1))). */
        float toOwnUnits (float normalised) const;
        /** toOwnUnits of every value, in place. */
        void toOwnUnits (float* values, int numValues) const noexcept;

        float getDefaultDenormalisedValue() const noexcept { return defaultValue; }

        /** The host slot this parameter follows; null when unlinked. Set by the parameter manager. */
        juce::AudioProcessorParameter* getLinkedHostParameter() const noexcept { return linkedHostParameter.load(); }

        /** Starts following a slot: listens to it and takes its notifications. */
        void attachToHostParameter (juce::AudioProcessorParameter& slot);
        /** Stops following the slot it was attached to. */
        void detachFromHostParameter();

        /** Decimal places of the default text function for a range interval. */
        static int decimalPlacesForInterval (float interval);

        /** Calls a function at once, on the thread of every change, with the value in own units. */
        class AudioListenerObject : private juce::AudioProcessorParameter::Listener
        {
        public:
            AudioListenerObject (const std::shared_ptr<VParameter>& parameter, std::function<void (float)> function);
            ~AudioListenerObject() override;

        private:
            void parameterValueChanged (int, float newValue) override;
            void parameterGestureChanged (int, bool) override {}

            std::weak_ptr<VParameter> parameter;
            std::function<void (float)> function;

            JUCE_DECLARE_NON_COPYABLE (AudioListenerObject)
        };

        /** Calls a function on the message thread with the latest value in own units; several
            changes before one delivery give one call. A change on the message thread is
            delivered at once; one on any other thread, the audio thread among them, only sets
            a flag that the message thread reads within MessageThreadNotifier::pollIntervalMs. */
        class AsyncListenerObject : private juce::AudioProcessorParameter::Listener
        {
        public:
            AsyncListenerObject (const std::shared_ptr<VParameter>& parameter, std::function<void (float)> function);
            ~AsyncListenerObject() override;

        private:
            void parameterValueChanged (int, float newValue) override;
            void parameterGestureChanged (int, bool) override {}
            void deliver();

            std::weak_ptr<VParameter> parameter;
            std::function<void (float)> function;
            std::atomic<float> latestValue { 0.0f };
            MessageThreadNotifier notifier { [this] { deliver(); } };

            JUCE_DECLARE_WEAK_REFERENCEABLE (AsyncListenerObject)
            JUCE_DECLARE_NON_COPYABLE (AsyncListenerObject)
        };

    private:
        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        juce::String defaultText (float ownUnits, int maximumStringLength) const;

        const juce::NormalisableRange<float> range;
        /** No skew and no interval: own units are start + (end - start) * v, clamped. The
            product's ranges carry no remap functions. */
        const bool linearRange;
        std::atomic<float> value;
        std::atomic<float> normalisedValue;
        const float defaultValue;
        const int decimalPlaces;
        std::atomic<juce::AudioProcessorParameter*> linkedHostParameter { nullptr };

        ValueToText valueToText;
        TextToValue textToValue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VParameter)
    };
}
