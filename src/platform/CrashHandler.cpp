/*
 * Writes a report when a fatal signal arrives and then passes the signal on to the handler that
 * was there before. The first CrashHandler prepares whatever the handler must not do itself: the
 * folder and header texts, the loaded unwinder and an alternate stack. Then it saves the previous
 * handlers and installs onFatalSignal. In a crash, the first thread to claim reportingThread
 * writes a temporary file from the static buffers and renames it once it is complete. The last
 * CrashHandler to go puts the previous handlers back. Installing and removing happen under
 * installLock, which the handler does not take.
 */
#include "platform/CrashHandler.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <type_traits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Everything the signal handler reaches is async-signal-safe: system calls, libunwind's local
// unwinding and buffers of static storage that the install prepared. One thread writes a report.
namespace vardel::platform
{
namespace
{
    constexpr int numSignals = (int) std::size (fatalSignals);
    // Bounds the report when the stack is endlessly recursive or damaged.
    constexpr int maximumFrames = 128;
    constexpr size_t alternateStackSize = 256 * 1024;
    // The maps of a large host stay far below this.
    constexpr size_t maximumMapsBytes = 4 * 1024 * 1024;

    // Two levels, because libunwind's public names are themselves macros: the outer one expands
    // the name and the inner one turns the result into text. On x86-64, unw_step becomes
    // "_ULx86_64_step", the symbol that dlsym must look for.
    #define VARDEL_UNW_TEXT(name) #name
    #define VARDEL_UNW_NAME(name) VARDEL_UNW_TEXT (name)

    /** libunwind's local unwinder, opened privately at install time: linked into the process, its
        own _Unwind_* functions would take exception unwinding over from the compiler's runtime. */
    struct Unwinder
    {
        int (*getContext) (unw_context_t*) = nullptr;
        int (*initLocal) (unw_cursor_t*, unw_context_t*) = nullptr;
        int (*initLocal2) (unw_cursor_t*, unw_context_t*, int) = nullptr;
        int (*step) (unw_cursor_t*) = nullptr;
        int (*getReg) (unw_cursor_t*, unw_regnum_t, unw_word_t*) = nullptr;
        int (*getProcName) (unw_cursor_t*, char*, size_t, unw_word_t*) = nullptr;

        bool isLoaded() const noexcept
        {
            // All six are required, since dlsym gives null for a missing symbol and the handler
            // calls these without further checks.
            return getContext != nullptr && initLocal != nullptr && initLocal2 != nullptr && step != nullptr
                   && getReg != nullptr && getProcName != nullptr;
        }

        /** Once; without the library reports carry no frames. */
        void load() noexcept
        {
            if (isLoaded())
                return;

            // RTLD_NOW resolves the library's own symbols here rather than during a crash, and
            // RTLD_LOCAL keeps them from serving other libraries. The handle is not closed, so the
            // function pointers stay valid.
            auto* library = ::dlopen ("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            const auto find = [library] (auto& function, const char* name)
            {
                // Cast to the type of the pointer it fills, so one lambda serves six signatures.
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (library, name));
            };

            find (getContext, VARDEL_UNW_NAME (unw_tdep_getcontext));
            find (initLocal, VARDEL_UNW_NAME (unw_init_local));
            find (initLocal2, VARDEL_UNW_NAME (unw_init_local2));
            find (step, VARDEL_UNW_NAME (unw_step));
            find (getReg, VARDEL_UNW_NAME (unw_get_reg));
            find (getProcName, VARDEL_UNW_NAME (unw_get_proc_name));
        }
    };

    #undef VARDEL_UNW_NAME
    #undef VARDEL_UNW_TEXT

    Unwinder unwinder;

    // Terminated text in a fixed buffer, usable where nothing may be allocated. What does not fit
    // is dropped and remembered, so a caller can ask isComplete before relying on the text.
    template <size_t capacity>
    class FixedText
    {
    public:
        void clear() noexcept { length = 0; data[0] = 0; overflowed = false; }

