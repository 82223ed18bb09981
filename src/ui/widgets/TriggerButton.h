#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vardel
{
    /** The trigger module's round pad: a text button drawn as a circle that reports a press and
        its release only when the press lands inside the circle. */
    class TriggerButton : public juce::TextButton
    {
    public:
        explicit TriggerButton (const juce::String& name);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Point<float> getCircleCentre() const noexcept { return centre; }
        float getCircleRadius() const noexcept { return radius; }
        juce::Rectangle<float> getCircleArea() const noexcept { return area; }

        std::function<void()> onPress;
        std::function<void()> onRelease;
        float circleInset = 5.0f;
        juce::Colour hoverColour { 0x0fffffff };
        juce::Colour pressedColour { 0x1effffff };
        juce::Colour ringColour { 0x1effffff };
        bool isOverCircle = false;
        bool isPressedInCircle = false;

    private:
        juce::Rectangle<float> area;
        juce::Point<float> centre;
        float radius = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerButton)
    };

    /** Binds a trigger button to a parameter: a press sets it to 1, the release to 0, each as
        one complete gesture. */
    class TriggerButtonParameterAttachment
    {
    public:
        TriggerButtonParameterAttachment (TriggerButton& button, juce::RangedAudioParameter& parameter,
                                          juce::UndoManager* undoManager = nullptr);
        ~TriggerButtonParameterAttachment();

    private:
        TriggerButton& button;
        juce::ParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerButtonParameterAttachment)
    };
}
