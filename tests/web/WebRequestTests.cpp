/*
 * Sends the real account, preview and download requests to fake local services and checks both
 * directions: the bytes that arrive at the service and what the caller gets back. Each test
 * installs service addresses for its own scope, sets a reply for a method and path, makes the call
 * and reads the recorded request. Calls share one failure rule: a complete answer with an error
 * status is returned, while a missing, cut or oversized one throws an exception whose text is the
 * status, "0" if none came. Downloads go through a helper that collects the response, the file and
 * the progress.
 */
#include "support/AllocationCounter.h"
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "web/AccountRequests.h"
#include "web/ContentRequests.h"

#include <gtest/gtest.h>

#include <functional>

using vardel::test::FakeWebService;
using vardel::test::ScopedFakeServiceAddresses;

namespace
{
    using Reply = FakeWebService::Reply;

    /** The plug-ins leave JUCE's application factory empty. */
    class ScopedPluginClient
    {
    public:
        // The factory pointer is a static shared by the whole process. Clearing it makes requests
        // name the plug-in as their client, so it has to be put back or later tests would see the
        // wrong client line.
        ScopedPluginClient() : previous (juce::JUCEApplicationBase::createInstance) { juce::JUCEApplicationBase::createInstance = nullptr; }
        ~ScopedPluginClient() { juce::JUCEApplicationBase::createInstance = previous; }

    private:
        juce::JUCEApplicationBase::CreateInstanceFunction previous;
    };

    // JSON::parse takes a juce::String, and a plain conversion from char* is not meant for UTF-8
    // bytes, hence fromUTF8.
    juce::var parseJson (const std::string& text) { return juce::JSON::parse (juce::String::fromUTF8 (text.c_str())); }

    // One row of the request table. build makes the request without sending it, call sends it, and
    // the remaining fields say what both must show.
    struct Exchange
    {
        const char* name;
        std::function<vsweb::Request()> build;
        std::function<vsweb::APIResponse()> call;
        std::string method;
        std::string path;
        // The decoded value of the "token" query parameter, empty for requests that have none.
        std::string query;
        /** Form bodies byte for byte; JSON bodies compared as JSON. */
        std::string body;
        // Chooses how body is compared: parsed and laid out again for JSON, as it stands for
        // forms.
        bool jsonBody;
        // The exact header text, order included: getUser has the version before the multipart
        // line, getKeyDelivery after it.
        juce::String headerBlock;
    };

    // Each piece ends in its own line break, so the rows can join them in any order into a valid
    // block.
    const juce::String standalone = "VARDEL-CLIENT: vs-standalone\r\n";
    const juce::String version = "VS-VERSION: 3.2.1\r\n";
    const juce::String multipart = "Content-Type: multipart/form-data\r\n";

