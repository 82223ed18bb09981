#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** An information icon with a one-line label beside it, where the editor shows the help
        text of whatever the mouse is over. */
    class InfoArea : public juce::Component
    {
    public:
        InfoArea();
        ~InfoArea() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label label;
        std::unique_ptr<juce::Drawable> icon;

        static constexpr int labelX = 23;
        static constexpr int labelHeight = 22;
        static constexpr int iconSize = 20;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoArea)
    };
}
