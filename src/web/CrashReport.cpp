/*
 * Reads crash reports back from their text form and turns each into an error event. A file passes
 * through readFile and parse, which fills the fields and frames, gathers the memory mappings that
 * follow them, and lets resolveModules match the two; toEvent then builds the event, and collect
 * runs this over a folder and queues the results. Parsing is strict: a malformed number or frame,
 * a missing end line or a missing signal, time or maps section rejects the whole report. The
 * mappings are views into the report's bytes, so they are used only inside parse, while those
 * bytes exist.
 */
#include "web/CrashReport.h"

#include "platform/CrashHandler.h"
#include "platform/InterProcessFileLock.h"
#include "web/ErrorReportClient.h"
#include "web/SentryConfig.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>

namespace
{
    namespace text = vardel::platform::crash_report_text;

    // One line of the maps section, covering start up to but not including end. The path points
    // into the report's bytes and is empty for a mapping without one.
    struct Mapping
    {
        juce::uint64 start = 0, end = 0;
        std::string_view path;
    };

    // With prefixed the digits must follow "0x". Sixteen digits fill the 64 bits exactly, so the
    // length limit is what keeps the shift below from losing high digits. "0x1f" gives 31; "0x"
    // alone gives nullopt.
    std::optional<juce::uint64> parseHex (std::string_view digits, bool prefixed)
    {
        if (prefixed)
        {
            if (digits.substr (0, 2) != "0x")
                return std::nullopt;
            digits.remove_prefix (2);
        }

        if (digits.empty() || digits.size() > 16)
            return std::nullopt;

        juce::uint64 value = 0;
        for (const char c : digits)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
            if (digit < 0)
                return std::nullopt;
            value = (value << 4) | (juce::uint64) digit;
        }