    // The client id comes from the active addresses, so the expected form body follows the
    // configuration. In the form rows "@" becomes %40, a space %20 and "+" %2B.
    std::vector<Exchange> exchanges (const juce::String& clientId)
    {
        return {
            { "getToken", [] { return vsweb::requests::getToken ("me@example.com", "p&=+ss word"); },
              [] { return vsweb::getToken ("me@example.com", "p&=+ss word"); },
              "POST", "/api/v1/token/", "", "username=me%40example.com&password=p%26%3D%2Bss%20word", false, standalone + version },
            { "refreshAccessToken", [] { return vsweb::requests::refreshAccessToken ("ref-1"); },
              [] { return vsweb::refreshAccessToken ("ref-1"); },
              "POST", "/api/v1/token/refresh/", "", "refresh=ref-1", false, standalone + version },
            { "getUser", [] { return vsweb::requests::getUser ("acc-1"); }, [] { return vsweb::getUser ("acc-1"); },
              "GET", "/api/v1/user/", "", "", false, standalone + version + multipart + "authorization: Bearer acc-1\r\n" },
            { "getKeyDelivery", [] { return vsweb::requests::getKeyDelivery (""); }, [] { return vsweb::getKeyDelivery (""); },
              "GET", "/api/v1/key-delivery/", "", "", false, standalone + multipart + version + "authorization: Bearer \r\n" },
            { "saveMarketingPreference", [] { return vsweb::requests::saveMarketingPreference ("acc-2", "42", true); },
              [] { return vsweb::saveMarketingPreference ("acc-2", "42", true); },
              "POST", "/api/v1/user/42/userprofile/", "", R"({"accept_marketing": true})", true,
              standalone + version + "Content-Type: application/json\r\nAuthorization: Bearer acc-2\r\n" },
            { "requestMagicLink", [] { return vsweb::requests::requestMagicLink ("me@example.com"); },
              [] { return vsweb::requestMagicLink ("me@example.com"); },
              "POST", "/api/v2/magic-link/request/", "", R"({"email": "me@example.com"})", true,
              "Content-Type: application/json\r\n" + version },
            { "verifyMagicLink", [] { return vsweb::requests::verifyMagicLink ("link tok+1"); },
              [] { return vsweb::verifyMagicLink ("link tok+1"); },
              "GET", "/api/v2/magic-link/verify/", "link tok+1", "", false, version },
            { "exchangeAuthorizationCode", [] { return vsweb::requests::exchangeAuthorizationCode ("code-1", "verifier~1"); },
              [] { return vsweb::exchangeAuthorizationCode ("code-1", "verifier~1"); },
              "POST", "/o/token/", "",
              ("grant_type=authorization_code&code=code-1&code_verifier=verifier%7E1&redirect_uri=vardel-studio%3A%2F%2Fauth&client_id="
               + clientId).toStdString(),
              false, "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n" },
        };
    }

    // Checks that each line is present, not where it stands; the order is checked on the built
    // request.
    void expectEveryLineArrived (const juce::String& block, const FakeWebService::Received& received, const char* name)
    {
        for (const auto& line : juce::StringArray::fromLines (block))
        {
            // The fake's parser trims the blank that an empty bearer token leaves.
            if (line.isNotEmpty())
            {
                EXPECT_TRUE (received.hasLine (line.trimEnd().toStdString())) << name << " lost " << line;
            }
        }
    }
}

TEST (WebRequest, EveryAccountRequestSendsItsMethodPathBodyAndHeaderBlock)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    // Read after the addresses are installed, so that it is the id the code exchange will send.
    const auto clientId = vsweb::serviceAddresses().oauthClientId;

    for (const auto& exchange : exchanges (clientId))
    {
        service.route (exchange.method, exchange.path, Reply::json (200, R"({"ok":true})"));
        // Forgets the previous row's request, so that exactly one request can be expected below.
        service.clearReceived();

        const auto request = exchange.build();
        // The whole block is compared before sending, because the transport adds headers of its
        // own and the received set is larger.
        EXPECT_EQ (request.headers, exchange.headerBlock) << exchange.name;
        EXPECT_EQ (request.method, juce::String (exchange.method)) << exchange.name;

        const auto response = exchange.call();
        EXPECT_TRUE (response.success) << exchange.name;
        EXPECT_EQ (response.statusCode, 200) << exchange.name;
        EXPECT_EQ (response.body, R"({"ok":true})") << exchange.name;

        const auto received = service.received();
        // Stops the test if nothing arrived, since front() on an empty vector is undefined.
        ASSERT_EQ (received.size(), 1u) << exchange.name;
        const auto& r = received.front();
        EXPECT_EQ (r.method, exchange.method) << exchange.name;
        EXPECT_EQ (r.path, exchange.path) << exchange.name;
        // For the magic link this shows that the space and the plus in "link tok+1" survive
        // escaping and decoding.
        EXPECT_EQ (r.queryParameter ("token"), exchange.query) << exchange.name;

        if (exchange.jsonBody)
        {
            // juce::JSON's default multi-line layout.
            EXPECT_EQ (r.body, juce::JSON::toString (parseJson (exchange.body)).toStdString()) << exchange.name;
        }
        else
        {
            // Field order counts here as well as the escapes.
            EXPECT_EQ (r.body, exchange.body) << exchange.name;
        }

        expectEveryLineArrived (exchange.headerBlock, r, exchange.name);

        // Our lines only: no client line where the row has none.
        EXPECT_EQ (r.header ("VARDEL-CLIENT").has_value(), exchange.headerBlock.contains ("VARDEL-CLIENT")) << exchange.name;
        // Together with the check above this catches a client or version line sent by a request
        // that should not carry it.
        EXPECT_EQ (r.header ("VS-VERSION").has_value(), exchange.headerBlock.contains ("VS-VERSION")) << exchange.name;
    }
}

