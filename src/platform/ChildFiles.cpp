/*
 * Joins names to folders without letting a name lead elsewhere, and deletes a folder only after
 * checking where it really is. descendantAt applies childNamed to one name after another, and
 * deleteRecursivelyInside relies on liesInside.
 */
#include "platform/ChildFiles.h"

#include <filesystem>

namespace vardel::platform
{
namespace
{
    bool isPlainEntryName (const juce::String& name)
    {
        if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
            return false;

        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
                return false;
        }

        return true;
    }

    std::filesystem::path resolvedFolder (const juce::File& folder)
    {
        std::error_code error;
        // Accepts a path whose last parts do not exist yet. A failure becomes an empty path, which
        // liesInside takes as not inside.
        auto resolved = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
        return error ? std::filesystem::path() : resolved;
    }
}

juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isPlainEntryName (name))
        return {};

    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::File descendantAt (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty())
        return {};

    auto file = folder;

    // One refused name spoils the whole path, because childNamed gives no file for no folder:
    // "a/../b" and "a//b" both end as no file.
    for (const auto& name : juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/'), "/", ""))
        file = childNamed (file, name);

    return file;
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    if (file == juce::File() || folder == juce::File())
        return false;

    const auto container = resolvedFolder (folder);
    const auto parent = resolvedFolder (file.getParentDirectory());

    if (container.empty() || parent.empty() || ! isPlainEntryName (file.getFileName()))
        return false;

    // The entry's parent is the container or below it.
    auto step = container.begin();
    // Compared name by name, not as text: /a/bc is not inside /a/b, though the strings begin
    // alike.
    auto at = parent.begin();

    for (; step != container.end(); ++step, ++at)
        if (at == parent.end() || *at != *step)
            return false;

    return true;
}

bool deleteRecursivelyInside (const juce::File& folder, const juce::File& container)
{
    if (! liesInside (folder, container))
        return false;

    // The false keeps the deletion from following links.
    return folder.deleteRecursively (false);
}
}
