/*
 * Lets tests see the error reports that the program sends. The recorder swaps its own sink into a
 * slot shared by the whole process and puts the earlier one back when destroyed, so nested
 * recorders must end in reverse order.
 */
#pragma once

#include "core/ErrorReport.h"
#include "web/SentryConfig.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vardel::test
{
    /** The process's error-report sink while it lives: keeps every report. */
    class ReportRecorder
    {
    public:
        /* install() returns the sink it replaces, which the destructor needs to restore. */
        ReportRecorder() : sink (std::make_shared<Sink>()) { previous = ErrorReportSink::install (sink); }
        ~ReportRecorder() { ErrorReportSink::install (previous); }

        /* Returns a copy made under the lock, so the caller can walk through it while other
           threads go on reporting. */
        std::vector<ErrorReport> getReports() const
        {
            const std::lock_guard<std::mutex> guard (sink->lock);
            return sink->reports;
        }

        /* Filters such a copy, keeping the order in which the reports arrived. */
        std::vector<ErrorReport> withLogger (const juce::String& logger) const
        {
            std::vector<ErrorReport> found;
            for (auto& report : getReports())
                if (report.logger == logger)
                    found.push_back (report);
            return found;
        }

    private:
        struct Sink final : ErrorReportSink
        {
            void capture (const ErrorReport& report) override
            {
                const std::lock_guard<std::mutex> guard (lock);
                reports.push_back (report);
            }

            std::mutex lock;
            std::vector<ErrorReport> reports;
        };

        std::shared_ptr<Sink> sink;
        std::shared_ptr<ErrorReportSink> previous;
    };

    /** The program's error-reporting set-up without a service, in front of the sink installed before. */
    class OpenErrorReporting
    {
    public:
        explicit OpenErrorReporting (const juce::File& folder) : config ("", folder, folder, "3.2.1") { config.initialise(); }

        /** Starts again with no tags and no breadcrumbs. */
        void restart()
        {
            config.close();
            config.initialise();
        }

    private:
        SentryConfig config;
    };
}
