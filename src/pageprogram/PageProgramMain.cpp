// "Vardel Studio Pages": the page process of each editor page on Linux. The patched web view
// starts it beside the plug-in or the program with JUCE's own arguments, then the parent's pid:
//   <program> --juce-gtkwebkitfork-child <command fd> <reply fd> <user agent> <parent pid>
// and it runs JUCE's GTK side of the web view on those pipes. It ends with its parent, and
// when its command pipe closes.

#include "platform/DataFolders.h"
#include "platform/PageProcessLifetime.h"
#include "platform/WebViewLibraries.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>

namespace juce
{
    // The web view's child side, in the patched juce_gui_extra.
    int juce_gtkWebkitMain (int argc, const char* argv[]);
}

namespace
{
    constexpr auto programName = VARDEL_PAGE_PROGRAM_NAME;

    enum ExitCode
    {
        wrongArguments = 2,
        parentGone = 3,
        libraryMissing = 4,
        pageFailed = 5
    };
}

int main (int argc, char* argv[])
{
    if (argc != 6 || juce::String (argv[1]) != "--juce-gtkwebkitfork-child")
    {
        std::cerr << programName << " is started by the editor's page views: "
                  << "--juce-gtkwebkitfork-child <command fd> <reply fd> <user agent> <parent pid>\n";
        return wrongArguments;
    }

    if (! vardel::platform::endWithParent ((pid_t) juce::String (argv[5]).getIntValue()))
        return parentGone;

    // WebKit keeps its disk cache (the pages, their addresses) under $XDG_CACHE_HOME in files
    // anyone may read: this page's goes below the private temporary folder, or nowhere.
    const auto temporary = vardel::platform::temporaryFolder();
    const auto cacheHome = temporary != juce::File() ? temporary.getChildFile ("web-cache").getFullPathName() : juce::String ("/dev/null/web-cache");
    ::setenv ("XDG_CACHE_HOME", cacheHome.toRawUTF8(), 1);

    const auto missing = vardel::platform::describeMissingWebViewLibraries();

    for (const auto& line : missing)
        std::cerr << programName << ": " << line << std::endl;

    if (! missing.isEmpty())
        return libraryMissing;

    return juce::juce_gtkWebkitMain (argc, const_cast<const char**> (argv)) == 0 ? 0 : pageFailed;
}
