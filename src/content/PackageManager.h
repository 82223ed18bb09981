#pragma once

#include "app/JsonFile.h"
#include "content/packages/PackageInfo.h"

#include <juce_core/juce_core.h>

#include <memory>

class WebManager;

/** The content-package manager, as far as the processor sets it up: its registry file
    registry.json and its content folders. Listing, downloading and installing packages, and
    reading installed manifests, come with the content library. */
class PackageManager
{
public:
    static constexpr const char* registryFileName = "registry.json";
    static constexpr const char* registryVersionKey = "registry_version";
    static constexpr const char* registryDefaultText = R"({"registry_version": "1","packages" : {}})";

    PackageManager (WebManager& web, const juce::String& registryPath, PackageDirectories directories);

    /** Points the manager at a registry file (empty: registry.json in the product data
        folder) and four folders (all empty: the defaults), and opens a new registry, creating
        it from its default text when missing. */
    void setDirectories (const juce::String& registryPath, PackageDirectories directories, bool rescan);

    const PackageDirectories& getDirectories() const noexcept { return directories; }
    const juce::String& getRegistryPath() const noexcept { return registryPath; }
    juce::File getRegistryFile() const;
    int getRescanCount() const noexcept { return rescans; }

    static juce::File getDefaultRegistryFile();

private:
    WebManager& webManager;
    juce::String registryPath;
    PackageDirectories directories;
    std::unique_ptr<JsonFile> registry;
    int rescans = 0;

    JUCE_DECLARE_NON_COPYABLE (PackageManager)
};
