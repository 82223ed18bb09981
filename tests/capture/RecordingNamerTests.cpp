/*
 * Checks how a RecordingNamer turns a pattern and a preset name into a WAV file name that is still
 * free in a folder. The take count lives in the namer: it moves past each number handed out and
 * goes back to 1 with setPresetName. The tests write files themselves where a name has to be
 * taken.
 */
#include "capture/RecordingNamer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    juce::File freshFolder() { return vardel::test::makeTemporaryFolder ("namer"); }
}

// The test writes no file between the two calls, so the second number comes from the namer's own
// count. Setting the same preset name again still restarts it.
TEST (RecordingNamer, TheDefaultPatternCountsTakesFromOne)
{
    RecordingNamer namer;
    namer.setPattern ("VS_%PRESETNAME%_%TAKECOUNT%");
    namer.setPresetName ("Rain");
    const auto folder = freshFolder();

    EXPECT_EQ (namer.getNextFreeFile (folder), "VS_Rain_1.wav");
    EXPECT_EQ (namer.getNextFreeFile (folder), "VS_Rain_2.wav") << "a second export without a preset change";
    EXPECT_EQ (namer.getTakeCount(), 3);

    namer.setPresetName ("Rain");
    EXPECT_EQ (namer.getTakeCount(), 1);
}

// Files hold the numbers 1 and 2, so both are passed over, while a directory with the third name
// leaves 3 free. The count then stands at 4, one past the number used.
TEST (RecordingNamer, ExistingFilesAreSkippedButFoldersDoNotBlockAName)
{
    RecordingNamer namer;
    namer.setPattern ("VS_%PRESETNAME%_%TAKECOUNT%");
    namer.setPresetName ("Rain");
    const auto folder = freshFolder();

    folder.getChildFile ("VS_Rain_1.wav").replaceWithText ("x");
    folder.getChildFile ("VS_Rain_2.wav").replaceWithText ("x");
    folder.getChildFile ("VS_Rain_3.wav").createDirectory();

    EXPECT_EQ (namer.getNextFreeFile (folder), "VS_Rain_3.wav");
    EXPECT_EQ (namer.getTakeCount(), 4);
}

// Without %TAKECOUNT% the count can't tell names apart and stays at 1. A taken name gets a number
// in brackets instead, starting at 2 and raised until the folder has no such file.
TEST (RecordingNamer, APatternWithoutTakeCountGivesATakenNameANumberOfItsOwn)
{
    RecordingNamer namer;
    EXPECT_EQ (namer.getPattern(), "Bounce_%DATE%");
    const auto folder = freshFolder();

    const auto name = namer.getNextFreeFile (folder);
    EXPECT_TRUE (name.startsWith ("Bounce_") && name.endsWith (".wav")) << name;
    // Just the length is compared, because the time changes: 7 characters of prefix, 20 of date
    // and time, 4 of extension.
    EXPECT_EQ (name.length(), juce::String ("Bounce_05 Mar 2025 14-03-59.wav").length()) << name;
    EXPECT_EQ (namer.getTakeCount(), 1);

    // Two saves of one pattern give two files, never one appended to the other.
    namer.setPattern ("Fixed");
    EXPECT_EQ (namer.getNextFreeFile (folder), "Fixed.wav");
    folder.getChildFile ("Fixed.wav").replaceWithText ("x");
    EXPECT_EQ (namer.getNextFreeFile (folder), "Fixed (2).wav");
    folder.getChildFile ("Fixed (2).wav").replaceWithText ("x");
    EXPECT_EQ (namer.getNextFreeFile (folder), "Fixed (3).wav");
    EXPECT_EQ (namer.getTakeCount(), 1);
}

TEST (RecordingNamer, HostileNamesBecomeOneLegalNameInsideTheFolder)
{
    struct Case
    {
        const char* pattern;
        const char* presetName;
        const char* expected;
    };

    // Illegal characters are dropped, not replaced, while dots and spaces stay. This covers the
    // pattern's own text as well: ../takes/ followed by Wind becomes ..takesWind. A preset name
    // that is empty or just two dots leaves nothing usable, and the name falls back to Recording.
    const Case cases[] = {
        { "VS_%PRESETNAME%_%TAKECOUNT%", "Rain/Heavy: take\n2", "VS_RainHeavy take2_1.wav" },
        { "VS_%PRESETNAME%_%TAKECOUNT%", "../../etc/passwd", "VS_....etcpasswd_1.wav" },
        { "VS_%PRESETNAME%_%TAKECOUNT%", "C:\\Users\\x", "VS_CUsersx_1.wav" },
        { "VS_%PRESETNAME%_%TAKECOUNT%", "tab\tand\rreturn\x7f", "VS_tabandreturn_1.wav" },
        { "%PRESETNAME%", "..", "Recording.wav" },
        { "%PRESETNAME%", "", "Recording.wav" },
        { "../takes/%PRESETNAME%", "Wind", "..takesWind.wav" },
        { "%PRESETNAME%_%TAKECOUNT%", "a<b>c|d?e*f\"g", "abcdefg_1.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pattern) + " / " + c.presetName);
        const auto folder = freshFolder();
        RecordingNamer namer;
        namer.setPattern (c.pattern);
        namer.setPresetName (juce::String::fromUTF8 (c.presetName));

        const auto name = namer.getNextFreeFile (folder);
        EXPECT_EQ (name, c.expected);
        // getChildFile resolves separators and parent steps, so a name that still held a path
        // would end up with another parent.
        EXPECT_EQ (folder.getChildFile (name).getParentDirectory(), folder) << "stays in its folder";
    }
}

TEST (RecordingNamer, TheDateUsesDayMonthNameYearAndTime)
{
    RecordingNamer namer;
    namer.setPattern ("%DATE%");
    const auto before = juce::Time::getCurrentTime();
    const auto name = namer.expandPattern();

    // Day, month and year are compared with the clock. The time of day is checked by length alone,
    // as a second may pass between the two calls.
    EXPECT_TRUE (name.startsWith (juce::String (before.getDayOfMonth()).paddedLeft ('0', 2) + " "
                                  + before.getMonthName (true) + " " + juce::String (before.getYear()) + " "));
    EXPECT_EQ (name.length(), juce::String ("05 Mar 2025 14-03-59.wav").length());
}

// The preset name goes in before the take count is filled in, so a %TAKECOUNT% inside it becomes 1
// too. Tokens are case-sensitive, and a repeated token is replaced each time.
TEST (RecordingNamer, TokensInThePresetNameExpandToo)
{
    struct Case { const char* pattern; const char* presetName; const char* expected; };
    const Case cases[] {
        { "VS_%PRESETNAME%_%TAKECOUNT%", "Rain_Wind",        "VS_Rain_Wind_1.wav" },
        { "%PRESETNAME%",                "Take %TAKECOUNT%", "Take 1.wav" },
        { "%TAKECOUNT%-%TAKECOUNT%",     "",                 "1-1.wav" },
        { "%presetname%",                "Rain",             "%presetname%.wav" },
    };

    for (const auto& c : cases)
    {
        RecordingNamer namer;
        namer.setPattern (c.pattern);
        namer.setPresetName (c.presetName);
        EXPECT_EQ (namer.expandPattern(), c.expected) << c.pattern;
    }
}