TEST (WebRequest, APasswordWithFormCharactersArrivesIntact)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    service.route ("POST", "/api/v1/token/", Reply::json (200, "{}"));

    // Sent raw, "&" would end the field early, "+" would be read as a space and "%" would start an
    // escape; the last letter is two bytes in UTF-8.
    const juce::String password = juce::String::fromUTF8 ("a&b=c+d %e\xc3\xa9");
    vsweb::getToken ("me+tag@example.com", password);
    const auto r = service.received().at (0);
    EXPECT_EQ (juce::String::fromUTF8 (r.formField ("password").c_str()), password);
    EXPECT_EQ (r.formField ("username"), "me+tag@example.com");
    // The request's own header block names no content type, so this one is added on the way out.
    EXPECT_EQ (r.header ("Content-Type"), "application/x-www-form-urlencoded");
}

TEST (WebRequest, ResponseHeadersAreKeptOnlyWhereTheRequestSaysSo)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    auto reply = Reply::json (200, "{}");
    // Both routes send the same header, so any difference between the results comes from the
    // requests.
    reply.headers = { { "X-Request-Id", "r-7" } };
    service.route ("GET", "/api/v1/user/", reply);
    service.route ("GET", "/api/v1/key-delivery/", reply);

    EXPECT_EQ (vsweb::getUser ("a").headers.size(), 0);
    const auto kept = vsweb::getKeyDelivery ("a");
    // Sent as X-Request-Id and found in lower case: the lookup does not depend on case.
    EXPECT_EQ (kept.headers["x-request-id"], "r-7");
}

TEST (WebRequest, APluginSendsThePluginClientLine)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    service.route ("GET", "/api/v1/user/", Reply::json (200, "{}"));

    // Has to exist before a request is built, as the client line is part of the built header
    // block.
    const ScopedPluginClient plugin;
    EXPECT_TRUE (vsweb::requests::getUser ("a").headers.startsWith ("VARDEL-CLIENT: vs-plugin\r\n"));
    vsweb::getUser ("a");
    EXPECT_TRUE (service.received().at (0).hasLine ("VARDEL-CLIENT: vs-plugin"));
}

TEST (WebRequest, AConfiguredClientSecretIsSentByTheCodeExchangeOnly)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service, { { "VARDEL_OAUTH_CLIENT_SECRET", "s3cretValue" } });

    // The secret is the last form field, after client_id, and appears because the deployment
    // variable is set; the table of requests above expects a body without it.
    EXPECT_TRUE (vsweb::requests::exchangeAuthorizationCode ("c", "v").body.endsWith ("&client_secret=s3cretValue"));
    EXPECT_FALSE (vsweb::requests::getToken ("u", "p").body.contains ("s3cret"));
}