        void add (const char* text) noexcept
        {
            while (*text != 0)
                add (*text++);
        }

        void add (char c) noexcept
        {
            // Keeps one place for the terminator: a capacity of 4 takes three characters and
            // refuses the fourth.
            if (length + 1 >= capacity)
            {
                overflowed = true;
                return;
            }

            data[length++] = c;
            data[length] = 0;
        }

        void addDecimal (long long value, int minimumDigits = 1) noexcept
        {
            // Enough for the 19 digits of a 64-bit value. minimumDigits must not exceed 24.
            char digits[24];
            int count = 0;
            // Negated as unsigned, because the lowest long long has no positive counterpart.
            auto magnitude = value < 0 ? 0ull - (unsigned long long) value : (unsigned long long) value;

            do
            {
                // Digits come out lowest first and are added in reverse below: 42 with five
                // minimum digits is collected as 2, 4, 0, 0, 0 and written as "00042".
                digits[count++] = (char) ('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude > 0 || count < minimumDigits);

            if (value < 0)
                add ('-');

            while (count > 0)
                add (digits[--count]);
        }

        void addHex (unsigned long long value) noexcept
        {
            char digits[20];
            int count = 0;

            // The body runs once even for zero, which gives "0x0".
            do
            {
                digits[count++] = "0123456789abcdef"[value & 15];
                value >>= 4;
            } while (value > 0);

            add ("0x");
            while (count > 0)
                add (digits[--count]);
        }

        /** "key value" on a line of its own: line breaks in the value become blanks. */
        void addLine (const char* key, const char* value) noexcept
        {
            add (key);
            add (' ');
            for (; *value != 0; ++value)
                add (*value == '\n' || *value == '\r' ? ' ' : *value);
            add ('\n');
        }

        void addDecimalLine (const char* key, long long value) noexcept
        {
            add (key);
            add (' ');
            addDecimal (value);
            add ('\n');
        }

        void addHexLine (const char* key, unsigned long long value) noexcept
        {
            add (key);
            add (' ');
            addHex (value);
            add ('\n');
        }

        const char* get() const noexcept { return data; }
        size_t size() const noexcept { return length; }
        bool isComplete() const noexcept { return ! overflowed; }

    private:
        char data[capacity] {};
        size_t length = 0;
        bool overflowed = false;
    };

    bool writeAll (int descriptor, const char* bytes, size_t size) noexcept
    {
        while (size > 0)
        {
            // A write may take only part of the bytes, so the loop goes on with the rest. An
            // interrupted call is repeated, while a result of 0 counts as failure, since repeating
            // it might never end.
            const auto written = ::write (descriptor, bytes, size);

            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;

            bytes += written;
            size -= (size_t) written;
        }

        return true;
    }

    // What is needed to undo useAlternateStack. An alternate stack belongs to one thread, hence
    // the thread id. The mapping starts at the guard page, one page below the stack itself.
    struct AlternateStack
    {
        char* mapping = nullptr;
        size_t mappingSize = 0;
        pid_t thread = 0;
        stack_t previous {};
    };

    struct Installation
    {
        // Counts the living CrashHandler objects: the first installs and the last removes.
        int instances = 0;
        bool handlersInstalled = false;
        FixedText<PATH_MAX> folder;
        FixedText<1024> header;
        // Entry i belongs to fatalSignals[i], so both must keep the same order.
        struct sigaction previous[numSignals] {};
        AlternateStack alternateStack;
    };

    // Of static storage, so that the handler needs no allocation; written only while no handler
    // of ours is installed.
    Installation installation;
    // 0 while nobody reports, then the id of the thread that came first. It is not given back
    // after a report, so one installation writes at most one; the next installation resets it.
    std::atomic<pid_t> reportingThread { 0 };
    std::atomic<bool> reportFinished { false };
    // An atomic that used a lock inside could block the handler for good if the signal had
    // interrupted the lock's holder.
    static_assert (std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    // The reporting thread's working buffers.
    FixedText<PATH_MAX + 64> temporaryName, finalName;
    // Beyond its key, a frame line needs at most 551 characters: 511 of symbol, 18 each for
    // address and offset, and 4 separators.
    FixedText<1024> line;
    char symbol[512];
    char chunk[4096];

    std::mutex& installLock()
    {
        static std::mutex lock;
        return lock;
    }

    pid_t currentThread() noexcept
    {
        // The kernel's thread id, which is also the one tgkill expects.
        return (pid_t) ::syscall (SYS_gettid);
    }

    //==============================================================================
    bool writeLine (int descriptor) noexcept
    {
        return writeAll (descriptor, line.get(), line.size());
    }

    void writeThreadName (int descriptor) noexcept
    {
        // "thread-self" names the calling thread, where "self" would give the main thread's name.
        const int comm = ::open ("/proc/thread-self/comm", O_RDONLY | O_CLOEXEC);
        if (comm < 0)
            return;

        char name[64] {};
        const auto got = ::read (comm, name, sizeof (name) - 1);
        ::close (comm);

        if (got <= 0)
            return;

        name[got] = 0;
        // The kernel ends the name with a line break, which would otherwise become a trailing
        // blank in addLine.
        if (name[got - 1] == '\n')
            name[got - 1] = 0;

        line.clear();
        line.addLine (crash_report_text::threadNameKey, name);
        writeLine (descriptor);
    }

    void writeFrames (int descriptor, void* signalContext) noexcept
    {
        unw_cursor_t cursor;

        // Starts from the registers the signal interrupted, so the first frame is the crashed code
        // and not this handler. The flag tells libunwind that this address is the instruction
        // itself rather than a return address.
        if (! unwinder.isLoaded()
            || unwinder.initLocal2 (&cursor, static_cast<unw_context_t*> (signalContext), UNW_INIT_SIGNAL_FRAME) != 0)
            return;

        for (int frame = 0; frame < maximumFrames; ++frame)
        {
            unw_word_t address = 0;
            if (unwinder.getReg (&cursor, UNW_REG_IP, &address) != 0)
                return;

            line.clear();
            line.add (crash_report_text::frameKey);
            line.add (' ');
            line.addHex (address);

            unw_word_t offset = 0;
            const int named = unwinder.getProcName (&cursor, symbol, sizeof (symbol), &offset);

            // UNW_ENOMEM means that the name was cut to fit the buffer, and a cut name is still of
            // use. On other errors the line carries the address alone.
            if (named == 0 || named == -UNW_ENOMEM)
            {
                symbol[sizeof (symbol) - 1] = 0;
                line.add (' ');
                line.add (symbol);
                line.add ('+');
                line.addHex (offset);
            }

            line.add ('\n');
            writeLine (descriptor);

            // 0 marks the outermost frame and a negative value an error; both end the list.
            if (unwinder.step (&cursor) <= 0)
                return;
        }
    }

    /** The mappings as they are, for the module names and base addresses of the frames. */
    void writeMaps (int descriptor) noexcept
    {
        const int maps = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps < 0)
            return;

        size_t copied = 0;
        // Starts as a line break, so that a file from which nothing was read gets no extra line at
        // the end.
        char last = '\n';

        // Tested before each read, so the copy may pass the limit by less than one chunk.
        while (copied < maximumMapsBytes)
        {
            const auto got = ::read (maps, chunk, sizeof (chunk));

            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || ! writeAll (descriptor, chunk, (size_t) got))
                break;

            last = chunk[got - 1];
            copied += (size_t) got;
        }

        ::close (maps);

        if (last != '\n')
            writeAll (descriptor, "\n", 1);
    }

