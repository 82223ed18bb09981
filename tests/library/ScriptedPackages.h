/*
 * Replaces the package service in tests: queries read plain containers that the test fills, and
 * requests are recorded instead of carried out. A requested install stays queued until the test
 * changes the sets itself or calls finish, and an image callback is kept until answerImages runs.
 * The containers are independent of one another, so a test has to set each state it wants seen.
 */
#pragma once

#include "library/LibraryPackages.h"

#include <map>
#include <set>

namespace vardel::test
{
    /** Package states as a test sets them; installPackage queues the slug, and images are
        answered from a table (empty for an address outside it) when the test releases them. */
    struct ScriptedPackages : LibraryPackages
    {
        /* Starts as an empty array and not as a void var, because addPackage appends through
           getArray(). */
        juce::var list = juce::var (juce::Array<juce::var>());
        std::set<juce::String> registry, installed, installing, queued;
        std::map<juce::String, double> progress;
        juce::StringArray installRequests;
        std::map<juce::String, juce::MemoryBlock> images;
        std::vector<std::pair<juce::String, std::function<void (juce::MemoryBlock)>>> pendingImages;

        juce::var getPackageList() override { return list; }
        bool hasPackage (const juce::String& slug) override { return registry.count (slug) > 0; }
        bool isPackageInstalled (const juce::String& slug) override { return installed.count (slug) > 0; }
        bool isPackageInstalling (const juce::String& slug) override { return installing.count (slug) > 0; }
        bool isPackageQueued (const juce::String& slug) override { return queued.count (slug) > 0; }
        /* The count check keeps operator[] from adding an entry for an unknown slug. */
        double getInstallProgress (const juce::String& slug) override { return progress.count (slug) > 0 ? progress[slug] : 0.0; }

        void installPackage (const juce::String& slug) override
        {
            /* A repeated request appears twice here but only once in queued. */
            installRequests.add (slug);
            queued.insert (slug);
        }

        void fetchImage (const juce::String& address, std::function<void (juce::MemoryBlock)> onFetched) override
        {
            pendingImages.emplace_back (address, std::move (onFetched));
        }

        void answerImages()
        {
            /* Moved out first so that a callback may call fetchImage again: the new request waits
               for the next call instead of growing the vector being walked. */
            auto pending = std::move (pendingImages);
            pendingImages.clear();
            for (auto& [address, callback] : pending)
                callback (images.count (address) > 0 ? images[address] : juce::MemoryBlock());
        }

        void finish (const juce::String& slug, bool succeeded)
        {
            installing.erase (slug);
            queued.erase (slug);
            /* A failure leaves both sets as they are, so a package installed earlier stays
               installed. */
            if (succeeded)
            {
                installed.insert (slug);
                registry.insert (slug);
            }
        }

        void addPackage (const juce::String& name, const juce::String& slug, const juce::String& size,
                         const juce::String& releasedAt = "2024-03-05T10:00:00Z")
        {
            /* The var made at the end takes shared ownership of this object, so nothing deletes it
               here. */
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", name);
            entry->setProperty ("slug", slug);
            entry->setProperty ("desc", "Sounds of " + name);
            entry->setProperty ("pkg_size", size);
            entry->setProperty ("version", "1.0");
            entry->setProperty ("audio_quality", "24-bit / 48 kHz");
            entry->setProperty ("released_at", releasedAt);
            entry->setProperty ("tags", juce::Array<juce::var> { "nature", "wind" });
            entry->setProperty ("categories", juce::Array<juce::var> { "Ambience" });
            entry->setProperty ("thumbnail", "");
            list.getArray()->add (juce::var (entry));
        }
    };
}
