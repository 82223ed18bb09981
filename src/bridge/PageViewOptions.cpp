/*
 * Each with-method copies the options, changes one thing in the copy and returns it, so options
 * already handed out stay as they were.
 */
#include "bridge/PageViewOptions.h"

PageViewOptions::PageViewOptions (juce::WebBrowserComponent::Options options)
    : browserOptions (std::move (options))
{
}

PageViewOptions PageViewOptions::withNativeFunction (const juce::String& name, NativeFunctionRegistry::Handler handler) const
{
    auto copy = *this;
    // Copies share their registry, so the function goes into a new one; adding it to the shared
    // one would change the other copies too.
    auto functions = std::make_shared<NativeFunctionRegistry> (*registry);
    functions->add (name, std::move (handler));
    copy.registry = std::move (functions);
    return copy;
}

PageViewOptions PageViewOptions::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.browserOptions = browserOptions.withKeepPageLoadedWhenBrowserIsHidden();
    return copy;
}

PageViewOptions PageViewOptions::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

PageViewOptions PageViewOptions::withResourceProvider (ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

juce::String PageViewOptions::getResourceProviderRoot()
{
    return "frontend_root";
}

juce::String PageViewOptions::getResourceAddress (const juce::String& route)
{
    // Both "preset-browser" and "/preset-browser" give "frontend_root/preset-browser".
    return getResourceProviderRoot() + "/" + route.trimCharactersAtStart ("/");
}