TEST (WebRequest, FormEncodingEscapesEveryByteButTheUnreservedOnes)
{
    struct Case { const char* key; const char* value; const char* expected; };
    // A space becomes %20 and not "+", "~" is escaped while ,$_-.*!'() pass unchanged, and a
    // letter of two UTF-8 bytes gives two escapes. Keys are escaped like values, so "a=b&c" cannot
    // split into two fields, and an empty value keeps its "=".
    for (const auto& c : { Case { "v", "a b+c", "v=a%20b%2Bc" },
                           Case { "redirect_uri", "vardel-studio://auth", "redirect_uri=vardel-studio%3A%2F%2Fauth" },
                           Case { "t", "~", "t=%7E" },
                           Case { "name", "\xc3\xa9", "name=%C3%A9" },
                           Case { "empty", "", "empty=" },
                           Case { "keep", ",$_-.*!'()", "keep=,$_-.*!'()" },
                           Case { "a=b&c", "x=y&z", "a%3Db%26c=x%3Dy%26z" } })
    {
        juce::StringPairArray fields;
        fields.set (juce::String::fromUTF8 (c.key), juce::String::fromUTF8 (c.value));
        EXPECT_EQ (vsweb::encodeFormData (fields), c.expected) << c.value;
    }

    juce::StringPairArray pairs;
    pairs.set ("one", "1");
    pairs.set ("two", "2");
    // StringPairArray ignores case in keys by default, so this replaces the value of "one" and
    // keeps the first spelling and position.
    pairs.set ("ONE", "3");
    EXPECT_EQ (vsweb::encodeFormData (pairs), "one=3&two=2");
}

TEST (WebRequest, ErrorStatusesReturnTheBodyAndMissingAnswersThrowTheStatus)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);

    for (int status : { 401, 404, 500 })
    {
        // Setting the route again replaces the reply of the previous round.
        service.route ("POST", "/api/v1/token/refresh/", Reply::json (status, R"({"detail":"refused"})"));
        const auto response = vsweb::refreshAccessToken ("r");
        // A refusal is an answer: the caller gets the status and the body to read the reason from,
        // with no exception.
        EXPECT_FALSE (response.success) << status;
        EXPECT_EQ (response.statusCode, status);
        EXPECT_EQ (response.body, R"({"detail":"refused"})");
    }

    // Malformed JSON is the caller's business: it comes back as sent.
    service.route ("GET", "/api/v1/user/", Reply::json (200, "{\"id\": 4,"));
    EXPECT_EQ (vsweb::getUser ("a").body, "{\"id\": 4,");

    // The announced body has 5000 bytes, of which 0 or 10 arrive.
    struct Cut { const char* name; int cutAfter; };
    for (const auto& cut : { Cut { "before the body", 0 }, Cut { "inside the body", 10 } })
    {
        auto reply = Reply::json (200, std::string (5000, 'x'));
        reply.cutAfterBytes = cut.cutAfter;
        service.route ("GET", "/api/v1/user/", reply);

        try
        {
            vsweb::getUser ("a");
            // Records the failure without leaving the loop, so the other cut is still tried.
            ADD_FAILURE() << "a body cut " << cut.name << " counted as an answer";
        }
        catch (const vsweb::BadWebRequestException& e)
        {
            // The status line had arrived before the cut, so the exception carries 200 although
            // the request failed.
            EXPECT_STREQ (e.what(), "200") << cut.name;
        }
    }

    // Marketing preference: 201 is success, 204 is not.
    for (auto [status, expected] : { std::pair { 200, true }, std::pair { 201, true }, std::pair { 204, false } })
    {
        service.route ("POST", "/api/v1/user/7/userprofile/", Reply::json (status, ""));
        EXPECT_EQ (vsweb::saveMarketingPreference ("a", "7", false).success, expected) << status;
    }
}

