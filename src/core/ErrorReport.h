#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

/** One message event for the error-reporting service: a level, the logger (or category)
    that names where it came from, the text, and optional named contexts of text values. */
struct ErrorReport
{
    enum class Level { debug, info, warning, error, fatal };

    Level level = Level::warning;
    juce::String logger;
    juce::String message;
    std::map<juce::String, std::map<juce::String, juce::String>> contexts;

    /** Hands a report to the installed sink, from any thread; dropped while none is installed. */
    static void capture (ErrorReport report);
    static void capture (Level level, const juce::String& logger, const juce::String& message);

    static const char* getLevelName (Level level) noexcept;
};

/** Where captured reports go. The error-reporting client installs itself when it starts
    and removes itself when it closes. */
class ErrorReportSink
{
public:
    virtual ~ErrorReportSink() = default;

    /** Called on the capturing thread. */
    virtual void capture (const ErrorReport& report) = 0;

    /** Installs the sink for the whole process (nullptr: reports are dropped); returns the previous one. */
    static std::shared_ptr<ErrorReportSink> install (std::shared_ptr<ErrorReportSink> sink);
    static std::shared_ptr<ErrorReportSink> getInstalled();
};
