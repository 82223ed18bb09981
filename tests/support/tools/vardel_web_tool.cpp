// A process of its own for the web request layer's tests that need a fresh environment: its
// service addresses come from VARDEL_SERVICE_ORIGIN and the sign-in trace from VS_LOGIN_TRACE.
//
//   markers <marker>   runs every account request and a download with tokens, password, code
//                      and verifier that contain the marker, inside a sign-in trace, then
//                      prints what reached JUCE's logger and the error-report sink
//   sign-ins <marker>  asks for a magic link, signs in with it, with a password and in the
//                      browser, refreshes (refused) and loads the session, with e-mail, tokens,
//                      codes, password and key that contain the marker, then prints what
//                      reached JUCE's logger and the error-report sink
//   write-private <file> <megabytes>
//                      prints "writing", then writes that many bytes to the file the way the
//                      repo cache is written (a test kills it meanwhile)

#include "core/LoginTrace.h"
#include "web/AccountRequests.h"
#include "web/WebManager.h"
#include "web/LocalErrorReportSink.h"
#include "web/RepoCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>

namespace
{
class PrintingLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override { text << message << "\n"; }
    juce::String text;
};

void printCaptured (const PrintingLogger& logger, const LocalErrorReportSink& sink)
{
    std::fputs (logger.text.toRawUTF8(), stdout);
    for (const auto& report : sink.getReports())
    {
        std::puts ((report.logger + ": " + report.message).toRawUTF8());
        for (const auto& [context, values] : report.contexts)
            for (const auto& [key, value] : values)
                std::puts ((context + "." + key + " = " + value).toRawUTF8());
    }
}

bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Counts the listener calls and prints their names (never their texts). */
struct CountingListener : WebManager::Listener
{
    void showMessage (const juce::String&) override { ++calls; std::puts ("message"); }
    void signInCompleted() override { ++calls; std::puts ("completed"); }
    void signInStarted() override { ++calls; }
    std::atomic<int> calls { 0 };
};

int runSignIns (const juce::String& marker)
{
    PrintingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    auto sink = std::make_shared<LocalErrorReportSink>();
    ErrorReportSink::install (sink);
    {
        juce::AudioProcessorGraph owner;
        WebManager web (owner);
        CountingListener listener;
        web.addListener (&listener);

        vardel_studio::LoginTrace::begin ("magic_link");
        web.requestMagicLink (marker + "@example.com", [] (bool sent, const juce::String&) { std::puts (sent ? "sent" : "not sent"); });
        web.completeMagicLinkSignIn ("link-" + marker);
        pumpUntil ([&] { return listener.calls >= 2; });

        vardel_studio::LoginTrace::begin ("email");
        std::atomic<bool> passwordDone { false };
        web.signInAsync ([&] { return vsweb::getToken (marker + "@example.com", "pw-" + marker).success; },
                         [&] (bool) { passwordDone = true; });
        pumpUntil ([&] { return passwordDone.load(); });

        try { std::printf ("refresh %d\n", web.refreshTokens (nullptr, true)); }
        catch (const vsweb::BadWebRequestException&) { std::puts ("refresh failed"); }

        juce::String state;
        web.openInBrowser = [&] (const juce::URL& url) { state = url.getParameterValues()[url.getParameterNames().indexOf ("state")]; return true; };
        web.startOAuthSignIn();
        vardel_studio::LoginTrace::begin ("oauth");
        web.completeOAuthSignIn ("code-" + marker, state);
        pumpUntil ([&] { return listener.calls >= 4; });

        vardel_studio::LoginTrace::finish ("ok");
        pumpUntil ([] { return vardel_studio::LoginTrace::currentGeneration() == 0; });
        web.removeListener (&listener);
        std::printf ("calls %d\n", listener.calls.load());
    }

    printCaptured (logger, *sink);
    ErrorReportSink::install (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}

int runMarkers (const juce::String& marker)
{
    PrintingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    auto sink = std::make_shared<LocalErrorReportSink>();
    ErrorReportSink::install (sink);

    vardel_studio::LoginTrace::begin ("email");
    const std::vector<std::function<vsweb::APIResponse()>> requests {
        [&] { return vsweb::getToken (marker + "@example.com", "pw&" + marker); },
        [&] { return vsweb::refreshAccessToken ("refresh-" + marker); },
        [&] { return vsweb::getUser ("access-" + marker); },
        [&] { return vsweb::getKeyDelivery ("access-" + marker); },
        [&] { return vsweb::saveMarketingPreference ("access-" + marker, "7", true); },
        [&] { return vsweb::requestMagicLink (marker + "@example.com"); },
        [&] { return vsweb::verifyMagicLink ("link-" + marker); },
        [&] { return vsweb::exchangeAuthorizationCode ("code-" + marker, "verifier-" + marker); },
    };

    int answered = 0;
    for (const auto& request : requests)
    {
        try { answered += request().statusCode != 0 ? 1 : 0; }
        catch (const vsweb::BadWebRequestException&) {}
    }

    const auto file = juce::File::createTempFile ("download");
    {
        juce::FileOutputStream output (file);
        const juce::URL address (vsweb::serviceAddresses().webServiceBaseUrl + "/file?X-Amz-Signature=" + marker);
        try { vsweb::downloadToStream (address, "authorization: Bearer access-" + marker + "\r\n", output, {}, nullptr); }
        catch (const vsweb::BadWebRequestException&) {}
    }
    file.deleteFile();

    vardel_studio::LoginTrace::finish ("ok");
    for (int i = 0; i < 200 && vardel_studio::LoginTrace::currentGeneration() != 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    std::printf ("answered %d\n", answered);
    printCaptured (logger, *sink);

    ErrorReportSink::install (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "markers")
        return runMarkers (argv[2]);

    if (argc == 3 && juce::String (argv[1]) == "sign-ins")
        return runSignIns (argv[2]);

    if (argc == 4 && juce::String (argv[1]) == "write-private")
    {
        std::vector<char> bytes ((size_t) juce::String (argv[3]).getIntValue() << 20, 'x');
        std::puts ("writing");
        std::fflush (stdout);
        return RepoCache::writePrivateFile (juce::File (juce::String::fromUTF8 (argv[2])), bytes.data(), bytes.size()) ? 0 : 1;
    }

    std::fputs ("unknown command\n", stderr);
    return 2;
}
