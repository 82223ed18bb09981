#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vardel
{
    /** A combo-box-like button of an engine panel: the current sample's name beside a list icon,
        a counter ("3 of 12") and arrows that step to the previous and next sample. */
    class SampleBrowserButton : public juce::TextButton
    {
    public:
        explicit SampleBrowserButton (const juce::String& name);
        ~SampleBrowserButton() override;

        /** Shows counterPosition " of " counterTotal. */
        void updateCounterText();

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void resized() override;

        std::function<void()> onNext;
        std::function<void()> onPrevious;

        const int arrowCellWidth = 16;
        const int arrowSize = 12;
        const int textStart = 23;
        const int counterWidth = 50;

        int counterPosition = 0;
        juce::uint64 counterTotal = 0;

        juce::DrawableButton previousButton { "Previous", juce::DrawableButton::ImageFitted };
        juce::DrawableButton nextButton { "Next", juce::DrawableButton::ImageFitted };
        juce::Label counterLabel { "SampleCounter", "0 of 0" };
        juce::Rectangle<int> iconBounds;

    private:
        std::unique_ptr<juce::Drawable> listIcon;
        std::unique_ptr<juce::Drawable> rightArrow;
        std::unique_ptr<juce::Drawable> leftArrow;
        /** Takes presses around the arrows so that they do not open the browser. */
        juce::Component counterCover;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowserButton)
    };
}
