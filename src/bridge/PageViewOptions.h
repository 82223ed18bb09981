#pragma once

#include "bridge/NativeFunctionRegistry.h"
#include "bridge/PageResources.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

/** The options of a page view: the platform browser's own options and what JUCE 7 on this
    platform lacks, the page's native functions, native integration and a resource provider.
    Pages of a view with a resource provider are served by the loopback page bridge
    (PageBridgeServer) under the root address; only they use the native integration. Copies
    share the registry, so every view built from one set of options gets the same natives. */
class PageViewOptions
{
public:
    /** Called for every page request of a view on one of the bridge server's threads, with
        the request path after the view's prefix (already decoded once); must be thread-safe. */
    using ResourceProvider = std::function<PageResource (const juce::String& path)>;

    PageViewOptions() = default;
    explicit PageViewOptions (juce::WebBrowserComponent::Options browserOptions);

    [[nodiscard]] PageViewOptions withNativeFunction (const juce::String& name, NativeFunctionRegistry::Handler handler) const;
    [[nodiscard]] PageViewOptions withKeepPageLoadedWhenBrowserIsHidden() const;
    [[nodiscard]] PageViewOptions withNativeIntegrationEnabled (bool enabled = true) const;
    [[nodiscard]] PageViewOptions withResourceProvider (ResourceProvider provider) const;

    const juce::WebBrowserComponent::Options& getBrowserOptions() const noexcept { return browserOptions; }
    const NativeFunctionRegistry& getNativeFunctions() const noexcept { return *registry; }
    std::shared_ptr<const NativeFunctionRegistry> getSharedNativeFunctions() const noexcept { return registry; }
    bool isNativeIntegrationEnabled() const noexcept { return nativeIntegration; }
    bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return browserOptions.keepsPageLoadedWhenBrowserIsHidden(); }
    const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
    bool servesPages() const noexcept { return resourceProvider != nullptr; }

    /** The address the resource provider's pages are opened under ("frontend_root"); a view
        replaces it by its own loopback address with a fresh one-use ticket. */
    static juce::String getResourceProviderRoot();
    /** The root address followed by a page route ("current-preset", "preset-browser"). */
    static juce::String getResourceAddress (const juce::String& route);

private:
    juce::WebBrowserComponent::Options browserOptions;
    std::shared_ptr<const NativeFunctionRegistry> registry = std::make_shared<NativeFunctionRegistry>();
    bool nativeIntegration = false;
    ResourceProvider resourceProvider;
};
