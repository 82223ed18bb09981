/*
 * Writes each report to the log, then stores it in a list guarded by one mutex; readers get
 * copies.
 */
#include "web/LocalErrorReportSink.h"

// A limit of 0 becomes 1: otherwise the first capture would erase from an empty vector.
LocalErrorReportSink::LocalErrorReportSink (size_t maximumReports)
    : limit (juce::jmax ((size_t) 1, maximumReports))
{
}

void LocalErrorReportSink::capture (const ErrorReport& report)
{
    juce::Logger::writeToLog ("Error report (" + juce::String (ErrorReport::getLevelName (report.level))
                              + ", " + report.logger + "): " + report.message);

    const std::lock_guard<std::mutex> guard (lock);
    if (reports.size() == limit)
        reports.erase (reports.begin());
    reports.push_back (report);
}

std::vector<ErrorReport> LocalErrorReportSink::getReports() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return reports;
}

juce::StringArray LocalErrorReportSink::getLines (const juce::String& logger) const
{
    juce::StringArray lines;
    // Loops over a copy. The mutex must not be held around getReports, which locks it itself and
    // is not recursive.
    for (const auto& report : getReports())
        if (report.logger == logger)
            lines.add (juce::String (ErrorReport::getLevelName (report.level)) + ": " + report.message);
    return lines;
}

void LocalErrorReportSink::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    reports.clear();
}