        return value;
    }

    // Eighteen digits stay below 10^18, well inside an int64, so neither the sum nor the negation
    // can overflow. A lone "-" leaves no digits and gives nullopt.
    std::optional<juce::int64> parseDecimal (std::string_view digits)
    {
        const bool negative = ! digits.empty() && digits.front() == '-';
        if (negative)
            digits.remove_prefix (1);

        if (digits.empty() || digits.size() > 18)
            return std::nullopt;

        juce::int64 value = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }

        return negative ? -value : value;
    }

    /** Bytes of the report as text; anything that is not UTF-8 (a path's raw bytes) becomes "?". */
    juce::String toText (std::string_view bytes)
    {
        if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        // Each byte from 0x80 up is replaced singly, so a two-byte character shows as two question
        // marks and the ASCII part of a path stays readable.
        std::string ascii (bytes);
        for (auto& c : ascii)
            if ((unsigned char) c >= 0x80)
                c = '?';
        return juce::String (ascii.c_str());
    }

    // Cuts at the first blank only; without one the whole line is the first half and the second is
    // empty. Further blanks stay in the second half.
    std::pair<std::string_view, std::string_view> splitAtBlank (std::string_view line)
    {
        const auto blank = line.find (' ');
        if (blank == std::string_view::npos)
            return { line, {} };
        return { line.substr (0, blank), line.substr (blank + 1) };
    }

    /** "start-end perms offset device inode   path"; nullopt for a line of another shape. */
    std::optional<Mapping> parseMapping (std::string_view line)
    {
        auto [range, rest] = splitAtBlank (line);
        const auto dash = range.find ('-');
        if (dash == std::string_view::npos)
            return std::nullopt;

        const auto start = parseHex (range.substr (0, dash), false);
        const auto end = parseHex (range.substr (dash + 1), false);
        // An empty or reversed range would contain no address and would make the size in
        // resolveModules wrap.
        if (! start || ! end || *end <= *start)
            return std::nullopt;

        // Permissions, offset, device and inode come before the path.
        for (int field = 0; field < 4; ++field)
        {
            // Each pass drops one field. A line that ends within or just after them has no path,
            // yet its range is kept.
            rest = splitAtBlank (rest).second;
            if (rest.empty())
                return Mapping { *start, *end, {} };
        }

        while (! rest.empty() && rest.front() == ' ')
            rest.remove_prefix (1);

        return Mapping { *start, *end, rest };
    }

    // Reads "0x5010 name+0x10" as address 0x5010, symbol "name" and offset 0x10. An address alone
    // is a valid frame; a symbol without an offset, or an offset without a symbol, is not.
    bool parseFrame (std::string_view value, CrashReport::Frame& frame)
    {
        const auto [addressText, symbolText] = splitAtBlank (value);
        const auto address = parseHex (addressText, true);
        if (! address)
            return false;

        frame.address = *address;

        if (symbolText.empty())
            return true;

        const auto plus = symbolText.rfind ('+');
        const auto offset = plus == std::string_view::npos ? std::nullopt : parseHex (symbolText.substr (plus + 1), true);
        if (! offset || plus == 0)
            return false;

        frame.symbol = toText (symbolText.substr (0, plus));
        frame.symbolOffset = *offset;
        return true;
    }

    /** The frames' modules: each frame's mapping names its file, whose lowest mapping is its base. */
    void resolveModules (CrashReport& report, const std::vector<Mapping>& mappings)
    {
        // Extents cover all mappings of a path, since a file is usually mapped in several pieces:
        // 0x1000-0x2000 and 0x3000-0x4000 give base 0x1000 and size 0x3000.
        std::map<std::string_view, CrashReport::Module> extents;

        for (const auto& mapping : mappings)
        {
            // Bracketed names such as "[stack]" are regions of the process rather than files; a
            // frame there keeps an empty module.
            if (mapping.path.empty() || mapping.path.front() == '[')
                continue;

            auto [entry, added] = extents.try_emplace (mapping.path, CrashReport::Module { {}, mapping.start, mapping.end - mapping.start });
            // The end has to be taken before base moves, because it is computed from the old base
            // and size.
            const auto end = std::max (entry->second.base + entry->second.size, mapping.end);
            entry->second.base = std::min (entry->second.base, mapping.start);
            entry->second.size = end - entry->second.base;
        }

        std::map<std::string_view, CrashReport::Module> used;

        for (auto& frame : report.frames)
        {
            const auto found = std::find_if (mappings.begin(), mappings.end(), [&] (const Mapping& mapping)
            {
                return frame.address >= mapping.start && frame.address < mapping.end;
            });

            if (found == mappings.end())
                continue;

            const auto extent = extents.find (found->path);
            if (extent == extents.end())
                continue;

            frame.module = toText (found->path);
            frame.moduleBase = extent->second.base;
            used.try_emplace (found->path, CrashReport::Module { frame.module, extent->second.base, extent->second.size });
        }

        for (const auto& [path, module] : used)
            report.modules.push_back (module);

        std::sort (report.modules.begin(), report.modules.end(), [] (const auto& a, const auto& b) { return a.base < b.base; });
    }

    juce::String hex (juce::uint64 value)
    {
        // The cast only changes the type: toHexString prints the bit pattern, so addresses with
        // the top bit set get no minus sign.
        return "0x" + juce::String::toHexString ((juce::int64) value);
    }

    juce::String demangle (const juce::String& symbol)
    {
        // __cxa_demangle allocates the result with malloc, so it must be released with free, which
        // also accepts the null of a failed call. Any status but 0 falls back to the raw symbol.
        int status = -1;
        char* readable = abi::__cxa_demangle (symbol.toRawUTF8(), nullptr, nullptr, &status);
        const auto result = status == 0 && readable != nullptr ? juce::String::fromUTF8 (readable) : symbol;
        std::free (readable);
        return result;
    }

    juce::var frameObject (const CrashReport::Frame& frame)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("instruction_addr", hex (frame.address));

        if (frame.module.isNotEmpty())
        {
            object->setProperty ("package", frame.module);
            object->setProperty ("image_addr", hex (frame.moduleBase));
        }

        if (frame.symbol.isNotEmpty())
        {
            object->setProperty ("function", demangle (frame.symbol));
            object->setProperty ("raw_function", frame.symbol);
            // The symbol's start is the address less the offset: 0x5010 with 0x10 gives 0x5000.
            // The jmin stops at 0 when a report names an offset larger than the address.
            object->setProperty ("symbol_addr", hex (frame.address - juce::jmin (frame.address, frame.symbolOffset)));
        }

        return juce::var (object);
    }

    juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [name, value] : properties)
            object->setProperty (name, value);
        return juce::var (object);
    }
}