TEST (WebRequest, BodiesOverTheirCapAreAFailedRequestAndMemoryStaysWithinTheCap)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    // Typed as size_t because 2 GiB is 2147483648, one more than a signed 32-bit integer holds.
    constexpr size_t mib = (size_t) 1 << 20, gib = (size_t) 1 << 30;
    // The caps expected of previews and of JSON answers. The limit itself is allowed: 8388608
    // bytes pass, 8388609 are refused.
    constexpr size_t previewCap = 64 * mib, answerCap = 8 * mib;

    // Describes a body by its size alone, so the table holds no huge strings that would disturb
    // the memory figures. A chunked body announces no length, which means its size shows only
    // while it is read.
    const auto generated = [] (size_t bytes, bool chunked)
    {
        Reply reply;
        reply.contentType = "application/octet-stream";
        reply.generatedBytes = bytes;
        reply.withoutLength = chunked;
        return reply;
    };
    // Announces a large length but has a two-byte body, so the refusal must come from the
    // announcement and not from counting bytes.
    const auto lying = [] (long long announced)
    {
        auto reply = Reply::json (200, "{}");
        reply.declaredLength = announced;
        return reply;
    };

    // The path is taken from the request itself, so the route matches whatever address it builds.
    // getSubPath leaves out the leading slash, hence the one added here.
    const auto previewPath = "/" + vsweb::requests::getSFXPreview ("a", 7, "/sfx/preview/").url.getSubPath().toStdString();
    const auto bodyUrl = juce::URL (service.getOrigin() + "/body");

    // Each call gives the size of the body it took.
    const std::function<size_t()> raw = [&]
    {
        vsweb::Request request { bodyUrl, "GET" };
        // Sets a limit for this request alone, which lets the chunked rows use 1 MiB.
        request.maxBodyBytes = mib;
        return vsweb::sendForBytes (request).bytes.getSize();
    };
    // The preview call fills the block it is given, so the size is read from there.
    const std::function<size_t()> preview = [&]
    {
        juce::MemoryBlock audio;
        vsweb::getSFXPreview ("a", 7, audio, "/sfx/preview/");
        return audio.getSize();
    };
    // getNumBytesAsUTF8 leaves out the terminator, so the count can equal the length of the sent
    // body.
    const std::function<size_t()> answer = [] { return (size_t) vsweb::getUser ("a").body.getNumBytesAsUTF8(); };

    // cap is the limit that applies to the call and also sets the memory bound; refused says
    // whether the call must throw.
    struct Case
    {
        const char* name;
        Reply reply;
        std::string path;
        std::function<size_t()> call;
        size_t cap;
        bool refused;
    };

    // Chunked bodies are read against a small cap of the request: JUCE's curl stream takes seconds
    // for 64 MiB under the sanitizers. The services' own caps meet announced lengths.
    const Case cases[] = {
        { "announced over the request's cap",     generated (64 * mib, false),       "/body",          raw,     mib,        true },
        { "2 GiB chunked, the request's cap",     generated (2 * gib, true),         "/body",          raw,     mib,        true },
        { "the request's cap, chunked",           generated (mib, true),             "/body",          raw,     mib,        false },
        { "the request's cap, announced",         generated (mib, false),            "/body",          raw,     mib,        false },
        { "a preview announcing 2 GiB",           lying (2ll << 30),                 previewPath,      preview, previewCap, true },
        { "a 9 MiB preview",                      generated (9 * mib, false),        previewPath,      preview, previewCap, false },
        { "an answer announcing 2 GiB",           lying (2ll << 30),                 "/api/v1/user/",  answer,  answerCap,  true },
        { "an answer one byte over 8 MiB",        generated (answerCap + 1, false),  "/api/v1/user/",  answer,  answerCap,  true },
        { "an answer of 8 MiB",                   generated (answerCap, false),      "/api/v1/user/",  answer,  answerCap,  false },
    };

    for (const auto& c : cases)
    {
        service.route ("GET", c.path, c.reply);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        size_t largest = 0, taken = 0;
        bool refused = false;
        {
            // Lives in a block of its own, so that it measures little besides the call; the result
            // is copied out before the block ends.
            const vardel::test::AllocationCounter counter;
            try
            {
                taken = c.call();
            }
            catch (const vsweb::BadWebRequestException& e)
            {
                refused = true;
                // The size is judged after the headers arrived, so the text is the good status 200
                // and not "0".
                EXPECT_STREQ (e.what(), "200") << c.name;
            }
            largest = counter.getLargestBytes();
        }

        EXPECT_EQ (refused, c.refused) << c.name;
        // A refusal comes at once; a body within its cap is read whole, which takes longer on a
        // loaded machine.
        if (c.refused)
        {
            // Reading 64 MiB or 2 GiB to the end before refusing would miss this bound.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.name;
        }
        // Besides the body's own block, JUCE's stream holds what curl took in one poll (at most
        // about 1.6 MiB, whatever the body's length).
        EXPECT_LE (largest, c.cap + 2 * mib) << c.name << ": memory grew past the cap";

        if (! c.refused)
        {
            // A body within its cap must arrive whole and not be cut down to fit.
            EXPECT_EQ (taken, c.reply.generatedBytes) << c.name;
        }
    }
}

