#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vardel
{
    /** The title strip of a module panel: the module's name, three small buttons whose actions
        the owners fill in, and a thin outline. Presses and drags on the bar go to its parent,
        which moves the panel. The bar keeps its own copy of the name, and the close action
        runs after the click has returned, so it may delete the panel and its bar. */
    class TopBarComponent : public juce::Component
    {
    public:
        TopBarComponent (bool unused, const juce::String& name);
        ~TopBarComponent() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        std::function<void (const juce::String&)> onCentreButtonClicked;
        std::function<void (const juce::String&)> onCloseClicked;
        std::function<void (bool)> onMinimiseToggled;
        juce::TextButton centreButton;
        juce::TextButton closeButton { "X" };
        juce::TextButton minimiseButton { "-" };
        juce::Rectangle<int> boundsInParent;
        juce::Colour outlineColour { 0xffff00ff };
        juce::Label titleLabel { {} };
        int margin = 5;
        float lineThickness = 1.0f;
        int buttonSize = 15;
        float cornerSize = 6.0f;

    private:
        const juce::String name;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TopBarComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
    };
}
