#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** The round close button: a cross in a circle that grows more opaque under the pointer and
        when pressed. */
    class CloseButton : public juce::DrawableButton
    {
    public:
        CloseButton();
        ~CloseButton() override;

        std::unique_ptr<juce::Drawable> normalImage;
        std::unique_ptr<juce::Drawable> overImage;
        std::unique_ptr<juce::Drawable> downImage;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };
}
