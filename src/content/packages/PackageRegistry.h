#pragma once

#include "core/SharedJsonFile.h"
#include "content/packages/PackageManifest.h"

#include <mutex>
#include <vector>

/** registry.json: the installed content packages, one entry per slug, shared on disk by every
    running program and plug-in. Each change is made to the file as it is on disk, under its
    inter-process lock; validation removes packages whose manifest or files are gone. */
class PackageRegistry
{
public:
    enum ErrorType
    {
        ok = 0,
        failedValidation = 1,
        invalidManifest = 2,
        missingFiles = 3,
        integrityCheckFailed = 4,
        corruptRegistry = 5
    };

    struct PackageError
    {
        juce::String slug;
        ErrorType errorType = ok;
        juce::String errorMessage;
    };

    struct ValidationResult
    {
        ErrorType errorType = ok;
        juce::String errorMessage;
        std::vector<PackageError> packageErrors;

        bool hasErrors() const { return errorType != ok || ! packageErrors.empty(); }
    };

    PackageRegistry (juce::File registryFile, PackageDirectories directories, bool validateNow);

    ValidationResult validate();

    bool hasPackage (const juce::String& slug);

    /** Writes an entry from package information; no validation. */
    void registerPackage (const PackageInfo& info, const juce::Array<PackageInfo>& dependencies);
    /** Writes an entry from an installed package, then validates. */
    void registerPackage (const Package& package, const std::vector<Package>& dependencies);

    std::vector<Package> getInstalledPackages() const;
    juce::String getPreValidationText() const;
    /** The document as last read or written. */
    juce::var getDocument() const;
    const juce::File& getFile() const noexcept { return shared.getFile(); }
    /** True while registry.json holds the first form of the registry (a list of slugs), which
        the registry migration rebuilds; until then the file is left as it is. */
    bool isAwaitingMigration() const;

    static juce::String getErrorTypeName (int type);
    /** registry_errors.log in the product data folder. */
    static juce::File getErrorLogFile();

private:
    using Change = std::function<void (juce::DynamicObject& packages)>;

    void open();
    void applyChange (const Change& change);
    void removePackage (const juce::String& slug);
    ValidationResult validatePackages();
    void writeErrorLog (const ValidationResult& result);
    void reportValidation (const ValidationResult& result, const juce::String& report);
    PackageManifest loadManifest (const juce::String& slug, const juce::var& entry) const;
    juce::DynamicObject* getPackagesObject() const;
    juce::String documentText() const;

    SharedJsonFile shared;
    mutable std::recursive_mutex lock;   // document, installedPackages, preValidationText
    juce::var document;
    std::vector<Package> installedPackages;
    juce::String preValidationText;
    PackageDirectories directories;
    bool awaitingMigration = false;

    JUCE_DECLARE_NON_COPYABLE (PackageRegistry)
};
