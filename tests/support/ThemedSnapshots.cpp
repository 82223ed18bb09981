/*
 * Renders a component under two themes in turn, writing a snapshot for each and returning the
 * images. The component becomes the child of a backdrop, so it inherits that theme's look-and-feel
 * unless it has its own. It must arrive without a parent, and leaves without one at its old
 * position.
 */
#include "support/ThemedSnapshots.h"

#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace vardel::test
{
namespace
{
    /** Stands in for the editor around a panel: the theme's window colour under it. */
    struct Backdrop final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    };
}

juce::Array<juce::Image> writeThemedSnapshots (juce::Component& component, const juce::String& name)
{
    jassert (component.getParentComponent() == nullptr);
    juce::Array<juce::Image> images;
    const auto position = component.getPosition();

    for (const auto* key : { "classic", "halloween" })
    {
        VardelStudio_LookAndFeel lookAndFeel;
        lookAndFeel.setTheme (getTheme (key).colours);

        Backdrop backdrop;
        backdrop.setLookAndFeel (&lookAndFeel);
        backdrop.setSize (juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()));
        backdrop.addAndMakeVisible (component);
        component.setTopLeftPosition (0, 0);

        const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true);
        writeSnapshot (image, name + "-" + key);
        images.add (image);

        // Child and look-and-feel are detached before both locals are destroyed at the end of the
        // pass, so neither is destroyed while in use.
        backdrop.removeChildComponent (&component);
        backdrop.setLookAndFeel (nullptr);
    }

    component.setTopLeftPosition (position);
    return images;
}
}