TEST (WebRequest, AClosedPortThrowsZeroAndTheMarketingPreferenceSaysSo)
{
    // One variable sends all origins to a port where nobody listens; every other variable reads as
    // empty.
    const vsweb::ScopedServiceAddresses addresses (vardel::constants::DeploymentConfiguration ([] (const juce::String& name)
    {
        return name == vardel::constants::DeploymentConfiguration::allOriginsVariable ? vardel::test::closedLoopbackOrigin() : juce::String();
    }));

    try
    {
        vsweb::getToken ("u", "p");
        ADD_FAILURE() << "no exception";
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        // No status line ever came, so the text is "0".
        EXPECT_STREQ (e.what(), "0");
    }

    // Unlike getToken, this call turns the exception into a failed response with status 0 and a
    // fixed message, so its callers need no catch.
    const auto marketing = vsweb::saveMarketingPreference ("a", "1", true);
    EXPECT_FALSE (marketing.success);
    EXPECT_EQ (marketing.statusCode, 0);
    EXPECT_EQ (marketing.body, "Failed to connect to server");
}

TEST (WebRequest, ASilentServerThrowsZeroAfterTheTimeOut)
{
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses (service);
    // Shortens the wait to one second for this scope, so the test does not sit through the normal
    // time-out.
    const vsweb::ScopedConnectionTimeout timeout (1000);
    auto silent = Reply::json (200, "{}");
    silent.silent = true;
    service.route ("GET", "/api/v1/user/", silent);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The inner catch checks the text and throws the same exception on, so EXPECT_THROW can still
    // check its type.
    EXPECT_THROW ({
        try { vsweb::getUser ("a"); }
        catch (const vsweb::BadWebRequestException& e) { EXPECT_STREQ (e.what(), "0"); throw; }
    }, vsweb::BadWebRequestException);
    // Shows that the call really waited and did not fail at once; 100 ms are left for differences
    // between the clocks.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 900.0);
}

TEST (WebRequest, ARedirectToAnotherPortCarriesNoAuthorization)
{
    // Two services have two ports, so going from one to the other changes the origin while the
    // host stays local.
    FakeWebService first, second;
    const ScopedFakeServiceAddresses addresses (first);
    second.route ("GET", "/landing/", Reply::json (200, R"({"moved":true})"));
    auto redirect = Reply::json (302, "");
    redirect.redirectTo = second.getOrigin().toStdString() + "/landing/";

    for (const char* path : { "/api/v1/user/", "/api/v1/user/9/userprofile/" })
    {
        first.route ("GET", "/api/v1/user/", redirect);
        first.route ("POST", path, redirect);
    }

    // The landing page's body proves that the redirect was followed, without which the header
    // check would show nothing.
    EXPECT_EQ (vsweb::getUser ("secret-access").body, R"({"moved":true})");
    // The response does not matter here; the call is made so that a POST with a bearer token meets
    // a redirect too.
    vsweb::saveMarketingPreference ("secret-access", "9", true);

    const auto landed = second.receivedAt ("/landing/");
    // An empty list would let the loop below pass without checking a single request.
    ASSERT_FALSE (landed.empty());
    for (const auto& r : landed)
        EXPECT_FALSE (r.header ("Authorization").has_value()) << r.method;
}