    void writeReport (int signalNumber, const siginfo_t* info, void* signalContext) noexcept
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        // 1700000000 seconds and 250000000 nanoseconds give 1700000000250.
        const auto milliseconds = (long long) now.tv_sec * 1000 + now.tv_nsec / 1000000;

        // Names sort by the time of the crash.
        for (auto* name : { &temporaryName, &finalName })
        {
            // With that time and process 4321, the final name begins "001700000000250-4321" and
            // the temporary one is ".001700000000250-4321.tmp". The zeros keep names in time order
            // when sorted as text. Both lie in one folder, so the rename stays within one file
            // system.
            name->clear();
            name->add (installation.folder.get());
            name->add (name == &temporaryName ? "/." : "/");
            name->addDecimal (milliseconds, 15);
            name->add ('-');
            name->addDecimal (::getpid());
            name->add (name == &temporaryName ? ".tmp" : crash_report_text::extension);
        }

        // A path that was cut short would name some other file, so there is no report then.
        if (! finalName.isComplete())
            return;

        ::mkdir (installation.folder.get(), 0700);
        // O_EXCL refuses a file or link that already has this name, and 0600 leaves the report
        // readable by its owner alone.
        const int report = ::open (temporaryName.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (report < 0)
            return;

        // Gathers the success of the parts a report must have. After one failure the later ones
        // are skipped.
        bool written = writeAll (report, installation.header.get(), installation.header.size());

        const auto* fatal = findFatalSignal (signalNumber);
        line.clear();
        line.addDecimalLine (crash_report_text::timeKey, milliseconds);
        line.addDecimalLine (crash_report_text::signalKey, signalNumber);
        line.addLine (crash_report_text::signalNameKey, fatal != nullptr ? fatal->name : "unknown");
        line.addDecimalLine (crash_report_text::codeKey, info != nullptr ? info->si_code : 0);

        // The address is the fault's only for a signal the kernel raised.
        if (info != nullptr && info->si_code > 0 && signalNumber != SIGABRT)
            line.addHexLine (crash_report_text::addressKey, (unsigned long long) (std::uintptr_t) info->si_addr);

        line.addDecimalLine (crash_report_text::threadKey, currentThread());
        written = written && writeLine (report);

        // Thread name, frames and mappings are extras: they return nothing, and a report without
        // them is still kept.
        writeThreadName (report);
        writeFrames (report, signalContext);

        written = written && writeAll (report, crash_report_text::mapsLine, std::strlen (crash_report_text::mapsLine))
               && writeAll (report, "\n", 1);
        writeMaps (report);
        written = written && writeAll (report, crash_report_text::lastLine, std::strlen (crash_report_text::lastLine))
               && writeAll (report, "\n", 1);

        // fsync stands first so that it runs even after a failed write. It comes before the
        // rename, so the final name appears only after the contents were handed to the disk.
        written = ::fsync (report) == 0 && written;
        ::close (report);

        // Whoever looks at the folder sees the final name with a whole report or not at all. On
        // failure the temporary file is removed.
        if (! written || ::rename (temporaryName.get(), finalName.get()) != 0)
            ::unlink (temporaryName.get());
    }

