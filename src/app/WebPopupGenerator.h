#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PlatformBrowser;

namespace vardel
{
    /** A web page over the editor: a dark translucent layer with an embedded browser and a
        close button. Pop-up messages of the web service are shown once per user data folder,
        remembered in popup_cache.json; only pages at https addresses or at the deployment's own
        web-service and site origins are shown. Message thread, but the fetch. */
    class WebPopupGenerator : public juce::TopLevelWindow
    {
    public:
        using FetchFunction = std::function<juce::var()>;

        /** allowedOrigins: plain-http origins a page may come from besides https addresses. */
        explicit WebPopupGenerator (const juce::String& name, juce::StringArray allowedOrigins = getDeploymentOrigins());
        ~WebPopupGenerator() override;

        /** Fetches on a thread of its own and shows the answer's page ("slug", "url") when its
            slug was never shown; a generator or parent gone by then makes it a no-op. */
        void checkAndShowPopup (FetchFunction fetchPopupInfo, juce::Component* parent, int width, int height);

        /** Over the whole parent, or at width x height without one; nothing for an address
            that is not allowed. */
        void showPopup (const juce::String& url, juce::Component* parent, int width, int height);
        /** Removes the page, leaves the modal state with 1234, hides and runs onClose once. */
        void closePopup();

        bool hasBeenShown (const juce::String& id) const;
        void markAsShown (const juce::String& id);

        /** An https address, or one at one of the origins (the origin itself or a path below it). */
        static bool isAllowedAddress (const juce::String& url, const juce::StringArray& allowedOrigins);
        /** The deployment's web-service and site origins. */
        static juce::StringArray getDeploymentOrigins();

        bool isShowingPage() const noexcept { return browser != nullptr; }
        juce::Component* getBrowserComponent() const;
        juce::DrawableButton& getCloseButton() noexcept { return closePopupButton; }
        const juce::File& getCacheFile() const noexcept { return cacheFile; }
        const juce::var& getCache() const noexcept { return cache; }

        std::function<void()> onVisibilityChanged;
        std::function<void()> onClose;

        static constexpr int closedResult = 1234;

        void mouseDown (const juce::MouseEvent& event) override;
        void visibilityChanged() override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void parentSizeChanged() override;

    private:
        void removeWebView();
        void loadCache();
        void saveCache();

        const juce::StringArray allowedOrigins;
        std::unique_ptr<PlatformBrowser> browser;
        juce::DrawableButton closePopupButton { "Close", juce::DrawableButton::ImageStretched };
        std::unique_ptr<juce::Drawable> normalImage, overImage, downImage;
        juce::File cacheFile;
        juce::var cache;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebPopupGenerator)
    };
}
