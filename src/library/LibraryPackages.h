#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class PackageManager;
class WebManager;

/** What the content library view and its tiles ask about packages: the web client's package
    list, the registry and the package manager's installs, and image fetches. The product's is
    makeLibraryPackages; tests script one. Message thread. */
class LibraryPackages
{
public:
    virtual ~LibraryPackages() = default;

    /** The package list's entries (an array, or void without one). */
    virtual juce::var getPackageList() = 0;
    /** The registry holds the slug. */
    virtual bool hasPackage (const juce::String& slug) = 0;
    virtual bool isPackageInstalled (const juce::String& slug) = 0;
    virtual bool isPackageInstalling (const juce::String& slug) = 0;
    virtual bool isPackageQueued (const juce::String& slug) = 0;
    virtual double getInstallProgress (const juce::String& slug) = 0;
    virtual void installPackage (const juce::String& slug) = 0;

    /** Fetches an http(s) address off the message thread and calls back there with its bytes
        (empty on failure); the callback may come after its caller is gone. */
    virtual void fetchImage (const juce::String& address, std::function<void (juce::MemoryBlock)> onFetched) = 0;
};

/** The product's: the web client's list, the package manager's registry and installs, and
    fetches on the web client's pool. */
std::shared_ptr<LibraryPackages> makeLibraryPackages (WebManager& web, std::shared_ptr<PackageManager> packageManager);