    void restorePreviousHandlers() noexcept
    {
        // Also takes our own handler off, so the signal that follows goes to whoever had it
        // before.
        for (int i = 0; i < numSignals; ++i)
            ::sigaction (fatalSignals[i].number, &installation.previous[i], nullptr);
    }

    void onFatalSignal (int signalNumber, siginfo_t* info, void* signalContext)
    {
        // The previous handler may let the program carry on, and the interrupted code must then
        // find its errno unchanged.
        const int savedErrno = errno;
        const auto self = currentThread();
        pid_t idle = 0;

        // When the exchange fails, idle receives the id of the thread that holds the claim. If
        // that is this thread, the fault happened inside its own report.
        if (reportingThread.compare_exchange_strong (idle, self))
        {
            writeReport (signalNumber, info, signalContext);
            reportFinished = true;
        }
        else if (idle != self)
        {
            // Another thread is writing its report: the process ends once that is done.
            for (int waited = 0; waited < 500 && ! reportFinished; ++waited)
            {
                // 500 pauses of 10 ms: a waiting thread gives up after about 5 seconds, even if
                // the report never finishes.
                timespec pause { 0, 10 * 1000 * 1000 };
                ::nanosleep (&pause, nullptr);
            }
        }
        // else a fault while this thread wrote its report: the report is given up.

        restorePreviousHandlers();

        // A sent signal (raise, abort, kill) is sent again to the previous handler. A fault
        // happens again when its instruction runs again after the return, and reaches the
        // previous handler with its own details.
        if (info == nullptr || info->si_code <= 0)
            ::syscall (SYS_tgkill, ::getpid(), self, signalNumber);

        errno = savedErrno;
    }

