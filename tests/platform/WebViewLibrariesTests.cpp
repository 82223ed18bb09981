// The page program's library check: each library that cannot be opened by its soname is named
// with the Debian package that ships it.

#include "platform/WebViewLibraries.h"

#include <gtest/gtest.h>

using vardel::platform::describeMissingWebViewLibraries;

TEST (WebViewLibraries, NamesThePackageOfEachLibraryThatCannotBeOpened)
{
    struct Case
    {
        juce::StringArray missing;
        juce::StringArray expectedPackages;
    };

    // The order within a case matters, because line i is compared with missing[i]: with both
    // libraries absent, the GTK one is reported first.
    const Case cases[] = {
        { {}, {} },
        { { "libwebkit2gtk-4.0.so.37" }, { "libwebkit2gtk-4.0-37" } },
        { { "libgtk-3.so.0" }, { "libgtk-3-0" } },
        { { "libgtk-3.so.0", "libwebkit2gtk-4.0.so.37" }, { "libgtk-3-0", "libwebkit2gtk-4.0-37" } },
    };

    for (const auto& c : cases)
    {
        const auto lines = describeMissingWebViewLibraries ([&] (const char* soname)
                                                            { return c.missing.contains (soname) ? juce::String ("no such file") : juce::String(); });

        // The counts must agree before the loop below pairs lines with packages.
        ASSERT_EQ (lines.size(), c.expectedPackages.size()) << c.missing.joinIntoString (", ");

        for (int i = 0; i < lines.size(); ++i)
        {
            EXPECT_TRUE (lines[i].startsWith (c.missing[i] + " cannot be opened (no such file)")) << lines[i];
            EXPECT_TRUE (lines[i].contains ("Debian package " + c.expectedPackages[i])) << lines[i];
            EXPECT_TRUE (lines[i].endsWith ("(apt-get install " + c.expectedPackages[i] + ")")) << lines[i];
        }
    }
}

TEST (WebViewLibraries, OpensTheInstalledLibrariesByTheirSonames)
{
    // This call uses the real opener, so it passes only on a machine that has the libraries
    // installed.
    EXPECT_EQ (describeMissingWebViewLibraries(), juce::StringArray());

    const auto error = vardel::platform::openLibrary ("libvardel-absent.so.9");
    EXPECT_TRUE (error.contains ("libvardel-absent.so.9")) << error;
}
