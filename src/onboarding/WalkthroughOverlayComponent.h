#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** A transparent child of the editor that swallows clicks outside its cut-out while the
        cut-out has a size, and may outline the cut-out. */
    class WalkthroughOverlayComponent : public juce::Component
    {
    public:
        WalkthroughOverlayComponent();
        ~WalkthroughOverlayComponent() override;

        void mouseDown (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;

        std::function<void (const juce::MouseEvent&)> onMouseDown;
        juce::Rectangle<int> cutOut;
        bool drawOutline = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalkthroughOverlayComponent)
    };
}
