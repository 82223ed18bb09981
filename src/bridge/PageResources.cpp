/*
 * Turns a request path into a file below the page folder and reads it whole into memory, with a
 * MIME type chosen by its extension. resolvePageFile tests the path as text first and then where
 * the resulting file lies; servePageResource reads only what it lets through. A failure at any
 * step comes back as an empty value, with no reason given.
 */
#include "bridge/PageResources.h"

#include "core/DataFolders.h"
#include "platform/ChildFiles.h"

namespace
{
    bool holdsRefusedCharacter (const juce::String& path)
    {
        for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f || *p == '\\')
                return true;

        return false;
    }

    bool holdsRefusedSegment (const juce::String& path)
    {
        // Segments after the leading "/": none may be empty or "..".
        auto rest = path.fromFirstOccurrenceOf ("/", false, false);
        // "/a//b.js" yields "a" and then an empty segment, so it is refused. "/a.js/" is refused
        // as well, because nothing follows its last slash.
        for (;;)
        {
            const auto end = rest.indexOfChar ('/');
            const auto segment = end < 0 ? rest : rest.substring (0, end);
            if (segment.isEmpty() || segment == "..")
                return true;
            if (end < 0)
                return false;
            rest = rest.substring (end + 1);
        }
    }
}

const std::map<juce::String, juce::String>& webResourceMimeTypes()
{
    static const std::map<juce::String, juce::String> types {
        { "htm", "text/html" },       { "html", "text/html" },
        { "txt", "text/plain" },      { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },     { "svg", "image/svg+xml" },
        { "ico", "image/vnd.microsoft.icon" },
        { "json", "application/json" },
        { "png", "image/png" },       { "css", "text/css" },
        { "map", "application/json" },
        { "js", "text/javascript" },  { "woff2", "font/woff2" },
    };
    return types;
}

juce::File getPageFilesFolder()
{
    return getProductDataFolder().getChildFile ("ClientResources").getChildFile ("dist");
}

juce::File resolvePageFile (const juce::String& requestPath, const juce::File& pageFiles)
{
    if (holdsRefusedCharacter (requestPath))
        return {};

    // Comes before the segment check, so even "/a//b" gives the index page; the file name is fixed
    // here and takes nothing from the path.
    if (requestPath == "/" || ! requestPath.containsChar ('.'))
        return pageFiles.getChildFile ("index.html");

    if (holdsRefusedSegment (requestPath))
        return {};

    // The part after the first "/" (nothing when there is none), relative to the page files.
    const auto name = requestPath.containsChar ('/') ? requestPath.fromFirstOccurrenceOf ("/", false, false) : juce::String();
    if (name.isEmpty())
        return {};

    const auto file = vardel::platform::descendantAt (pageFiles, name);
    // The checks above see only text, so the resolved location is tested too. The folder does not
    // count as its own child.
    return file != juce::File() && file.isAChildOf (pageFiles) ? file : juce::File();
}

PageResource servePageResource (const juce::String& requestPath)
{
    return servePageResource (requestPath, getPageFilesFolder());
}

PageResource servePageResource (const juce::String& requestPath, const juce::File& pageFiles)
{
    const auto file = resolvePageFile (requestPath, pageFiles);
    if (file == juce::File() || ! file.exists())
        return {};

    PageResource resource;
    // A folder opens no file: its body stays empty.
    if (juce::FileInputStream stream (file); ! file.isDirectory() && stream.openedOk())
    {
        const auto length = stream.getTotalLength();
        resource.data.resize ((size_t) std::max<juce::int64> (0, length));
        // A file that yields fewer bytes than its length promised is answered as missing, not in
        // part.
        if (length > 0 && stream.read (resource.data.data(), (int) length) != (int) length)
            return {};
    }

    // The extension is the file name's own: the text after its last dot, if it has one.
    const auto fileName = file.getFileName();
    // Without a dot, fromLastOccurrenceOf returns the whole name, and a file called "js" would
    // pass as a script. "app.js.map" gives "map".
    const auto extension = fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false) : juce::String();
    const auto& types = webResourceMimeTypes();
    const auto type = types.find (extension);
    if (type == types.end())
        return {};

    resource.mimeType = type->second;
    return resource;
}
