/*
 * Answers the library view's questions about packages by passing them to the web client and the
 * package manager, and downloads images through the web client's background runner. A null package
 * manager is allowed: the queries then answer false or 0.0 and an install request does nothing.
 * The web client is held by reference and must outlive this object, while the package manager is
 * shared.
 */
#include "library/LibraryPackages.h"

#include "content/PackageManager.h"
#include "core/BoundedRead.h"
#include "web/WebManager.h"

namespace
{
    constexpr int thumbnailTimeoutMs = 10000;

    class ProductPackages : public LibraryPackages
    {
    public:
        ProductPackages (WebManager& webToUse, std::shared_ptr<PackageManager> manager)
            : web (webToUse), packages (std::move (manager)) {}

        juce::var getPackageList() override { return web.getPackageList(); }

        bool hasPackage (const juce::String& slug) override
        {
            auto registry = packages != nullptr ? packages->getRegistry() : nullptr;
            return registry != nullptr && registry->hasPackage (slug);
        }

        bool isPackageInstalled (const juce::String& slug) override { return packages != nullptr && packages->isPackageInstalled (slug); }
        bool isPackageInstalling (const juce::String& slug) override { return packages != nullptr && packages->isPackageInstalling (slug); }
        bool isPackageQueued (const juce::String& slug) override { return packages != nullptr && packages->isPackageQueued (slug); }
        double getInstallProgress (const juce::String& slug) override { return packages != nullptr ? packages->getInstallProgress (slug) : 0.0; }

        void installPackage (const juce::String& slug) override
        {
            if (packages != nullptr)
                packages->installPackage (slug);
        }

        void fetchImage (const juce::String& address, std::function<void (juce::MemoryBlock)> onFetched) override
        {
            const juce::URL url (address);
            // Another scheme, such as file:, is answered with an empty block before fetchImage
            // returns, so callers must cope with a callback during the call.
            if (! (url.getScheme() == "http" || url.getScheme() == "https"))
            {
                onFetched ({});
                return;
            }

            // The job captures the client instead of this, so it doesn't depend on the
            // ProductPackages object still existing when it runs.
            auto& client = web;
            client.runAsync ([&client, url, onFetched = std::move (onFetched)]
            {
                juce::MemoryBlock bytes;
                const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                         .withConnectionTimeoutMs (thumbnailTimeoutMs);
                // A picture longer than the cap is no picture: nothing is shown.
                if (auto stream = url.createInputStream (options))
                    if (auto body = vardel::bounded_read::readBytes (*stream, vardel::bounded_read::defaultMaxBytes))
                        bytes = std::move (*body);

                // Posted on failure too, with an empty block, so the caller learns of a failed
                // fetch in the same way as of a good one.
                client.postToMessageThread ([onFetched, bytes = std::move (bytes)] { onFetched (bytes); });
            });
        }

    private:
        WebManager& web;
        std::shared_ptr<PackageManager> packages;
    };
}

std::shared_ptr<LibraryPackages> makeLibraryPackages (WebManager& web, std::shared_ptr<PackageManager> packageManager)
{
    return std::make_shared<ProductPackages> (web, std::move (packageManager));
}
