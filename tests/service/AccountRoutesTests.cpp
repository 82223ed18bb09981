/*
 * Checks the account routes of the service over HTTP: password sign-in, token refresh, the
 * marketing preference and sign-in by magic link. The suite names are aliases of one fixture,
 * ServiceTest, so they group the tests without adding state. A test usually gets tokens from
 * signIn(), sends them back as bearer headers or form fields, and may then look past the reply
 * into the database, the log or the data folder. Lifetimes are tested by moving the fixture's
 * clock, so the order of requests around clock.advance() matters.
 */
#include "ServiceTestSupport.h"

#include "service/Service.h"

namespace vardel::service::test
{
namespace
{
    // Takes everything after "token=" to the end of the link, so the token has to be the last
    // parameter: a link ending in "?token=abc" gives "abc". Without the parameter the result is an
    // empty string.
    std::string linkToken (const std::string& link)
    {
        const auto at = link.find ("token=");
        return at == std::string::npos ? std::string() : link.substr (at + 6);
    }
}

using PasswordSignIn = ServiceTest;

TEST_F (PasswordSignIn, FirstSignInMakesTheAccountAndLaterOnesMustMatchIt)
{
    const auto first = signIn();
    ASSERT_TRUE (first.contains ("access") && first.contains ("refresh"));
    const auto userId = first["user"]["id"];

    struct Attempt
    {
        const char* email;
        const char* password;
        int status;
    };
    // The refused attempts come before the accepted ones on purpose: the last two rows then also
    // show that a wrong password neither replaced the stored one nor blocked the account. The
    // upper-case address has to reach the same account, so addresses are matched without regard to
    // case.
    const Attempt attempts[] = {
        { "ann@example.com", "wrong horse", 401 },
        { "bob@example.com", "correct horse", 401 },   // a second address makes no second account
        { "ann@example.com", "", 401 },
        { "ANN@example.com", "correct horse", 200 },
        { "ann@example.com", "correct horse", 200 },
    };

    for (const auto& attempt : attempts)
    {
        const auto reply = client().Post ("/api/v1/token/", httplib::Params { { "username", attempt.email }, { "password", attempt.password } });
        // A request that got no answer gives an empty result, and reading the status through it
        // would be undefined, so the test stops here.
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, attempt.status) << attempt.email << " / " << attempt.password;
        const auto body = parseJson (reply->body);
        // A wrong password and an unknown address get the same text, so the reply doesn't tell
        // which of the two was at fault.
        if (attempt.status == 401)
            EXPECT_EQ (body["detail"], "No active account found with the given credentials");
        else
            EXPECT_EQ (body["user"]["id"], userId);
    }

    EXPECT_EQ (queryText ("SELECT count (*) FROM accounts"), "1");
}

