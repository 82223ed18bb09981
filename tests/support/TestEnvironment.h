#pragma once

#include <juce_core/juce_core.h>

namespace vardel::test
{
    /** Gives the test process a fresh VARDEL_STUDIO_ROOT of its own (unless one is given),
        and removes it when the process ends. */
    class TestEnvironment
    {
    public:
        TestEnvironment();
        ~TestEnvironment();

    private:
        juce::File ownedRoot;
    };

    /** Points VARDEL_STUDIO_ROOT at a fresh empty folder for the lifetime of the object,
        then restores the previous root and deletes the folder. */
    class ScopedStudioRoot
    {
    public:
        ScopedStudioRoot();
        ~ScopedStudioRoot();

        const juce::File& getRoot() const noexcept { return root; }

    private:
        juce::File root;
        juce::String previous;
        bool hadPrevious = false;
    };

    /** Points HOME (what a leading "~" of a path means) at a fresh folder holding two files of
        its own for the lifetime of the object, then restores it. */
    class ScopedHomeFolder
    {
    public:
        ScopedHomeFolder();
        ~ScopedHomeFolder();

        const juce::File& getFolder() const noexcept { return home; }
        /** Both files are still there with their text. */
        bool isIntact() const;

    private:
        juce::File home;
        juce::String previous;
        bool hadPrevious = false;
    };

    /** A fresh folder under the process's temporary root. */
    juce::File makeTemporaryFolder (const juce::String& prefix);
}