    bool isOurs (int signalNumber)
    {
        // Asks without changing anything. False means that someone has installed a different
        // handler since.
        struct sigaction current {};
        return ::sigaction (signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
            && current.sa_sigaction == onFatalSignal;
    }

    //==============================================================================
    /** Gives the installing thread an alternate stack of our size, unless it has one as large. */
    void useAlternateStack()
    {
        auto& stack = installation.alternateStack;
        stack_t current {};

        // A mapping is still recorded when an earlier release could not give it back. It is then
        // kept, and no second one is made.
        if (stack.mapping != nullptr || ::sigaltstack (nullptr, &current) != 0)
            return;

        // A stack that is large enough stays in use. Nothing is recorded, so the release later
        // leaves it alone.
        if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= alternateStackSize)
            return;

        // A guard page below, so that an overflow of the alternate stack faults.
        const auto page = (size_t) ::sysconf (_SC_PAGESIZE);
        // With pages of 4096 bytes this is 262144 + 4096 = 266240.
        const auto size = alternateStackSize + page;
        void* mapping = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);

        if (mapping == MAP_FAILED)
            return;

        ::mprotect (mapping, page, PROT_NONE);

        stack_t ours {};
        // The stack grows downwards, so the usable part begins above the guard page and an
        // overflow runs into it.
        ours.ss_sp = static_cast<char*> (mapping) + page;
        ours.ss_size = alternateStackSize;

        if (::sigaltstack (&ours, nullptr) != 0)
        {
            ::munmap (mapping, size);
            return;
        }

        // Recorded only after the switch succeeded, so a mapping that is not null means that a
        // thread was given this stack.
        stack = { static_cast<char*> (mapping), size, currentThread(), current };
    }

    /** Gives the stack back when this is the thread that took it and it still uses ours; else the
        memory stays mapped, since a thread may still point at it. */
    void releaseAlternateStack()
    {
        auto& stack = installation.alternateStack;
        stack_t current {};

        // sigaltstack acts on the calling thread alone, so no other thread can give the stack
        // back. The address check notices when the thread has changed to another stack since.
        if (stack.mapping == nullptr || stack.thread != currentThread() || ::sigaltstack (nullptr, &current) != 0
            || current.ss_sp != stack.mapping + ::sysconf (_SC_PAGESIZE))
            return;

        auto previous = stack.previous;
        if ((previous.ss_flags & SS_DISABLE) != 0)
            previous = { nullptr, SS_DISABLE, 0 };

        // If the switch back fails, the thread still points at our memory, which must then stay
        // mapped.
        if (::sigaltstack (&previous, nullptr) != 0)
            return;

        ::munmap (stack.mapping, stack.mappingSize);
        stack = {};
    }

