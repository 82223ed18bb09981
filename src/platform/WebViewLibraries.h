#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace vardel::platform
{
    /** A library the web view opens at run time, by its soname, and the Debian package that
        ships that name (the unversioned names come only with the -dev packages). */
    struct WebViewLibrary
    {
        const char* soname;
        const char* debianPackage;
    };

    /** GTK 3 and WebKitGTK, as JUCE's page process opens them. */
    const std::array<WebViewLibrary, 2>& webViewLibraries();

    /** Opens a library by its soname: an empty string when it opened, else why not. */
    using LibraryOpener = std::function<juce::String (const char* soname)>;

    /** Opens the library with dlopen and keeps it loaded. */
    juce::String openLibrary (const char* soname);

    /** One line for each web view library that cannot be opened, naming its package; none when
        every one opens. */
    juce::StringArray describeMissingWebViewLibraries (const LibraryOpener& open = openLibrary);
}