TEST_F (PasswordSignIn, StoresOnlyAHashOfThePassword)
{
    signIn();
    const auto stored = queryText ("SELECT password_hash FROM accounts");
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test. The prefix is how an encoded Argon2id hash names its algorithm.
    EXPECT_EQ (stored.rfind ("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ (stored.find ("correct horse"), std::string::npos);
}

TEST_F (PasswordSignIn, UserRouteAnswersTheAccountOfTheToken)
{
    const auto tokens = signIn();
    const auto reply = client().Get ("/api/v1/user/", bearer (tokens["access"]));
    ASSERT_TRUE (reply);
    ASSERT_EQ (reply->status, 200);
    const auto user = parseJson (reply->body);
    EXPECT_EQ (user["email"], "ann@example.com");
    EXPECT_EQ (user["name"], "ann");
    EXPECT_EQ (user["id"], tokens["user"]["id"]);
    EXPECT_FALSE (user["date_joined"].get<std::string>().empty());
    EXPECT_FALSE (user["external_id"].get<std::string>().empty());
}

TEST_F (PasswordSignIn, RefusesAccessTokensThatAreMissingForgedOrExpired)
{
    const auto access = accessToken();
    auto forged = access;
    // The replacement differs whatever the first character was: '1' becomes '2' and anything else
    // becomes '1'. The rest of the token stays as issued, so a service that read the id without
    // checking the signature would accept it.
    forged[0] = forged[0] == '1' ? '2' : '1';   // another user id under the same signature

    struct Case
    {
        const char* what;
        httplib::Headers headers;
    };
    const Case cases[] = {
        { "no header", {} },
        { "not bearer", { { "Authorization", "Basic " + access } } },
        { "garbage", bearer ("not-a-token") },
        { "other user", bearer (forged) },
        { "truncated signature", bearer (access.substr (0, access.size() - 2)) },
    };

    for (const auto& c : cases)
    {
        const auto reply = client().Get ("/api/v1/user/", c.headers);
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, 401) << c.what;
    }

    // The untouched token still works just before the clock moves, so the 401 after 3600 seconds
    // can come from its age alone.
    ASSERT_EQ (client().Get ("/api/v1/user/", bearer (access))->status, 200);
    clock.advance (60 * 60);
    EXPECT_EQ (client().Get ("/api/v1/user/", bearer (access))->status, 401) << "expired";
}

TEST_F (PasswordSignIn, TokensOfAnotherInstallationAreRefused)
{
    // Declared before the service that uses it, so the folder is removed after that service has
    // been destroyed.
    TemporaryFolder otherData;
    ServiceOptions options;
    options.contentFolder = content;
    options.dataFolder = otherData.path;
    // Both services share one clock and one content folder and differ in their data folder, where
    // secret.key is kept. Expiry therefore can't be the reason for the refusal below.
    options.clock = clock.clock();
    RunningService other (options);

    const auto reply = other.client().Post ("/api/v1/token/", httplib::Params { { "username", "ann@example.com" }, { "password", "correct horse" } });
    ASSERT_TRUE (reply && reply->status == 200);
    signIn();   // the same account id here

    const auto foreign = parseJson (reply->body)["access"].get<std::string>();
    EXPECT_EQ (client().Get ("/api/v1/user/", bearer (foreign))->status, 401);
}

//==============================================================================
using TokenRefresh = ServiceTest;

TEST_F (TokenRefresh, EachRefreshTokenIsGoodForOneRefresh)
{
    const auto first = signIn()["refresh"].get<std::string>();
    // Posts one refresh token and hands back the raw result, so that the same call serves the
    // accepted and the refused cases.
    const auto refresh = [this] (const std::string& token) { return client().Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", token } }); };

    const auto rotated = refresh (first);
    ASSERT_TRUE (rotated);
    ASSERT_EQ (rotated->status, 200);
    const auto next = parseJson (rotated->body);
    EXPECT_NE (next["refresh"], first);
    EXPECT_EQ (client().Get ("/api/v1/user/", bearer (next["access"]))->status, 200);

    // Presenting a spent token is refused but doesn't cancel its successor: the token from the
    // rotation is still accepted a few lines further down.
    const auto reused = refresh (first);
    EXPECT_EQ (reused->status, 401);
    EXPECT_EQ (parseJson (reused->body)["code"], "token_not_valid");

    EXPECT_EQ (refresh (next["refresh"])->status, 200);
    EXPECT_EQ (refresh ("")->status, 401);
    EXPECT_EQ (refresh ("never-issued")->status, 401);
}

TEST_F (TokenRefresh, AnExpiredRefreshTokenIsRefused)
{
    const auto tokens = signIn();
    // Two sign-ins are needed because a refresh spends its token: one is used just inside the
    // limit and the other exactly on it.
    const auto fresh = signIn()["refresh"].get<std::string>();
    // Thirty days are 2,592,000 seconds. At an age of 2,591,999 the token is accepted, and one
    // second later it is refused, so the limit itself already counts as expired.
    clock.advance (30 * 24 * 60 * 60 - 1);
    EXPECT_EQ (client().Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", fresh } })->status, 200);
    clock.advance (1);
    EXPECT_EQ (client().Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", tokens["refresh"].get<std::string>() } })->status, 401);
}

TEST_F (TokenRefresh, TheLogHoldsNoPasswordOrToken)
{
    const auto tokens = signIn();
    const auto rotated = parseJson (client().Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", tokens["refresh"].get<std::string>() } })->body);
    client().Get ("/api/v1/user/", bearer (rotated["access"]));

    const auto log = logText();
    // Proves first that the request was logged at all; with an empty log, the searches for secrets
    // below would pass without testing anything.
    EXPECT_NE (log.find ("POST /api/v1/token/refresh/ 200"), std::string::npos) << log;
    // The password is looked for in two spellings because a form body writes a space as "+". The
    // signing key is read from its file, and an empty reading would be found at position 0 and
    // fail the test instead of slipping through.
    for (const auto& secret : { std::string ("correct horse"), std::string ("correct+horse"), tokens["access"].get<std::string>(),
                                tokens["refresh"].get<std::string>(), rotated["access"].get<std::string>(), rotated["refresh"].get<std::string>(),
                                readFile (data / "secret.key") })
        EXPECT_EQ (log.find (secret), std::string::npos) << secret;

    // 0600 lets the owner alone read and write a file; the folder needs 0700 because entering a
    // directory takes the execute bit.
    EXPECT_EQ (modeOf (data / "service.log"), 0600u);
    EXPECT_EQ (modeOf (data / "secret.key"), 0600u);
    EXPECT_EQ (modeOf (data / "service.sqlite3"), 0600u);
    EXPECT_EQ (modeOf (data), 0700u);
}

//==============================================================================
using MarketingPreference = ServiceTest;

TEST_F (MarketingPreference, IsStoredForTheTokensOwnAccountOnly)
{
    const auto tokens = signIn();
    // The flag asks whether the question still has to be shown. It is true before the first answer
    // and false after it, even though the last answer stored below is a refusal of marketing.
    EXPECT_TRUE (tokens["should_show_marketing_consent"].get<bool>());
    const auto id = std::to_string (tokens["user"]["id"].get<int>());
    const auto post = [this] (const std::string& userId, const httplib::Headers& headers, const std::string& body)
    {
        return client().Post ("/api/v1/user/" + userId + "/userprofile/", headers, body, "application/json");
    };

    const auto saved = post (id, bearer (tokens["access"]), R"({"accept_marketing": true})");
    ASSERT_TRUE (saved);
    EXPECT_EQ (saved->status, 201);
    EXPECT_EQ (queryText ("SELECT accept_marketing FROM profiles"), "1");

    // A second answer replaces the first and is again a 201. The query would show a stale "1" if
    // it had been ignored.
    EXPECT_EQ (post (id, bearer (tokens["access"]), R"({"accept_marketing": false})")->status, 201);
    EXPECT_EQ (queryText ("SELECT accept_marketing FROM profiles"), "0");
    EXPECT_FALSE (signIn()["should_show_marketing_consent"].get<bool>());

    struct Refusal
    {
        std::string userId;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    // Each row breaks one thing: no token, an id that isn't the token's own (id 1 becomes "10"), a
    // string where a boolean belongs, an unclosed object, and deeply nested arrays, which have to
    // end in a 400 like other malformed bodies.
    const Refusal refusals[] = {
        { id, {}, R"({"accept_marketing": true})", 401 },
        { id + "0", bearer (tokens["access"]), R"({"accept_marketing": true})", 403 },
        { id, bearer (tokens["access"]), R"({"accept_marketing": "yes"})", 400 },
        { id, bearer (tokens["access"]), R"({"accept_marketing": true)", 400 },
        { id, bearer (tokens["access"]), "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", 400 },
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ (post (refusal.userId, refusal.headers, refusal.body)->status, refusal.status) << refusal.body;

    // The stored value was left at 0 while the rows that carry a readable boolean ask for true, so
    // a write that got through in spite of its error status would show up as "1".
    EXPECT_EQ (queryText ("SELECT accept_marketing FROM profiles"), "0");
}

//==============================================================================
using MagicLink = ServiceTest;

TEST_F (MagicLink, IsDeliveredToTheOpenerAndTheLogAndSignsInOnce)
{
    // No account exists yet, so this also covers a link that makes the account when it is
    // verified.
    const auto requested = client().Post ("/api/v2/magic-link/request/", R"({"email": "ann@example.com"})", "application/json");
    ASSERT_TRUE (requested);
    ASSERT_EQ (requested->status, 200) << requested->body;

    const auto links = openedLinks();
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].rfind ("vardel-studio://login?token=", 0), 0u);
    // Unlike passwords and tokens, the link is meant to appear in the log in full, where it can be
    // picked up if nothing opens it.
    EXPECT_NE (logText().find (links[0]), std::string::npos);
    // Looks for a row whose hash column equals the raw token; finding none means the token wasn't
    // stored as it was sent.
    EXPECT_EQ (queryText ("SELECT count (*) FROM magic_links WHERE token_hash = '" + linkToken (links[0]) + "'"), "0") << "stored hashed";

    const auto verify = [this] (const std::string& token) { return client().Get ("/api/v2/magic-link/verify/?token=" + token); };
    const auto first = verify (linkToken (links[0]));
    ASSERT_EQ (first->status, 200) << first->body;
    const auto tokens = parseJson (first->body);
    EXPECT_EQ (tokens["user"]["email"], "ann@example.com");
    EXPECT_EQ (client().Get ("/api/v1/user/", bearer (tokens["access"]))->status, 200);

    // All refusals of a link share status 400 and are told apart by their code: "used" here,
    // "invalid" for a token that was not issued, and "expired" in the next test.
    const auto again = verify (linkToken (links[0]));
    EXPECT_EQ (again->status, 400);
    EXPECT_EQ (parseJson (again->body)["code"], "used");

    const auto unknown = verify ("never-issued");
    EXPECT_EQ (unknown->status, 400);
    EXPECT_EQ (parseJson (unknown->body)["code"], "invalid");
}

TEST_F (MagicLink, ExpiresAfterFifteenMinutes)
{
    // A link works once, so one is kept for each side of the limit.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (client().Post ("/api/v2/magic-link/request/", R"({"email": "ann@example.com"})", "application/json")->status, 200);

    const auto links = openedLinks (2);
    ASSERT_EQ (links.size(), 2u);
    // Fifteen minutes are 900 seconds: the link is good at 899 and expired at 900.
    clock.advance (15 * 60 - 1);
    EXPECT_EQ (client().Get ("/api/v2/magic-link/verify/?token=" + linkToken (links[0]))->status, 200);
    clock.advance (1);
    const auto late = client().Get ("/api/v2/magic-link/verify/?token=" + linkToken (links[1]));
    EXPECT_EQ (late->status, 400);
    EXPECT_EQ (parseJson (late->body)["code"], "expired");
    EXPECT_FALSE (parseJson (late->body)["detail"].get<std::string>().empty());
}

TEST_F (MagicLink, IsOnlyForTheAccountOnceThereIsOne)
{
    // Makes ann's account first; without one, a request for an address could not be refused for
    // belonging to somebody else.
    signIn();
    struct Case
    {
        const char* body;
        int status;
    };
    const Case cases[] = {
        { R"({"email": "bob@example.com"})", 400 },
        { R"({"email": "not an address"})", 400 },
        { R"({"mail": "ann@example.com"})", 400 },
        { R"(not json)", 400 },
        { R"({"email": "ann@example.com"})", 200 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (client().Post ("/api/v2/magic-link/request/", c.body, "application/json")->status, c.status) << c.body;

    // Five requests were sent and one was answered with 200, so exactly one link may have been
    // opened; a refused request must not produce any.
    EXPECT_EQ (openedLinks().size(), 1u);
}
}