    /** Walks this thread's stack once, so that libunwind's set-up and the lazy binding of its
        functions happen here rather than in the handler. */
    void warmUpUnwinding()
    {
        // Opening a library allocates and takes locks, which a signal handler must not do.
        unwinder.load();

        unw_context_t context;
        unw_cursor_t cursor;

        if (! unwinder.isLoaded() || unwinder.getContext (&context) != 0 || unwinder.initLocal (&cursor, &context) != 0)
            return;

        // A few steps are enough to run the name look-up and the stepping once. The names found
        // are thrown away.
        for (int frame = 0; frame < 4; ++frame)
        {
            unw_word_t offset = 0;
            unwinder.getProcName (&cursor, symbol, sizeof (symbol), &offset);
            if (unwinder.step (&cursor) <= 0)
                break;
        }

        // The handler starts its walk with initLocal2, so that one is called here too. The flag is
        // 0 because this context does not come from a signal.
        unwinder.initLocal2 (&cursor, &context, 0);
    }
}

//==============================================================================
const FatalSignal* findFatalSignal (int number) noexcept
{
    // Also called from the signal handler, so it must remain a plain search without allocation.
    // Signals outside the table give null.
    for (const auto& fatal : fatalSignals)
        if (fatal.number == number)
            return &fatal;

    return nullptr;
}

CrashHandler::CrashHandler (const juce::File& reportFolder, const CrashBuildIdentity& identity)
{
    const std::lock_guard<std::mutex> guard (installLock());

    // Later instances only add to the count: their folder and identity are ignored while the first
    // installation lasts.
    if (installation.instances++ > 0)
        return;

    reportFolder.createDirectory();
    ::chmod (reportFolder.getFullPathName().toRawUTF8(), 0700);

    auto& folder = installation.folder;
    folder.clear();
    // Copied as plain bytes, because the handler cannot work with a juce::String.
    folder.add (reportFolder.getFullPathName().toRawUTF8());

    auto& header = installation.header;
    header.clear();
    header.add (crash_report_text::firstLine);
    header.add ('\n');
    header.addLine (crash_report_text::releaseKey, identity.release.toRawUTF8());
    header.addLine (crash_report_text::versionKey, identity.version.toRawUTF8());
    header.addLine (crash_report_text::commitKey, identity.commit.toRawUTF8());

    // Texts that do not fit mean no handlers at all. The instance still counts, and isInstalled
    // answers false.
    if (! folder.isComplete() || ! header.isComplete())
        return;

    // The unwinder and the stack have to be ready before the first handler goes in, since a signal
    // may arrive right after that.
    warmUpUnwinding();
    useAlternateStack();
    // Clears the claim left by an earlier installation, which would otherwise keep this one from
    // reporting.
    reportingThread = 0;
    reportFinished = false;

    // Every previous handler is known before any of ours can run.
    for (int i = 0; i < numSignals; ++i)
        ::sigaction (fatalSignals[i].number, nullptr, &installation.previous[i]);

    // No signal is held back while ours runs: a fault in it reaches it again, which then hands
    // the signal on at once.
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room
    // left. SA_SIGINFO supplies the fault details and the registers that the report needs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset (&action.sa_mask);

    for (const auto& fatal : fatalSignals)
        ::sigaction (fatal.number, &action, nullptr);

    installation.handlersInstalled = true;
}

CrashHandler::~CrashHandler()
{
    const std::lock_guard<std::mutex> guard (installLock());

    // With two instances, the first to go only lowers the count to 1. The second check covers an
    // installation that gave up early.
    if (--installation.instances > 0 || ! installation.handlersInstalled)
        return;

    // A handler installed over ours stays: it is no longer ours to take away.
    for (int i = 0; i < numSignals; ++i)
        if (isOurs (fatalSignals[i].number))
            ::sigaction (fatalSignals[i].number, &installation.previous[i], nullptr);

    // Comes after the handlers are taken off, because they run on this stack.
    releaseAlternateStack();
    installation.handlersInstalled = false;
}

bool CrashHandler::isInstalled()
{
    const std::lock_guard<std::mutex> guard (installLock());
    // Looks at the first fatal signal as a sample for the rest, so a foreign handler on another
    // signal goes unnoticed here.
    return installation.instances > 0 && installation.handlersInstalled && isOurs (fatalSignals[0].number);
}
}
