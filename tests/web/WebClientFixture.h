/*
 * Builds a working web client for tests: a manager that talks to a fake HTTP service, with its
 * error reports caught by a local sink. The fixture sets up the folder, the service, the addresses
 * and the sink before it creates the manager, and takes the manager down first. Tests sign in by
 * setting tokens, then read the reports back as text lines or record the manager's listener calls.
 */
#pragma once

#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "web/LocalErrorReportSink.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vardel::test
{
    /* The condition never holds, so messages are pumped for the whole time; useful for showing
       that something does not happen. */
    inline void pumpFor (int ms) { pumpMessagesUntil ([] { return false; }, ms); }

    inline vsweb::APIResponse makeResponse (bool success, const char* body)
    {
        vsweb::APIResponse response;
        response.success = success;
        response.body = body;
        return response;
    }

    /** The deployment of a case: status 0 stands for a service nothing answers at. */
    inline std::vector<std::pair<juce::String, juce::String>> serviceFor (int status)
    {
        /* Any other status needs no override, so the addresses of the fake service stay in force. */
        if (status != 0)
            return {};
        return { { "VARDEL_WEB_SERVICE_ORIGIN", closedLoopbackOrigin() } };
    }

    /** A web client in a fresh studio root, pointed at a fake service, with its reports kept. */
    struct WebClientFixture
    {
        WebClientFixture (std::vector<std::pair<juce::String, juce::String>> variables = {})
            : addresses (service, std::move (variables)) {}

        ~WebClientFixture()
        {
            /* The manager goes while the local sink is still installed, so reports made during its
               destruction are still caught. */
            web.reset();
            ErrorReportSink::install (previousSink);
        }

        User& user() const { return *web->getUser(); }

        void signIn (const juce::String& access, const juce::String& refresh) const
        {
            user().setAccessToken (access);
            user().setRefreshToken (refresh);
        }

        /** The reports of a logger as "message: key=value, ..." (contexts of "web_manager"). */
        juce::StringArray reportsOf (const juce::String& logger) const
        {
            juce::StringArray lines;
            for (const auto& report : reports->getReports())
            {
                if (report.logger != logger)
                    continue;

                juce::StringArray entries;
                if (auto found = report.contexts.find ("web_manager"); found != report.contexts.end())
                    for (const auto& [key, value] : found->second)
                        entries.add (key + "=" + value);

                /* The level name comes before the message, and a report without the context still
                   gives a line, ending in ": ". */
                lines.add (juce::String (ErrorReport::getLevelName (report.level)) + " " + report.message + ": " + entries.joinIntoString (", "));
            }
            return lines;
        }

        /* Members are built in this order: addresses needs service, and web needs the sink and
           owner. */
        ScopedStudioRoot root;
        FakeWebService service;
        ScopedFakeServiceAddresses addresses;
        std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
        /* Installing hands back the sink that was active before, which the destructor puts back. */
        std::shared_ptr<ErrorReportSink> previousSink = ErrorReportSink::install (reports);
        juce::AudioProcessorGraph owner;
        std::unique_ptr<WebManager> web = std::make_unique<WebManager> (owner);
    };

    /** Keeps every listener call, in order ("started", "completed", "message:<text>"). */
    struct RecordingListener : WebManager::Listener
    {
        /* The destructor unregisters through the same reference, so the manager must outlive the
           listener. */
        explicit RecordingListener (WebManager& webToWatch) : web (webToWatch) { web.addListener (this); }
        ~RecordingListener() override { web.removeListener (this); }

        void showMessage (const juce::String& text) override { calls.add ("message:" + text); }
        void signInCompleted() override { calls.add ("completed"); }
        void signInStarted() override { calls.add ("started"); }

        WebManager& web;
        juce::StringArray calls;
    };
}
