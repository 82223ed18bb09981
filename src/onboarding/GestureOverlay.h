#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel::Walkthrough
{
    /** A pad that gets gesture labels from the dim, and the hole it shows through; both relative to the dim. */
    struct PadEntry
    {
        juce::Rectangle<int> pad;
        juce::Rectangle<int> hole;

        bool operator== (const PadEntry& other) const noexcept { return pad == other.pad && hole == other.hole; }
        bool operator!= (const PadEntry& other) const noexcept { return ! operator== (other); }
    };

    /** Animates how to play a pad (footsteps, whoosh, cloth, ambience) inside each XY pad of a
        step. It draws nothing itself: the product look-and-feel calls paintGestureHint while it
        paints a pad, and the overlay only repaints its pads about 30 times a second. Message
        thread only. */
    class GestureOverlay : private juce::Timer
    {
    public:
        enum Kind
        {
            none = 0,
            footsteps = 1,
            whoosh = 2,
            cloth = 3,
            ambience = 4
        };

        GestureOverlay();
        ~GestureOverlay() override;

        /** Animates the kind on the pads inside the components; 0 stops. The same kind on the
            same pads keeps the phase. */
        void setGesture (int kind, const juce::Array<juce::Component*>& components);
        void stop();

        int getGesture() const noexcept { return gesture; }
        juce::Array<juce::Component*> getPads() const;
        bool isRunning() const { return isTimerRunning(); }

        /** Milliseconds; the high-resolution counter unless a test sets another clock. */
        std::function<double()> clock;

        /** The visible XY pads inside the components, depth-first, in order of discovery. */
        static juce::Array<juce::Component*> findPads (const juce::Array<juce::Component*>& components);

        /** Draws the hints of every active overlay that lists the pad; the look-and-feel's hook. */
        static void paintGestureHint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Component& pad);

        /** The font a label's character is drawn in: arrows from a system face that has them. */
        static juce::Font labelFontFor (juce::juce_wchar);

        /** A rounded navy label with a mint outline, centred on the point and kept inside the area. */
        static void drawLabel (juce::Graphics&, const juce::String& text, juce::Point<float> centre, juce::Rectangle<float> area);

        /** The labels that belong around one pad, outside it and off the covered areas where
            another place is given; drawn by the dim. */
        static void drawPadLabels (juce::Graphics&, int kind, const PadEntry& entry, juce::Rectangle<float> area,
                                   const juce::Array<juce::Rectangle<float>>& covered = {});

        /** Draws one frame of the kind's animation at a phase in [0, 1). */
        static void drawAnimation (juce::Graphics&, int kind, juce::Rectangle<float> bounds, int padIndex, float phase);

        static double periodFor (int kind) noexcept;

        /** The path a kind's trail follows on a pad (empty for kinds without one). */
        static juce::Path gesturePath (int kind, juce::Rectangle<float> bounds, int padIndex);
        /** Where the kind's dot (for footsteps the active point) is at the phase. */
        static juce::Point<float> dotPosition (int kind, juce::Rectangle<float> bounds, int padIndex, float phase);
        /** The dotted trail, with an arrowhead at its end when it is at least 12 px long. */
        static void drawTrail (juce::Graphics&, const juce::Path& path);

        double getStartTime() const noexcept { return startTime; }

        static constexpr int frameIntervalMs = 33;
        static const juce::Colour mint;
        static const juce::Colour navy;

    private:
        void timerCallback() override;
        void repaintPads();
        double now() const;

        int gesture = none;
        juce::Array<juce::Component::SafePointer<juce::Component>> pads;
        double startTime = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureOverlay)
    };
}
