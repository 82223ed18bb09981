/*
 * Puts JUCE's web browser component behind the PlatformBrowser interface: commands go down to the
 * component, and its page events come up through callbacks that may be unset.
 */
#include "bridge/PlatformBrowser.h"

namespace
{
    class JuceBrowser final : public juce::WebBrowserComponent,
                              public PlatformBrowser
    {
    public:
        explicit JuceBrowser (const juce::WebBrowserComponent::Options& options)
            : juce::WebBrowserComponent (options)
        {
        }

        juce::Component& getComponent() override { return *this; }
        // The qualified name picks the base class's version; without it the override would call
        // itself without end.
        void goToURL (const juce::String& url) override { juce::WebBrowserComponent::goToURL (url); }
        void goBack() override { juce::WebBrowserComponent::goBack(); }
        void refresh() override { juce::WebBrowserComponent::refresh(); }

        void setBackgroundColour (juce::Colour colour) override
        {
            if (colour != background)
            {
                background = colour;
                repaint();
            }
        }

        void paint (juce::Graphics& g) override { g.fillAll (background); }

        bool pageAboutToLoad (const juce::String& url) override
        {
            // With no callback set, every load goes ahead; otherwise its answer decides, and false
            // cancels the load.
            return onPageAboutToLoad == nullptr || onPageAboutToLoad (url);
        }

        void pageFinishedLoading (const juce::String& url) override
        {
            if (onPageFinishedLoading != nullptr)
                onPageFinishedLoading (url);
        }

    private:
        juce::Colour background { juce::Colours::white };
    };
}

std::unique_ptr<PlatformBrowser> PlatformBrowser::create (const juce::WebBrowserComponent::Options& options)
{
    return std::make_unique<JuceBrowser> (options);
}
