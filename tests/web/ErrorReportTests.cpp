/*
 * Checks that captured reports go to whichever sink is installed, from several threads at once,
 * and that a sink of limited size gives up its oldest reports first.
 */
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

#include <thread>

TEST (ErrorReport, ReportsReachTheInstalledSinkFromAnyThreadAndAreDroppedWithoutOne)
{
    // Keeps the sink that was installed before, so that the last line can put it back.
    const auto previous = ErrorReportSink::install (nullptr);
    ErrorReport::capture (ErrorReport::Level::error, "web_manager", "dropped");

    // Room for 3 while 5 reports come in: four from threads, then "page lost". Two of the four
    // make way, which leaves the 2 lines counted below.
    auto sink = std::make_shared<LocalErrorReportSink> (3);
    EXPECT_EQ (ErrorReportSink::install (sink), nullptr);

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([i] { ErrorReport::capture (ErrorReport::Level::warning, "sharedJsonFile", juce::String (i)); });
    for (auto& t : threads)
        t.join();

    ErrorReport report;
    report.level = ErrorReport::Level::error;
    report.logger = "webView.recover";
    report.message = "page lost";
    report.contexts["web_manager"]["status"] = "503";
    ErrorReport::capture (report);

    const auto kept = sink->getReports();
    ASSERT_EQ (kept.size(), 3u) << "the oldest reports make room for new ones";
    EXPECT_EQ (kept.back().contexts.at ("web_manager").at ("status"), "503");
    EXPECT_EQ (sink->getLines ("webView.recover"), juce::StringArray ("error: page lost"));
    EXPECT_EQ (sink->getLines ("sharedJsonFile").size(), 2);

    EXPECT_EQ (ErrorReportSink::install (previous), sink);
}
