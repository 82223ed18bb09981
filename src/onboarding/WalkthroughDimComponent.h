#pragma once

#include "onboarding/DesktopComponent.h"
#include "onboarding/GestureOverlay.h"

#include <functional>

namespace vardel
{
    /** Darkens the editor except for rounded holes around the step's target and highlights, and
        draws the gesture labels around its pads. Takes no mouse clicks. */
    class WalkthroughDimComponent : public Walkthrough::DesktopComponent<juce::Component>
    {
    public:
        WalkthroughDimComponent();
        ~WalkthroughDimComponent() override;

        /** Rectangles to leave clear, relative to the dim; an empty one stands for a hidden component. */
        void setHoles (const juce::Array<juce::Rectangle<int>>& newHoles);
        void setGesture (int newGesture, const juce::Array<Walkthrough::PadEntry>& entries);
        /** Where windows of their own (the pages) lie over the dim, relative to it: no label is
            put there, as it would be drawn under them. */
        void setCoveredAreas (const juce::Array<juce::Rectangle<int>>& areas);

        const juce::Array<juce::Rectangle<int>>& getHoles() const noexcept { return holes; }
        int getGesture() const noexcept { return gesture; }
        const juce::Array<Walkthrough::PadEntry>& getPadEntries() const noexcept { return padEntries; }

        /** The rectangles with a size, joined until none of them intersect. */
        static juce::Array<juce::Rectangle<int>> mergeHoles (const juce::Array<juce::Rectangle<int>>& rectangles);

        void paint (juce::Graphics&) override;

        /** Every repaint the dim asks for passes here (tests count them). */
        std::function<void (juce::Rectangle<int>)> onRepaintRequested;

    private:
        void requestRepaint (juce::Rectangle<int> area);

        juce::Array<juce::Rectangle<int>> holes;
        int gesture = 0;
        juce::Array<Walkthrough::PadEntry> padEntries;
        juce::Array<juce::Rectangle<int>> coveredAreas;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalkthroughDimComponent)
    };
}
