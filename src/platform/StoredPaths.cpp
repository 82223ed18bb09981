/*
 * Turns paths saved on Windows or macOS into paths of this machine. toLocalPath decides which
 * system the text came from, splits it into folders and lets mapKnownPrefix swap a known leading
 * part for a local data folder, keeping the folders below it. What matches no table entry only has
 * its drive and separators rewritten, or is returned as it is.
 */
#include "platform/StoredPaths.h"

#include "platform/DataFolders.h"

namespace vardel::platform
{
namespace
{
    // The folder is a function, called only when its pattern matches.
    struct KnownPrefix
    {
        const char* pattern;         // after the drive, with "/" separators, lower case; "*" is one folder
        juce::File (*folder)();
    };

    // Longest first, so that a product folder wins over its company folder.
    const KnownPrefix windowsPrefixes[] = {
        { "programdata/vardel/vardel studio",                 productDataFolder },
        { "users/*/appdata/roaming/vardel/vardel studio",     userDataFolder },
        { "users/*/appdata/local/temp/vardel/vardel studio",  temporaryFolder },
        { "programdata/vardel",                               companyDataFolder },
        { "users/*/appdata/roaming/vardel",                   companyUserFolder },
    };

    const KnownPrefix macPrefixes[] = {
        { "library/application support/vardel/vardel studio", productDataFolder },
        { "library/application support/vardel",               companyDataFolder },
    };

    bool hasDrive (const juce::String& path)
    {
        return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
    }

    // Number of path segments of `segments` matched by `pattern`, or -1.
    int matchPrefix (const juce::StringArray& segments, const char* pattern)
    {
        // Compares whole folders, ignoring case, so "vardel" does not match "VardelOld". "*" takes
        // exactly one folder, such as the user name.
        const auto wanted = juce::StringArray::fromTokens (pattern, "/", "");

        if (segments.size() < wanted.size())
            return -1;

        for (int i = 0; i < wanted.size(); ++i)
            if (wanted[i] != "*" && ! segments[i].equalsIgnoreCase (wanted[i]))
                return -1;

        return wanted.size();
    }

    // The first matching entry wins, which is why the tables' order matters.
    // "ProgramData/Vardel/Vardel Studio/Sounds/a.wav" matches three segments, and "Sounds" and
    // "a.wav" are appended to the local product folder. An empty result means that nothing
    // matched.
    juce::String mapKnownPrefix (const juce::StringArray& segments,
                                 const KnownPrefix* prefixes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const int matched = matchPrefix (segments, prefixes[i].pattern);
            if (matched < 0)
                continue;

            auto result = prefixes[i].folder();
            for (int s = matched; s < segments.size(); ++s)
                result = result.getChildFile (segments[s]);
            return result.getFullPathName();
        }

        return {};
    }

    // Dropping empty strings removes the one before a leading "/", so index 0 is the first folder,
    // as the patterns expect.
    juce::StringArray splitSegments (const juce::String& path)
    {
        juce::StringArray segments;
        segments.addTokens (path, "/", "");
        segments.removeEmptyStrings();
        return segments;
    }
}

juce::String joinNative (const juce::String& first, const juce::String& second)
{
    return first + juce::File::getSeparatorString() + second;
}

juce::String joinNative (const juce::String& first, const juce::String& second, const juce::String& third)
{
    return joinNative (joinNative (first, second), third);
}

bool looksLikeWindowsPath (const juce::String& path)
{
    // A backslash is legal in a local file name, so it counts only when the text has no "/".
    return hasDrive (path) || path.startsWith ("\\\\") || (path.containsChar ('\\') && ! path.containsChar ('/'));
}

juce::String toLocalPath (const juce::String& storedPath)
{
    if (looksLikeWindowsPath (storedPath))
    {
        const bool unc = storedPath.startsWith ("\\\\");
        const bool drive = hasDrive (storedPath);
        auto rest = (drive ? storedPath.substring (2) : storedPath).replaceCharacter ('\\', '/');

        if (drive)
        {
            const auto segments = splitSegments (rest);
            if (auto mapped = mapKnownPrefix (segments, windowsPrefixes, std::size (windowsPrefixes)); mapped.isNotEmpty())
                return mapped;
        }

        // Exactly two slashes remain in front: "\\\\server\\share" becomes "//server/share".
        if (unc)
            return "//" + rest.trimCharactersAtStart ("/");

        // A drive path outside the known folders keeps its folders below "/".
        if (drive && ! rest.startsWithChar ('/'))
            rest = "/" + rest;

        return rest;
    }

    // The test on the raw text requires the leading "/", which splitting would lose; a relative
    // path is thus never mapped.
    if (storedPath.startsWithIgnoreCase ("/Library/Application Support/Vardel"))
        if (auto mapped = mapKnownPrefix (splitSegments (storedPath), macPrefixes, std::size (macPrefixes)); mapped.isNotEmpty())
            return mapped;

    return storedPath;
}
}