//==============================================================================
std::optional<CrashReport> CrashReport::readFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumFileSize)
        return std::nullopt;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;
    // One byte more than allowed shows a file that grew past the limit.
    if (stream.readIntoMemoryBlock (bytes, maximumFileSize + 1) > (size_t) maximumFileSize)
        return std::nullopt;

    return parse (bytes);
}

std::optional<CrashReport> CrashReport::parse (const juce::MemoryBlock& bytes)
{
    const std::string_view all (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // The newline in front makes sure the end marker is a line of its own, not the tail of a
    // longer one.
    const auto ending = "\n" + std::string (text::lastLine) + "\n";

    // A report is complete only with its last line.
    if (all.size() < ending.size() || all.substr (all.size() - ending.size()) != ending)
        return std::nullopt;

    // The newline before the end marker stays in the body, so every line in it ends with one and
    // the find below always succeeds.
    const auto body = all.substr (0, all.size() - ending.size() + 1);
    CrashReport report;
    std::vector<Mapping> mappings;
    bool first = true, inMaps = false, hasSignal = false, hasTime = false;

    for (size_t at = 0; at < body.size();)
    {
        const auto next = body.find ('\n', at);
        const auto line = body.substr (at, next - at);
        at = next + 1;

        if (first)
        {
            if (line != text::firstLine)
                return std::nullopt;
            first = false;
            continue;
        }

        // The maps section runs to the end of the body: once inMaps is set no line is read as a
        // key. A mapping line of another shape is skipped and does not reject the report.
        if (inMaps)
        {
            if (const auto mapping = parseMapping (line))
                mappings.push_back (*mapping);
            continue;
        }

        if (line == text::mapsLine)
        {
            inMaps = true;
            continue;
        }

        // Unknown keys match none of the branches and are ignored. A repeated single-value key
        // overwrites the earlier value, while frames add up in file order.
        const auto [key, value] = splitAtBlank (line);

        if (key == text::frameKey)
        {
            Frame frame;
            if (! parseFrame (value, frame))
                return std::nullopt;
            report.frames.push_back (std::move (frame));
        }
        else if (key == text::signalKey || key == text::codeKey || key == text::timeKey)
        {
            const auto number = parseDecimal (value);
            if (! number)
                return std::nullopt;

            if (key == text::timeKey)
            {
                report.timeMs = *number;
                hasTime = true;
            }
            else if (key == text::codeKey)
            {
                // The value is read as 64 bits and clamped, so an out-of-range code ends at the
                // nearest int limit instead of wrapping.
                report.code = (int) juce::jlimit<juce::int64> (INT_MIN, INT_MAX, *number);
            }
            else if (*number > 0 && *number < 128)
            {
                report.signal = (int) *number;
                hasSignal = true;
            }
            else
            {
                return std::nullopt;
            }
        }
        else if (key == text::addressKey)
        {
            report.address = parseHex (value, true);
            if (! report.address)
                return std::nullopt;
        }
        else if (key == text::releaseKey)
            report.release = toText (value);
        else if (key == text::versionKey)
            report.version = toText (value);
        else if (key == text::commitKey)
            report.commit = toText (value);
        else if (key == text::threadKey)
            report.thread = toText (value);
        else if (key == text::threadNameKey)
            report.threadName = toText (value);
    }

    if (! inMaps || ! hasSignal || ! hasTime)
        return std::nullopt;

    resolveModules (report, mappings);
    return report;
}

juce::var CrashReport::toEvent() const
{
    const auto* fatal = vardel::platform::findFatalSignal (signal);
    const juce::String name = fatal != nullptr ? juce::String (fatal->name) : "signal " + juce::String (signal);
    const juce::String description = fatal != nullptr ? juce::String (fatal->description) : "Fatal signal";
    // Reads like "Fatal signal at 0x10 (code 1)"; without a faulting address the middle part drops
    // out.
    const auto value = description + (address ? " at " + hex (*address) : juce::String()) + " (code " + juce::String (code) + ")";

    auto event = makeSentryEvent ("fatal", "crash", name + ": " + value, release, commit, timeMs);

    juce::Array<juce::var> frameList;
    // The member frames starts at the fault while the event lists the outermost call first, hence
    // the reverse walk.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        frameList.add (frameObject (*frame));

    const auto mechanism = objectOf ({ { "type", "signalhandler" },
                                       { "handled", false },
                                       { "meta", objectOf ({ { "signal", objectOf ({ { "number", signal }, { "code", code }, { "name", name } }) } }) } });
    const auto exception = objectOf ({ { "type", name },
                                       { "value", value },
                                       { "thread_id", thread },
                                       { "mechanism", mechanism },
                                       { "stacktrace", objectOf ({ { "frames", frameList } }) } });
    event->setProperty ("exception", objectOf ({ { "values", juce::Array<juce::var> { exception } } }));

    const auto crashedThread = objectOf ({ { "id", thread }, { "name", threadName }, { "crashed", true }, { "current", true } });
    event->setProperty ("threads", objectOf ({ { "values", juce::Array<juce::var> { crashedThread } } }));

    juce::Array<juce::var> images;
    for (const auto& module : modules)
        images.add (objectOf ({ { "type", "elf" },
                                { "code_file", module.path },
                                { "image_addr", hex (module.base) },
                                { "image_size", (juce::int64) module.size } }));
    event->setProperty ("debug_meta", objectOf ({ { "images", images } }));

    event->setProperty ("contexts", objectOf ({ { "build", objectOf ({ { "version", version }, { "commit", commit } }) } }));
    return juce::var (event.get());
}

int CrashReport::collect (const juce::File& folder, ErrorReportClient* client)
{
    if (! folder.isDirectory())
        return 0;

    vardel::platform::InterProcessFileLock collecting (folder.getChildFile (".collecting.lock"));
    // Held until the function returns, so that two processes do not queue the same report.
    const vardel::platform::InterProcessFileLock::Scoped held (collecting, 0);

    if (! held.isLocked())
        return 0;

    // A temporary file is a report being written (for a moment) or one of a process that died
    // while it wrote.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*.tmp"))
        if (file.getLastModificationTime() < juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1))
            file.deleteFile();

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + text::extension);
    // Sorting by path decides which reports count as oldest, both for the queue order and for the
    // surplus.
    files.sort();

    std::vector<std::pair<juce::File, CrashReport>> reports;
    for (const auto& file : files)
    {
        if (file.getFileName().startsWithChar ('.'))
            continue;

        if (auto report = readFile (file))
            reports.emplace_back (file, std::move (*report));
        else
            file.deleteFile();
    }

    if (client == nullptr)
    {
        // With 7 reports and a limit of 5 the surplus is 2 and the first two go; with 3 it is -2
        // and the loop does not run. The cast to int keeps the difference signed.
        const auto surplus = (int) reports.size() - keptWithoutSending;
        for (int i = 0; i < surplus; ++i)
            reports[(size_t) i].first.deleteFile();
        return 0;
    }

    int queued = 0;
    for (const auto& [file, report] : reports)
    {
        client->enqueue (report.toEvent());
        file.deleteFile();
        ++queued;
    }

    return queued;
}
