/*
 * Percent-encodes file paths into URIs for an external drag, on Linux and BSD only.
 */
#include "platform/ExternalDrag.h"

namespace vardel::platform
{
juce::String toFileUri (const juce::String& absolutePath)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    juce::String uri ("file://");
    juce::MemoryOutputStream encoded;

    for (const auto* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so bytes above 0x7F shift into the table's range: a space (0x20) picks hex[2]
        // and hex[0] for "%20", and a two-byte "é" becomes "%C3%A9".
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            encoded.writeByte ((char) c);
        else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            encoded.writeByte ((char) c);
        else
        {
            encoded.writeByte ('%');
            encoded.writeByte (hex[c >> 4]);
            encoded.writeByte (hex[c & 0x0f]);
        }
    }

    return uri + encoded.toString();
}

juce::StringArray externalDragFileList (const juce::StringArray& paths)
{
   #if JUCE_LINUX || JUCE_BSD
    juce::StringArray uris;

    for (const auto& path : paths)
        uris.add (toFileUri (path));

    return uris;
   #else
    return paths;
   #endif
}
}
