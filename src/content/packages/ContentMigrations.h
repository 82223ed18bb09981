#pragma once

#include "core/Serialiser.h"

class PackageManager;

// One-time migrations of the package registry, run by the product processor's serialiser after
// it has created the package manager.

/** Upgrades a registry.json that is a list of slugs into the versioned registry, keeping the
    old file aside, and moves each package's manifest into its version's folder. */
class SerialiseBasicRegistry : public vardel::Serialiser::Action
{
public:
    static constexpr int order = 1;
    explicit SerialiseBasicRegistry (PackageManager* manager);
    bool perform() override;

private:
    PackageManager* const manager;
};

/** Writes the built-in manifest of the factory content into the manifests folder and registers it. */
class SerialiseDIZadozedManifest : public vardel::Serialiser::Action
{
public:
    static constexpr int order = 2;
    /** The manifest text is the built-in one unless given. */
    explicit SerialiseDIZadozedManifest (PackageManager* manager, juce::String manifestText = builtInManifestText());
    bool perform() override;

    static juce::String builtInManifestText();
    /** CPM_Manifests/DIZadozed/1.0.0/manifest.json in the product data folder. */
    static juce::File getManifestFile();

private:
    PackageManager* const manager;
    const juce::String manifestText;
};

/** Registers the factory content found on disk when the registry lacks it. */
class SerialiseFactoryContent : public vardel::Serialiser::Action
{
public:
    static constexpr int order = 3;
    explicit SerialiseFactoryContent (PackageManager* manager);
    bool perform() override;

private:
    PackageManager* const manager;
};
