#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vardel
{
    /** A slot of a custom layout: holds one control at its own size, carries a resize border
        with size limits and paints its size while the border shows. Panels in a slot scale
        their layouts by `scale`. */
    class ResizableComponent : public juce::Component
    {
    public:
        explicit ResizableComponent (const juce::String& name);
        ~ResizableComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        float scale = 1.0f;
        juce::ComponentBoundsConstrainer constrainer;
        std::unique_ptr<juce::ResizableBorderComponent> resizer;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableComponent)
    };
}
