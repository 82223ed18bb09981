#include "bridge/PlatformBrowser.h"

#include "platform/DataFolders.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace
{
    constexpr std::string_view cacheHomeEntry = "XDG_CACHE_HOME=";

    /** What a child forked while a browser is made starts with (JUCE forks the browser's GTK
        child in its constructor), else null. */
    std::atomic<char**> childEnvironment { nullptr };

    void useChildEnvironment()
    {
        if (auto* prepared = childEnvironment.load())
            environ = prepared;
    }

    /** WebKit keeps its disk cache (the pages, their addresses) in files anyone may read,
        under $XDG_CACHE_HOME: while it lives, a forked browser child gets its own
        XDG_CACHE_HOME in the private temporary folder. The process's own environment is left
        alone (in a plug-in it is the host's), and the child gets a copy built beforehand, so
        it takes no lock. */
    class ScopedBrowserCacheHome
    {
    public:
        ScopedBrowserCacheHome()
        {
            static std::once_flag registered;
            std::call_once (registered, [] { ::pthread_atfork (nullptr, nullptr, useChildEnvironment); });

            // Without a temporary folder, a path that can never be made: WebKit then keeps no disk cache.
            const auto temporary = vardel::platform::temporaryFolder();
            const auto cacheHome = temporary != juce::File() ? temporary.getChildFile ("web-cache").getFullPathName().toStdString()
                                                              : std::string ("/dev/null/web-cache");

            entries.push_back (std::string (cacheHomeEntry) + cacheHome);
            for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
                if (std::strncmp (*entry, cacheHomeEntry.data(), cacheHomeEntry.size()) != 0)
                    entries.emplace_back (*entry);

            for (auto& entry : entries)
                pointers.push_back (entry.data());
            pointers.push_back (nullptr);

            childEnvironment = pointers.data();
        }

        ~ScopedBrowserCacheHome() { childEnvironment = nullptr; }

    private:
        std::vector<std::string> entries;
        std::vector<char*> pointers;

        JUCE_DECLARE_NON_COPYABLE (ScopedBrowserCacheHome)
    };

    class JuceBrowser final : public juce::WebBrowserComponent,
                              public PlatformBrowser
    {
    public:
        explicit JuceBrowser (const juce::WebBrowserComponent::Options& options)
            : juce::WebBrowserComponent (options)
        {
        }

        juce::Component& getComponent() override { return *this; }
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
    const ScopedBrowserCacheHome cacheHome;
    return std::make_unique<JuceBrowser> (options);
}