namespace
{
    // What one copy leaves behind: the response, the bytes found in the file, the text given to
    // the JSON target, and the progress calls as pairs of written and total.
    struct Download
    {
        vsweb::DownloadResponse response;
        juce::MemoryBlock written;
        juce::String json;
        std::vector<std::pair<juce::int64, juce::int64>> progress;
    };

    // Runs one download into a file below a temporary root and returns everything by value, so
    // nothing in the result depends on that root. An empty keepGoing lets the copy run to its end;
    // without a JSON target a null pointer is passed.
    Download download (const FakeWebService& service, const std::string& path, bool withJsonTarget,
                       std::function<bool (juce::int64)> keepGoing = {})
    {
        const vardel::test::ScopedStudioRoot root;
        const auto file = root.getRoot().getChildFile ("download.bin");
        Download result;
        {
            // The stream buffers its writes, so it must be closed by the end of this block before
            // the file is read back.
            juce::FileOutputStream output (file);
            result.response = vsweb::downloadToStream (juce::URL (service.getOrigin() + juce::String (path)), "VS-VERSION: 3.2.1\r\n", output,
                [&] (juce::int64 written, juce::int64 total)
                {
                    result.progress.emplace_back (written, total);
                    // Returning false asks the copy to stop; the call is recorded first, so a
                    // stopped copy shows its last progress too.
                    return ! keepGoing || keepGoing (written);
                },
                withJsonTarget ? &result.json : nullptr);
        }
        file.loadFileAsData (result.written);
        return result;
    }

    // The pattern repeats every 23 letters, which does not line up with usual block sizes: losing
    // 8192 bytes shifts the letters by 4, as 8192 % 23 is 4, so lost or swapped blocks show up in
    // a comparison.
    std::string bytes (size_t count)
    {
        std::string text (count, '\0');
        for (size_t i = 0; i < count; ++i)
            text[i] = (char) ('a' + i % 23);
        return text;
    }
}

TEST (WebDownload, WithoutALengthEveryByteArrivesButTheCopyIsNotComplete)
{
    FakeWebService service;
    const auto content = bytes (200000);
    auto chunked = Reply::json (200, content);
    chunked.contentType = "application/octet-stream";
    chunked.withoutLength = true;
    service.route ("GET", "/chunked", chunked);
    // The second route differs in the length header alone, so a different outcome can have no
    // other cause.
    auto sized = chunked;
    sized.withoutLength = false;
    service.route ("GET", "/sized", sized);

    const auto unsized = download (service, "/chunked", true);
    EXPECT_TRUE (unsized.response.success);
    // With no announced length there is nothing to compare the count with, so the copy succeeds
    // but is not called complete, even with all 200000 bytes written.
    EXPECT_FALSE (unsized.response.complete);
    EXPECT_EQ (unsized.response.bytesWritten, (juce::int64) content.size());
    EXPECT_EQ (unsized.written.toString().toStdString(), content);

    const auto whole = download (service, "/sized", true);
    EXPECT_TRUE (whole.response.complete);
    EXPECT_EQ (whole.written.getSize(), content.size());
    EXPECT_FALSE (whole.response.viaSignedLink);

    // Progress before every read, then once with the final count.
    ASSERT_GE (whole.progress.size(), 3u);
    EXPECT_EQ (whole.progress.front(), (std::pair<juce::int64, juce::int64> { 0, (juce::int64) content.size() }));
    EXPECT_EQ (whole.progress.back().first, (juce::int64) content.size());
    for (size_t i = 1; i < whole.progress.size(); ++i)
        EXPECT_GE (whole.progress[i].first, whole.progress[i - 1].first);
    // An unknown total is reported as -1.
    EXPECT_EQ (unsized.progress.back(), (std::pair<juce::int64, juce::int64> { (juce::int64) content.size(), -1 }));
}

