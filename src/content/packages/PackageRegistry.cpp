/*
 * Keeps the list of installed packages in a shared JSON file, with an entry per slug. The document
 * in memory follows that file: open() loads or replaces it, applyChange() rereads it before a
 * change and writes it back, and hasPackage() and validate() reload it when it has changed.
 * validate() also rebuilds installedPackages from the manifests on disk, takes failing entries
 * out, and logs and reports them. A recursive mutex guards document and list, because these
 * methods call one another while holding it.
 */
#include "content/packages/PackageRegistry.h"
#include "core/BoundedJson.h"

#include "constants/ContentLibraryKeys.h"
#include "constants/KeyCatalogues.h"
#include "core/DataFolders.h"
#include "core/ErrorReport.h"
#include "core/FileReplacement.h"
#include "core/TextUtilities.h"
#include "platform/ChildFiles.h"

#include <cstdio>

namespace
{
    const auto& contentKeys() { return vardel::constants::contentLibraryKeys(); }

    juce::var makeEntry (const juce::String& version, const juce::String& resolved, const juce::String& integrity)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty (vardel::constants::keyCatalogues().manifestVersionKey, version);
        entry->setProperty (contentKeys().registryResolvedKey, resolved);
        entry->setProperty (contentKeys().registryIntegrityKey, integrity);
        return entry;
    }

    // Replaces the slug's whole entry, its dependencies included, so it must come before
    // writeDependencies(). The integrity text is left empty.
    void writeEntry (const PackageInfo& info, juce::DynamicObject& target)
    {
        target.setProperty (info.slug, makeEntry (info.version, info.downloadUrl, {}));
    }

    void writeEntry (const Package& package, juce::DynamicObject& target)
    {
        target.setProperty (package.slug, makeEntry (package.manifest.version, package.downloadUrl, {}));
    }

    /** One "dependencies" object in the slug's entry, holding an entry per dependency. */
    template <typename Dependencies>
    void writeDependencies (juce::DynamicObject& packages, const juce::String& slug, const Dependencies& dependencies)
    {
        if (dependencies.size() == 0)
            return;

        juce::var shared (new juce::DynamicObject());
        for (const auto& dependency : dependencies)
        {
            // The slug's entry must already exist, as its object is used without a check. Each
            // pass sets the same shared object, so the entries add up in it instead of replacing
            // one another; of two dependencies with one slug the later stays.
            packages.getProperty (slug).getDynamicObject()->setProperty (contentKeys().registryDependenciesKey, shared);
            writeEntry (dependency, *shared.getDynamicObject());
        }
    }

    juce::var defaultDocument()
    {
        // Parsed anew on each call, because copies of a juce::var share one object and a change to
        // one document would otherwise show in the next.
        return parseBoundedJson (contentKeys().registryDefaultText);
    }

    // The version key alone decides: a registry without a packages object still counts, and
    // ensurePackages() fills the gap.
    bool isRegistryDocument (const juce::var& document)
    {
        const auto* object = document.getDynamicObject();
        return object != nullptr && object->hasProperty (contentKeys().registryVersionKey);
    }

    // The pointer belongs to the document and is valid only while the document holds that object.
    juce::DynamicObject* packagesOf (const juce::var& document)
    {
        return document.getDynamicObject() != nullptr ? document[contentKeys().registryPackagesKey].getDynamicObject() : nullptr;
    }

    /** The registry's "packages" object, made when a document lacks it. */
    juce::DynamicObject& ensurePackages (juce::var& document)
    {
        if (auto* packages = packagesOf (document))
            return *packages;

        auto* packages = new juce::DynamicObject();
        document.getDynamicObject()->setProperty (contentKeys().registryPackagesKey, packages);
        return *packages;
    }

    // Looks at the top level only: an array counts, whatever it holds.
    bool holdsSlugList (const juce::File& file)
    {
        return parseBoundedJson (file.loadFileAsString()).isArray();
    }
}

juce::File PackageRegistry::getErrorLogFile()
{
    return getProductDataFolder().getChildFile ("registry_errors.log");
}

juce::String PackageRegistry::getErrorTypeName (int type)
{
    switch (type)
    {
        case ok:                   return "OK";
        case failedValidation:     return "FailedValidation";
        case invalidManifest:      return "InvalidManifest";
        case missingFiles:         return "MissingFiles";
        case integrityCheckFailed: return "IntegrityCheckFailed";
        case corruptRegistry:      return "CorruptRegistry";
        default:                   return "Unknown";
    }
}

// Without validateNow the document is loaded, but installedPackages stays empty until validate()
// or a registration fills it.
PackageRegistry::PackageRegistry (juce::File registryFile, PackageDirectories folders, bool validateNow)
    : shared (std::move (registryFile)), directories (std::move (folders))
{
    open();

    if (validateNow)
        validate();
}

