#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vardel
{
    /** The two-dimensional performance pad: x from left to right and y from bottom to top, each
        0..1, set by pressing and dragging inside a margin; drawn over the pad background with
        an optional drawable, the look-and-feel's decoration and a round thumb. */
    class XYButton : public juce::Button
    {
    public:
        enum ColourIds
        {
            padFillColourId = 0x2a10001,
            padShadowEdgeColourId = 0x2a10002,
            padShadowBodyColourId = 0x2a10003,
            padLowerEdgeColourId = 0x2a10004
        };

        /** What a look-and-feel may draw on the pad. */
        class LookAndFeelMethods
        {
        public:
            virtual ~LookAndFeelMethods() = default;
            /** Over the background and drawable, under the thumb. */
            virtual void drawXYButtonDecoration (juce::Graphics&, juce::Rectangle<float> padArea, juce::Component& button) = 0;
            /** False lets the button draw its default thumb. */
            virtual bool drawXYButtonThumb (juce::Graphics&, juce::Rectangle<float> thumbArea, bool isMouseOverThumb,
                                            bool isMouseDown, XYButton& button) = 0;
        };

        XYButton (const juce::String& name, const juce::String& unused);
        ~XYButton() override;

        /** The drawable behind the thumb, from SVG or image data; data it cannot read leaves none. */
        void setBackgroundDrawable (const void* data, size_t size);
        /** Switches the gradient background on or off and repaints when it changes. */
        void setDrawsOwnBackground (bool shouldDraw);

        std::function<void (juce::Point<float>)> onValueChange;
        std::function<void()> onDragStart;
        std::function<void()> onDragEnd;
        std::optional<std::function<void (juce::ModifierKeys)>> onMouseDown;

        int thumbSize = 16;
        int thumbOutlineThickness = 2;
        int padMargin = 8;
        juce::Colour hoverThumbColour { juce::Colour::fromFloatRGBA (0.7f, 0.7f, 0.7f, 1.0f) };
        juce::Colour pressedThumbColour { 0xffffffff };
        juce::Colour idleThumbColour { juce::Colour::fromFloatRGBA (0.5f, 0.5f, 0.5f, 1.0f) };
        bool oversizeDrawable = true;
        /** Off while something behind the pad shows through it: no gradient background. */
        bool drawsOwnBackground = true;
        std::unique_ptr<juce::Drawable> backgroundDrawable;
        float xValue = 0.0f;
        float yValue = 0.0f;
        juce::Point<float> thumbCentre;
        bool isMouseDownOnPad = false;
        bool isMouseOverThumb = false;
        juce::Rectangle<int> padBounds;
        juce::Rectangle<float> thumbArea;
        juce::Rectangle<int> valueArea;
        juce::Rectangle<int> drawableArea;
        bool noteTriggerEnabled = false;
        juce::ModifierKeys mouseDownModifiers;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool, bool) override {}
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

        /** Sets the values from a point in pixels, clamped into the value area. */
        void setPositionFromPoint (juce::Point<int> position);

    private:
        LookAndFeelMethods* findPadLookAndFeel() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYButton)
    };
}
