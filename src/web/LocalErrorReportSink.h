#pragma once

#include "core/ErrorReport.h"

#include <mutex>
#include <vector>

/** A sink that keeps the reports of this process in memory (the most recent ones, up to a
    limit) and writes each to the log, for use until the reporting client runs and in tests. */
class LocalErrorReportSink : public ErrorReportSink
{
public:
    explicit LocalErrorReportSink (size_t maximumReports = 200);

    void capture (const ErrorReport& report) override;

    std::vector<ErrorReport> getReports() const;
    /** The reports of one logger, as "level: message" lines, in the order captured. */
    juce::StringArray getLines (const juce::String& logger) const;
    void clear();

private:
    const size_t limit;
    mutable std::mutex lock;
    std::vector<ErrorReport> reports;
};