void PackageRegistry::open()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto& file = shared.getFile();
    file.getParentDirectory().createDirectory();

    // The callback's return value decides about the file: a document is written, an empty var
    // leaves the file alone.
    shared.modify ([this, &file] (SharedJsonFile::Status status, const juce::var& onDisk) -> juce::var
    {
        // A branch below that assigns no document leaves the default registry in memory.
        awaitingMigration = false;
        document = defaultDocument();

        switch (status)
        {
            case SharedJsonFile::missing:
                // A fresh registry gets exactly the default text.
                if (replaceFileContent (file, contentKeys().registryDefaultText) != FileReplacementResult::written)
                    printLine ("JsonFile Error: Failed to save file to " + file.getFullPathName());
                return {};

            case SharedJsonFile::loaded:
                if (isRegistryDocument (onDisk))
                {
                    document = onDisk;
                    return {};
                }
                // Valid JSON without the version key is no registry: kept aside, replaced.
                file.copyFileTo (getUnreadableCopyFile (file));
                return document;

            case SharedJsonFile::unreadable:
                if (holdsSlugList (file))
                {
                    awaitingMigration = true;   // left for the registry migration to rebuild
                    return {};
                }
                return document;                // kept aside by the shared file, then replaced

            // The file is left as it is, and this process works with the default registry in
            // memory.
            case SharedJsonFile::inaccessible:
            default:
                return {};
        }
    });
}

bool PackageRegistry::isAwaitingMigration() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return awaitingMigration;
}

// Applies a change to what is on disk now rather than to the copy in memory, so entries that
// another process has written since the last load survive.
void PackageRegistry::applyChange (const Change& change)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    shared.modify ([this, &change] (SharedJsonFile::Status status, const juce::var& onDisk) -> juce::var
    {
        if (status == SharedJsonFile::loaded && isRegistryDocument (onDisk))
        {
            awaitingMigration = false;
            document = onDisk;
        }
        else if (status != SharedJsonFile::unreadable || ! awaitingMigration)
        {
            // Another process removed or spoiled the file: the change starts a fresh registry.
            awaitingMigration = false;
            // With an inaccessible file the document in memory is kept, so that packages already
            // known are not forgotten.
            if (status != SharedJsonFile::inaccessible)
                document = defaultDocument();
        }

        // Made before the test below, so this process sees the change even when the file is not
        // written.
        change (ensurePackages (document));

        if (awaitingMigration || status == SharedJsonFile::inaccessible)
        {
            printLine ("JsonFile Error: Not overwriting " + shared.getFile().getFullPathName() + "\t which could not be read.");
            return {};
        }

        return document;
    });
}

bool PackageRegistry::hasPackage (const juce::String& slug)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    // Another status leaves the last good document in place, so a file that has become unreadable
    // does not make packages vanish here.
    shared.reloadIfChanged ([this] (SharedJsonFile::Status status, const juce::var& onDisk)
    {
        if (status == SharedJsonFile::loaded && isRegistryDocument (onDisk))
            document = onDisk;
    });

    const auto* packages = getPackagesObject();
    return packages != nullptr && packages->hasProperty (slug) && packages->getProperty (slug).getDynamicObject() != nullptr;
}

// Takes no lock: the caller must hold it for as long as it uses the pointer.
juce::DynamicObject* PackageRegistry::getPackagesObject() const
{
    return packagesOf (document);
}

juce::var PackageRegistry::getDocument() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // A copied juce::var shares its object, so the caller gets the live registry, not a snapshot,
    // and must not change it through this.
    return document;
}

std::vector<Package> PackageRegistry::getInstalledPackages() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return installedPackages;
}

// The registry's text as it stood before the last validation that found errors; empty until there
// has been one.
juce::String PackageRegistry::getPreValidationText() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return preValidationText;
}

juce::String PackageRegistry::documentText() const
{
    return juce::JSON::toString (document);
}

// Changes only the document: the package is neither added to installedPackages nor validated.
void PackageRegistry::registerPackage (const PackageInfo& info, const juce::Array<PackageInfo>& dependencies)
{
    applyChange ([&] (juce::DynamicObject& packages)
    {
        writeEntry (info, packages);
        writeDependencies (packages, info.slug, dependencies);
    });
}

// The package's files and manifest must already lie in the content folders: validate() looks for
// them there and takes the entry out again if they are missing.
void PackageRegistry::registerPackage (const Package& package, const std::vector<Package>& dependencies)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // This copy lasts only until validate() rebuilds the list from disk. The rebuilt package
    // carries no download address; that stays in the document.
    installedPackages.push_back (package);

    applyChange ([&] (juce::DynamicObject& packages)
    {
        writeEntry (package, packages);
        writeDependencies (packages, package.slug, dependencies);
    });

    validate();
}

// Removes the entry only; the package's files stay where they are.
void PackageRegistry::removePackage (const juce::String& slug)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (auto* packages = getPackagesObject(); packages != nullptr && packages->hasProperty (slug))
        applyChange ([&slug] (juce::DynamicObject& onDisk) { onDisk.removeProperty (slug); });

    const auto found = std::find_if (installedPackages.begin(), installedPackages.end(),
                                     [&slug] (const Package& package) { return package.slug == slug; });
    if (found != installedPackages.end())
        installedPackages.erase (found);
}

