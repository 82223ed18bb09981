/*
 * Tries each library through the given opener and turns every failure into a line with install
 * advice.
 */
#include "platform/WebViewLibraries.h"

#include <dlfcn.h>

namespace vardel::platform
{
const std::array<WebViewLibrary, 2>& webViewLibraries()
{
    static const std::array<WebViewLibrary, 2> libraries { {
        { "libgtk-3.so.0", "libgtk-3-0" },
        { "libwebkit2gtk-4.0.so.37", "libwebkit2gtk-4.0-37" },
    } };

    return libraries;
}

juce::String openLibrary (const char* soname)
{
    // The handle is dropped without dlclose, which is what keeps the library loaded.
    if (::dlopen (soname, RTLD_NOW | RTLD_LOCAL) != nullptr)
        return {};

    const auto* error = ::dlerror();
    // An empty string would mean success to the caller, so a missing error text is replaced by
    // words.
    return error != nullptr ? juce::String::fromUTF8 (error) : juce::String ("not found");
}

juce::StringArray describeMissingWebViewLibraries (const LibraryOpener& open)
{
    juce::StringArray lines;

    for (const auto& library : webViewLibraries())
    {
        const auto error = open (library.soname);

        if (error.isNotEmpty())
            lines.add (juce::String (library.soname) + " cannot be opened (" + error + "): the editor's pages need the Debian package "
                       + library.debianPackage + " (apt-get install " + library.debianPackage + ")");
    }

    return lines;
}
}
