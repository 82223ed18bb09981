/*
 * Routes captured reports to one process-wide sink, held as a shared pointer behind a mutex. Both
 * capture overloads end in the one taking a whole report, which fetches its own reference to the
 * sink and then calls it, so a sink replaced meanwhile stays alive until that call returns.
 */
#include "core/ErrorReport.h"

#include <mutex>

namespace
{
    struct InstalledSink
    {
        std::mutex lock;
        std::shared_ptr<ErrorReportSink> sink;
    };

    // Never destroyed, so that reports captured while the process shuts down stay safe.
    InstalledSink& installedSink()
    {
        static auto* installed = new InstalledSink();
        return *installed;
    }
}

void ErrorReport::capture (ErrorReport report)
{
    // The sink runs outside the lock, so that it may itself capture or install.
    if (auto sink = ErrorReportSink::getInstalled())
        sink->capture (report);
}

void ErrorReport::capture (Level level, const juce::String& logger, const juce::String& message)
{
    ErrorReport report;
    report.level = level;
    report.logger = logger;
    report.message = message;
    capture (std::move (report));
}

const char* ErrorReport::getLevelName (Level level) noexcept
{
    switch (level)
    {
        case Level::debug:   return "debug";
        case Level::info:    return "info";
        case Level::warning: return "warning";
        case Level::error:   return "error";
        case Level::fatal:   return "fatal";
    }

    // Reached only by a value outside the enumerators.
    return "error";
}

std::shared_ptr<ErrorReportSink> ErrorReportSink::install (std::shared_ptr<ErrorReportSink> sink)
{
    auto& installed = installedSink();
    const std::lock_guard<std::mutex> guard (installed.lock);
    // After the swap the parameter holds the previous sink, so handing it back leaves its release
    // to the caller, outside the lock.
    std::swap (installed.sink, sink);
    return sink;
}

std::shared_ptr<ErrorReportSink> ErrorReportSink::getInstalled()
{
    auto& installed = installedSink();
    const std::lock_guard<std::mutex> guard (installed.lock);
    return installed.sink;
}