PackageManifest PackageRegistry::loadManifest (const juce::String& slug, const juce::var& entry) const
{
    const auto version = entry[vardel::constants::keyCatalogues().manifestVersionKey].toString();
    // Slug "kit" with version "1.2" gives "kit/1.2/manifest.json", and without a version
    // "kit/manifest.json". The path is only built here; the manifest is not opened before the
    // checks below have passed.
    const auto file = vardel::platform::descendantAt (directories.manifests, slug + (version.isNotEmpty() ? "/" + version : juce::String()) + "/manifest.json");

    // Names from the file never lead outside the manifests folder.
    if (! isSafeSlug (slug) || (version.isNotEmpty() && ! isDottedVersion (version)) || file == juce::File())
        throw ManifestException (ManifestException::unsafePath, slug + "/" + version, file);

    return PackageManifest (file);
}

PackageRegistry::ValidationResult PackageRegistry::validatePackages()
{
    // Cleared first, so a registry without a packages object ends with an empty list.
    installedPackages.clear();

    auto* packages = getPackagesObject();
    if (packages == nullptr)
        return { corruptRegistry, "Missing packages object", {} };

    ValidationResult result;
    const auto properties = packages->getProperties();   // a copy: removals change the document

    for (const auto& property : properties)
    {
        const auto slug = property.name.toString();
        // Records the error for this slug and lets the loop go on. errorType ends as the type of
        // the last failure, while packageErrors keeps each one.
        const auto fail = [&] (ErrorType type, const char* what)
        {
            result.packageErrors.push_back ({ slug, type, juce::String::fromUTF8 (what) });
            result.errorType = type;
        };

        try
        {
            // Reading the manifest and finding its files may both throw, and the list then gains
            // no element. The handlers go from the particular types to std::exception, which would
            // otherwise catch them all.
            installedPackages.emplace_back (loadManifest (slug, property.value), directories);
        }
        catch (const ManifestException& e) { fail (invalidManifest, e.what()); }
        catch (const PackageException& e)  { fail (missingFiles, e.what()); }
        catch (const std::exception& e)    { fail (failedValidation, e.what()); }
    }

    return result;
}

PackageRegistry::ValidationResult PackageRegistry::validate()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    shared.reloadIfChanged ([this] (SharedJsonFile::Status status, const juce::var& onDisk)
    {
        if (status == SharedJsonFile::loaded && isRegistryDocument (onDisk))
            document = onDisk;
    });

    auto result = validatePackages();

    if (result.hasErrors())
    {
        // Taken before writeErrorLog(), which removes entries and so changes the document.
        preValidationText = documentText();
        writeErrorLog (result);
    }

    return result;
}

void PackageRegistry::writeErrorLog (const ValidationResult& result)
{
    juce::String report ("Package Registry Validation Found Errors\n");

    if (result.errorMessage.isNotEmpty())
        report << "Global error: " << result.errorMessage << "\n";

    for (const auto& error : result.packageErrors)
    {
        // Relies on the numeric order of the error types: one placed between these two would also
        // remove its package, while one outside them gives just a warning.
        if (error.errorType >= failedValidation && error.errorType <= missingFiles)
        {
            report << "Removing Package '" << error.slug << "' from registry\n";
            // Runs under the lock that validate() already holds. The loop walks the result, which
            // a removal does not touch.
            removePackage (error.slug);
            report << "\tReason: " << error.errorMessage << "\n";
        }
        else
        {
            report << "Warning in Package '" << error.slug << "':\n\t" << error.errorMessage << "\n";
        }
    }

    auto logger = std::make_unique<juce::FileLogger> (getErrorLogFile(), "PackageRegistryErrorLog: " + shared.getFile().getFullPathName());
    logger->logMessage (report);
    // Comes after the removals, so that the "post_validation" text shows the registry without the
    // removed packages.
    reportValidation (result, report);
}

void PackageRegistry::reportValidation (const ValidationResult& result, const juce::String& report)
{
    const auto typeName = "PackageRegistry::" + getErrorTypeName (result.errorType);

    ErrorReport event;
    event.level = ErrorReport::Level::error;
    event.logger = "packageRegistry.validatePackage";
    event.message = typeName;
    event.contexts["registry_json"] = { { "pre_validation", preValidationText }, { "post_validation", documentText() } };
    event.contexts["validation_result"] = { { "error_type", typeName }, { "error_message", report } };

    // Two failures give "failed_package_1" and "failed_package_2"; under one shared key only the
    // last would be kept.
    int number = 0;
    for (const auto& error : result.packageErrors)
        event.contexts["failed_package_" + juce::String (++number)] = { { "slug", error.slug },
                                                                        { "error_type", getErrorTypeName (error.errorType) },
                                                                        { "error_message", error.errorMessage } };

    ErrorReport::capture (std::move (event));
}