TEST (WebDownload, JsonAnswersFillTheTargetAndErrorsWriteNothing)
{
    FakeWebService service;
    auto json = Reply::json (200, R"({"detail":"expired"})");
    // The odd case and the charset suffix check that the media type is recognised without an exact
    // text match.
    json.contentType = "Application/JSON; charset=utf-8";
    service.route ("GET", "/file", json);
    service.route ("GET", "/missing", Reply::json (404, R"({"detail":"Not found."})"));

    const auto targeted = download (service, "/file", true);
    EXPECT_EQ (targeted.json, R"({"detail":"expired"})");
    // The JSON goes to the target alone: the file stays empty, and so does the response body, so
    // callers must look in the target.
    EXPECT_EQ (targeted.written.getSize(), 0u);
    EXPECT_TRUE (targeted.response.body.isEmpty());
    EXPECT_EQ (targeted.response.headers["content-type"], "Application/JSON; charset=utf-8");

    const auto untargeted = download (service, "/file", false);
    // With no target the same answer is ordinary content and is written to the file like any
    // other.
    EXPECT_EQ (untargeted.written.toString(), R"({"detail":"expired"})");
    EXPECT_TRUE (untargeted.response.complete);

    const auto missing = download (service, "/missing", true);
    EXPECT_FALSE (missing.response.success);
    EXPECT_EQ (missing.response.statusCode, 404);
    EXPECT_EQ (missing.response.bytesWritten, 0);
    // The text of an error answer goes to the response body, not to the JSON target or the file,
    // and the copy never starts, so there is no progress call.
    EXPECT_EQ (missing.response.body, R"({"detail":"Not found."})");
    EXPECT_EQ (missing.written.getSize(), 0u);
    EXPECT_TRUE (missing.progress.empty());
}

TEST (WebDownload, AStoppedOrCutCopyIsNotComplete)
{
    FakeWebService service;
    auto big = Reply::json (200, bytes (300000));
    big.contentType = "application/octet-stream";
    service.route ("GET", "/big", big);
    auto cut = big;
    // Of 300000 bytes at most 100000 are sent before the connection breaks.
    cut.cutAfterBytes = 100000;
    service.route ("GET", "/cut", cut);

    // The callback agrees at 0 and refuses from then on, so the copy ends after its first data.
    // The count must match the file, so that callers can tell how much is really there.
    const auto stopped = download (service, "/big", false, [] (juce::int64 written) { return written == 0; });
    EXPECT_FALSE (stopped.response.complete);
    EXPECT_EQ (stopped.response.bytesWritten, (juce::int64) stopped.written.getSize());
    EXPECT_LT (stopped.response.bytesWritten, 300000);

    // A cut that curl sees while connecting leaves no stream at all.
    try
    {
        // Both outcomes are accepted because the moment of the cut depends on timing; neither may
        // report a complete copy.
        const auto broken = download (service, "/cut", false);
        EXPECT_FALSE (broken.response.complete);
        EXPECT_LE (broken.response.bytesWritten, 100000);
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        EXPECT_STREQ (e.what(), "200");
    }

    const auto file = juce::File::createTempFile ("vs-download");
    juce::FileOutputStream output (file);
    // With nobody listening there is no status to return, so the call throws, whereas the 404
    // above came back as a response.
    EXPECT_THROW (vsweb::downloadToStream (juce::URL (vardel::test::closedLoopbackOrigin() + "/x"), {}, output, {}, nullptr),
                  vsweb::BadWebRequestException);
    file.deleteFile();
}
