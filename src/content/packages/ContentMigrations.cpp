/*
 * Brings the package registry and its manifests into the versioned layout, and registers the
 * factory content. The three actions carry the orders 1, 2 and 3, and each leaves a message in
 * output and returns whether it succeeded. They share the package manager, which they do not own
 * and which may be null, and the first two also share the manifests folder. Each first looks at
 * what is on disk or registered, so work found done is not repeated.
 */
#include "content/packages/ContentMigrations.h"
#include "core/BoundedJson.h"

#include "VardelBinaryData.h"
#include "core/DataFolders.h"
#include "core/TextUtilities.h"
#include "constants/ContentLibraryKeys.h"
#include "content/PackageManager.h"
#include "platform/ChildFiles.h"

namespace
{
    const auto& keys() { return vardel::constants::contentLibraryKeys(); }

    constexpr const char* factoryVersion = "1.0.0";
    constexpr const char* offlineMarker = "offline-serialised";

    juce::File defaultManifestsFolder()
    {
        return getProductDataFolder().getChildFile ("CPM_Manifests");
    }
}

SerialiseBasicRegistry::SerialiseBasicRegistry (PackageManager* m)
    : Action ("SerialiseBasicRegistry", order), manager (m)
{
}

bool SerialiseBasicRegistry::perform()
{
    // Without a manager the file is empty and the test below fails, so the rest of the method can
    // use the manager without checking it.
    const auto file = manager != nullptr ? manager->getRegistryFile() : juce::File();
    if (! file.existsAsFile())
    {
        output = "Failed: Could not open registry file.";
        return false;
    }

    const auto root = parseBoundedJson (file.loadFileAsString());
    // An object with the version key is the new format. Anything else goes on to the upgrade, and
    // content that is not an array simply yields no slugs.
    if (root.getDynamicObject() != nullptr && root.getDynamicObject()->hasProperty (keys().registryVersionKey))
    {
        output = "Success: Registry already up to date. No action taken.";
        return true;
    }

    juce::StringArray slugs;
    if (const auto* list = root.getArray())
        for (const auto& slug : *list)
            slugs.add (slug.toString());

    // The old list is kept aside, not deleted, in case the upgrade goes wrong.
    if (setAsideForRebuild (file) == juce::File())
    {
        output = "Failed: Could not set the old registry aside.";
        return false;
    }

    manager->setDirectories ({}, {}, true);

    for (const auto& slug : slugs)
    {
        // The slug becomes a folder name below, so one that fails the test is neither moved nor
        // registered.
        if (! isSafeSlug (slug))
            continue;

        const auto folder = vardel::platform::childNamed (defaultManifestsFolder(), slug);
        const auto oldManifest = folder.getChildFile ("manifest.json");
        const auto parsed = parseBoundedJson (oldManifest.loadFileAsString());
        // This version stands when the manifest is missing, cannot be parsed or states no dotted
        // version.
        auto version = juce::String (factoryVersion);

        if (! parsed.isVoid())
        {
            // The stated version becomes part of a path, so it must be dotted digits. A manifest
            // stating "1.2.0" moves from the slug's folder to 1.2.0/manifest.json below it, while
            // "../x" leaves it in place and the package is registered as 1.0.0.
            if (const auto stated = parsed["version"].toString(); isDottedVersion (stated))
            {
                version = stated;
                const auto newManifest = vardel::platform::descendantAt (folder, version + "/manifest.json");
                // Creating the file also creates the version's folder, and the move then replaces
                // the empty file.
                if (newManifest.create().wasOk())
                    oldManifest.moveFileTo (newManifest);
            }
        }

        PackageInfo info;
        info.slug = slug;
        info.version = version;
        manager->registerPackage (info, {});
    }

    output = "Success: Registry upgraded.";
    return true;
}

SerialiseDIZadozedManifest::SerialiseDIZadozedManifest (PackageManager* m, juce::String text)
    : Action ("SerialiseDIZadozedManifest", order), manager (m), manifestText (std::move (text))
{
}

juce::String SerialiseDIZadozedManifest::builtInManifestText()
{
    return juce::String::fromUTF8 (VardelBinaryData::DIZadozedManifest_json, VardelBinaryData::DIZadozedManifest_jsonSize);
}

juce::File SerialiseDIZadozedManifest::getManifestFile()
{
    return defaultManifestsFolder().getChildFile (keys().factoryContentSlug).getChildFile (factoryVersion).getChildFile ("manifest.json");
}

bool SerialiseDIZadozedManifest::perform()
{
    const auto manifestFile = getManifestFile();
    // False also when there is no manager, which is why the test below asks about the manager
    // separately.
    const bool registered = manager != nullptr && manager->isPackageInstalled (keys().factoryContentSlug);

    // An earlier start may have written the file without registering it: then it is registered now.
    if (manifestFile.isDirectory() || (manifestFile.existsAsFile() && (registered || manager == nullptr)))
    {
        output = "Action successful: DIZadozed manifest 1.0.0 already exists, no action taken.";
        return true;
    }

    if (! manifestFile.existsAsFile())
    {
        juce::var parsed;
        // The text is parsed only to prove it is valid JSON before anything is written; the parsed
        // value is not used.
        if (parseBoundedJson (manifestText, parsed).failed())
        {
            output = "Action failed: Could not parse internal DIZadozed manifest data.";
            return false;
        }

        manifestFile.deleteFile();
        const auto created = manifestFile.getParentDirectory().createDirectory();
        if (created.failed() || ! manifestFile.appendText (manifestText, false, false, nullptr))
        {
            output = "Action failed: Could not write to DIZadozed manifest file: " + (created.failed() ? created.getErrorMessage() : juce::String());
            return false;
        }
    }

    // The manifest is read back from disk, whether it was just written or left by an earlier
    // start. If this throws, the file stays, and the next run skips the writing and tries the
    // registration again.
    try
    {
        const PackageManifest manifest (manifestFile);
        Package package (manifest, manager != nullptr ? manager->getDirectories() : PackageDirectories {});
        package.setDownloadUrl (offlineMarker);
        if (manager != nullptr)
            manager->registerPackage (package, {});
    }
    catch (const std::exception& e)
    {
        output = "Action failed: Could not create DIZadozed package: " + juce::String (e.what());
        return false;
    }

    output = "Action successful: DIZadozed manifest was written to " + manifestFile.getFullPathName();
    return true;
}

SerialiseFactoryContent::SerialiseFactoryContent (PackageManager* m)
    : Action ("SerialiseFactoryContent", order), manager (m)
{
}

bool SerialiseFactoryContent::perform()
{
    const auto folder = getFactoryAssetsFolder().getChildFile (keys().factoryContentSlug);
    const auto count = folder.getNumberOfChildFiles (juce::File::findDirectories);

    // At least three subfolders are needed to count as content. A missing folder counts as zero
    // and ends here too.
    if (count <= 2)
    {
        output = "No action taken: No content to serialise.";
        return false;
    }

    // Content that is already registered keeps its entry, and the action still reports success.
    if (manager != nullptr && ! manager->isPackageInstalled (keys().factoryContentSlug))
    {
        PackageInfo info;
        info.slug = keys().factoryContentSlug;
        info.version = factoryVersion;
        manager->registerPackage (info, {});
    }

    output = "Action Successful: Found content & serialised to registry.";
    return true;
}
