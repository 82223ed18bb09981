#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vardel
{
    /** The widget library's base look-and-feel: its colour scheme, its knob, and two hooks that a
        themed subclass fills in (themed images, an accent colour). */
    class Vardel_LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        Vardel_LookAndFeel();

        /** Knob from the design box (86 x 96, scaled by width / 86); position, height and the
            given angles play no part. */
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        /** The image prepared for the current theme; the base returns it as it is. */
        virtual juce::Image getThemedImage (const juce::String& key, const juce::Image& image);

        /** The theme's accent colour, if it has one; the base has none. */
        virtual std::optional<juce::Colour> getAccentColour();

        /** Link-style text buttons: no background, text in one fixed blue. */
        class LinkButtonLAF : public juce::LookAndFeel_V4
        {
        public:
            LinkButtonLAF();

            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;

            static constexpr juce::uint32 linkColour = 0xff81afff;
        };

        // Knob design, in design units of an 86 x 96 box.
        const float rotaryStartAngle = juce::MathConstants<float>::pi * 1.25f;
        const float rotaryEndAngle = juce::MathConstants<float>::pi * 2.75f;
        const float trackInnerProportion = 41.0f / 43.0f;
        const float valueInnerProportion = 71.0f / 77.0f;
        const float valueRangeStart = 0.0f;
        const float valueRangeEnd = 1.0f;
        const float thumbLineWidth = 2.0f;
        const int valueTextMaxLines = 1;
        const int valueTextDecimals = 2;
        const juce::Rectangle<float> trackBounds { 0.0f, 0.0f, 86.0f, 86.0f };
        const juce::Rectangle<float> valueBounds { 4.5f, 4.5f, 77.0f, 77.0f };
        const float designWidth = 86.0f;
        const float designHeight = 96.0f;
        const juce::Rectangle<float> valueTextBounds { 0.0f, 81.0f, 86.0f, 15.0f };
        const juce::Point<float> thumbOuterPoint { 0.0f, -37.5f };
        const juce::Point<float> thumbInnerPoint { 0.0f, -17.5f };
        const juce::Colour defaultAccentColour { 0xff37c9db };
        const juce::Colour trackColour { 0xffffffff };
        const juce::Colour thumbColour { 0xffffffff };
        const juce::Colour valueTextColour { 0xffb2b2b2 };
        const float enabledAlpha = 1.0f;
        const float disabledAlpha = 0.2f;
        const float trackAlpha = 0.15f;
        const float trackHoverAlpha = 0.3f;

    protected:
        /** How the knob's parts are drawn; the product's effects knob changes the alphas, the
            colour and when the pointer and value text show. */
        struct KnobLook
        {
            float valueAlpha;
            float trackAlpha;
            juce::Colour valueColour;
            bool showPointerAndText;
            juce::Colour textColour;
        };

        void drawDesignKnob (juce::Graphics&, int width, float sliderPos, juce::Slider&, const KnobLook&);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vardel_LookAndFeel)
    };

    /** Bipolar linear sliders: the value line spreads equally to both sides of the centre. */
    class BipolarSliderLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    };

    /** The accent colour of the nearest look-and-feel up the parent chain that has one. */
    std::optional<juce::Colour> findAccentColour (const juce::Component& component);

    /** A colour id's colour from the component, its parents or their look-and-feels; the
        fallback when none of them defines it. */
    juce::Colour findColourOr (const juce::Component& component, int colourId, juce::Colour fallback);

    struct PadColours
    {
        juce::Colour fill;
        juce::Colour shadowEdge;
        juce::Colour shadowBody;
        juce::Colour lowerEdge;
    };

    /** The XY pads' background: fill, top and left shadow, bottom and right edge. */
    void drawPadBackground (juce::Graphics& g, juce::Rectangle<float> bounds, const PadColours& colours);
}
