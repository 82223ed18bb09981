#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** One drawing as a button whose states show it with one colour at different opacities;
        a state whose opacity is 0 or less has no image of its own. */
    class OpacityDrawableButton : public juce::DrawableButton
    {
    public:
        OpacityDrawableButton (std::unique_ptr<juce::Drawable> image, const juce::String& name,
                               float normalOpacity, float overOpacity, float downOpacity, float disabledOpacity,
                               juce::Colour colourToReplace);

        /** 0 for opacities of 0 or less, 255 from 1 up, else opacity x 255 rounded half to even. */
        static juce::uint8 alphaForOpacity (float opacity);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpacityDrawableButton)
    };
}
