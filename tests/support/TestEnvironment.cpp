/*
 * Keeps tests away from the user's real folders by pointing environment variables at fresh
 * temporary ones and putting the old values back afterwards. The root variable decides where later
 * folders are made, so the process-wide environment must exist before the scoped objects, and
 * nested scoped objects must end in reverse order.
 */
#include "support/TestEnvironment.h"

#include "platform/DataFolders.h"

#include <cstdlib>

namespace vardel::test
{
namespace
{
    juce::File makeUniqueFolder (const juce::File& parent, const juce::String& prefix)
    {
        // mkdtemp replaces the six X characters in this buffer with a unique ending, so the string
        // must be writable, and the parent must exist before the call. A failure gives an empty
        // File.
        auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
        parent.createDirectory();
        if (::mkdtemp (pattern.data()) == nullptr)
            return {};
        return juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }

    juce::File systemTemporaryFolder()
    {
        const char* tmp = std::getenv ("TMPDIR");
        // Only an absolute TMPDIR is accepted; when it is unset, empty or relative, /tmp is used.
        return juce::File (tmp != nullptr && *tmp == '/' ? juce::String (tmp) : juce::String ("/tmp"));
    }
}

TestEnvironment::TestEnvironment()
{
    // A root that was given from outside leaves ownedRoot empty, which keeps the destructor from
    // deleting it.
    if (platform::studioRoot() != juce::File())
        return;

    ownedRoot = makeUniqueFolder (systemTemporaryFolder(), "vardel-tests-");
    ::setenv (platform::studioRootVariable, ownedRoot.getFullPathName().toRawUTF8(), 1);
}

TestEnvironment::~TestEnvironment()
{
    if (ownedRoot != juce::File() && std::getenv ("VARDEL_KEEP_TEST_ROOT") == nullptr)
        ownedRoot.deleteRecursively();
}

ScopedStudioRoot::ScopedStudioRoot()
{
    if (const char* current = std::getenv (platform::studioRootVariable))
    {
        previous = juce::String::fromUTF8 (current);
        hadPrevious = true;
    }

    // With a root already set, the new one goes inside its "scoped" folder, so removing the outer
    // root also removes any leftovers.
    const auto parent = hadPrevious ? juce::File (previous) : systemTemporaryFolder();
    root = makeUniqueFolder (parent.getChildFile ("scoped"), "root-");
    ::setenv (platform::studioRootVariable, root.getFullPathName().toRawUTF8(), 1);
}

ScopedStudioRoot::~ScopedStudioRoot()
{
    // The flag tells a variable that was unset from one that was set to an empty text.
    if (hadPrevious)
        ::setenv (platform::studioRootVariable, previous.toRawUTF8(), 1);
    else
        ::unsetenv (platform::studioRootVariable);

    root.deleteRecursively();
}

ScopedHomeFolder::ScopedHomeFolder()
    : home (makeTemporaryFolder ("home-"))
{
    if (const char* current = std::getenv ("HOME"))
    {
        previous = juce::String::fromUTF8 (current);
        hadPrevious = true;
    }

    home.getChildFile ("notes.txt").replaceWithText ("mine");
    home.getChildFile (".config/settings").create();
    home.getChildFile (".config/settings").replaceWithText ("kept");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedHomeFolder::~ScopedHomeFolder()
{
    if (hadPrevious)
        ::setenv ("HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");
}

bool ScopedHomeFolder::isIntact() const
{
    // Compares the exact text written by the constructor, so a file that is missing, emptied or
    // changed counts as damage.
    return home.getChildFile ("notes.txt").loadFileAsString() == "mine"
        && home.getChildFile (".config/settings").loadFileAsString() == "kept";
}

juce::File makeTemporaryFolder (const juce::String& prefix)
{
    auto base = platform::studioRoot();
    if (base == juce::File())
        base = systemTemporaryFolder();
    return makeUniqueFolder (base.getChildFile ("work"), prefix);
}
}
