// Stands in for Resolve's script runner in the sender's tests. It records its arguments and its
// process id beside itself, checks the script it was given against "<its path>.control.json"
// (arguments, UTF-8 without BOM, CR LF line ends, the four filled-in values) and then prints
// and waits as that file says.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
    /** The value of a Lua string literal in double quotes, as the sender escapes it. */
    juce::String readLuaLiteral (const juce::String& literal, bool& ok)
    {
        // The length test rejects a lone quote, which would otherwise pass as both the opening and
        // the closing one.
        ok = literal.length() >= 2 && literal.startsWithChar ('"') && literal.endsWithChar ('"');
        juce::String value;

        // The bounds leave out the two quotes, and the loop ends at the first bad character. The
        // value is then only partly built, so callers must look at ok before using it.
        for (int i = 1; ok && i < literal.length() - 1; ++i)
        {
            auto c = literal[i];

            if (c == '"' || c == '\r' || c == '\n')
                ok = false;
            else if (c != '\\')
                value += juce::String::charToString (c);
            else if (++i < literal.length() - 1)
            {
                // The condition above has already stepped past the backslash, so c is now the
                // escaped character: a\\b in the script reads as a\b. A backslash right before the
                // closing quote has nothing to escape and fails.
                c = literal[i];
                if (c == 'n') value += "\n";
                else if (c == 'r') value += "\r";
                else if (c == '\\' || c == '"') value += juce::String::charToString (c);
                else ok = false;
            }
            else
                ok = false;
        }

        return value;
    }

    // Gives the rest of the line after start, or an empty string when start is missing. Only CR LF
    // ends the line, so a script with bare line feeds yields all of its remaining text and fails
    // the comparisons in main.
    juce::String lineAfter (const juce::String& script, const juce::String& start)
    {
        const auto at = script.indexOf (start);
        return at < 0 ? juce::String() : script.substring (at + start.length()).upToFirstOccurrenceOf ("\r\n", false, false);
    }
}

int main (int argc, char** argv)
{
    const juce::File self { juce::String (argv[0]) };
    self.withFileExtension (".pid").replaceWithText (juce::String ((int) getpid()));
    // A missing or malformed control file parses to a void value, whose properties then read as
    // empty strings and zeros.
    const auto control = juce::JSON::parse (self.withFileExtension (".control.json").loadFileAsString());

    juce::Array<juce::var> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.add (juce::String (argv[i]));
    self.withFileExtension (".args.json").replaceWithText (juce::JSON::toString (juce::var (arguments)));

    juce::StringArray problems;

    if (argc != 4 || juce::String (argv[1]) != "-l" || juce::String (argv[2]) != "lua")
        problems.add ("arguments");

    juce::MemoryBlock bytes;
    if (argc > 3 && ! juce::File (juce::String (argv[3])).loadFileAsData (bytes))
        problems.add ("no script");

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();

    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        problems.add ("byte-order mark");

    // The test for i == 0 comes first so that data[i - 1] is never read before the start. One
    // report is enough, hence the break.
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
        {
            problems.add ("lone line feed");
            break;
        }

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) size))
        problems.add ("not UTF-8");

    const auto script = bytes.toString();
    bool literalOk = false;
    const auto path = readLuaLiteral (lineAfter (script, "local audioFilePath = "), literalOk);

    if (! literalOk || path != control["path"].toString())
        problems.add ("path");
    // The numbers are compared as text, so the control file must hold them in the form in which
    // the script prints them.
    if (lineAfter (script, "local audioFileSampleCount = ") != control["samples"].toString())
        problems.add ("sample count");
    if (lineAfter (script, "local audioFileChannelCount = ") != control["channels"].toString())
        problems.add ("channel count");
    if (lineAfter (script, "local audioFileSampleRate = ") != control["rate"].toString())
        problems.add ("sample rate");

    if (! problems.isEmpty())
    {
        // A failed check ends here, before any filler, output or wait, with 3 in place of the
        // control file's exit code.
        std::printf ("CHECK FAILED: %s\n", problems.joinIntoString (", ").toRawUTF8());
        return 3;
    }

    // 99 characters and the line feed make 100 bytes a line, so 1000 filler lines put 100,000
    // bytes into the pipe.
    const juce::String filler (juce::String::repeatedString ("x", 99));
    for (int i = 0, n = control["fillerLines"]; i < n; ++i)
        std::printf ("%s\n", filler.toRawUTF8());

    std::printf ("%s", control["output"].toString().toRawUTF8());
    // Without the flush, output to a pipe could stay in the buffer until the sleep is over.
    std::fflush (stdout);

    std::this_thread::sleep_for (std::chrono::milliseconds ((int) control["sleepMs"]));
    return control["exitCode"];
}
