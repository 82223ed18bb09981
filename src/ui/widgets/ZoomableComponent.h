#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A component over a normalised space (x 0..1 from the start to the end of a buffer, y 0..1
        from top to bottom) of which a horizontal range is shown across its width. */
    class ZoomableComponent : public juce::Component
    {
    public:
        ZoomableComponent();
        ~ZoomableComponent() override = default;

        /** Shows the normalised x range across the width and repaints. */
        void setVisibleRange (juce::Range<float> range);
        juce::Range<float> getVisibleRange() const noexcept;

        /** Draws the line with both ends mapped through the transform. */
        void drawTransformedLine (juce::Graphics& g, juce::Line<float> line, float thickness) const;

        void resized() override;

        float visibleWidth = 1.0f;
        float visibleCentre = 0.5f;
        float verticalZoom = 1.0f;
        float verticalAnchor = 0.5f;
        /** Normalised space to pixels. */
        juce::AffineTransform transform;

    protected:
        void updateTransform();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomableComponent)
    };
}
