/*
 * Walks through the browser sign-in, an authorisation code flow with PKCE, by playing both the
 * browser and the application. authorisation() holds one good request, filledForm() fetches the
 * page and adds its nonce and the credentials, code() posts that form and reads the code from the
 * redirect, and exchange() trades the code for tokens. The challenge sent at the start is the hash
 * of the verifier sent at the end, so both must come from the same pair. The refusal tests take a
 * good request and spoil one part of it.
 */
#include "ServiceTestSupport.h"

#include "service/Crypto.h"

#include <regex>

namespace vardel::service::test
{
namespace
{
    // Has 51 characters, inside the 43 to 128 that PKCE allows for a verifier.
    const std::string verifier = "verifier-of-the-sign-in-0123456789-abcdefghijklmnop";

    std::string queryValue (const std::string& address, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern ("[?&]" + name + "=([^&]*)");
        return std::regex_search (address, match, pattern) ? match[1].str() : std::string();
    }

    // Depends on the page writing the value attribute directly after the name attribute. The text
    // comes back as it stands in the HTML, with entities such as &amp; still in place.
    std::string hiddenValue (const std::string& page, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern ("name=\"" + name + "\" value=\"([^\"]*)\"");
        return std::regex_search (page, match, pattern) ? match[1].str() : std::string();
    }
}

/** The browser sign-in: the service's page, its form and the code exchange. */
class BrowserSignIn : public ServiceTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The challenge is computed in the test itself with the
        // crypto functions, which are initialised before their use here.
        ServiceTest::SetUp();
        crypto::initialise();
        challenge = crypto::s256 (verifier);
    }

    httplib::Params authorisation() const
    {
        // The state holds a space and an ampersand so that a missing escape in the query, the page
        // or the redirect would cut or change it.
        return { { "response_type", "code" }, { "client_id", "vardel-studio" }, { "redirect_uri", "vardel-studio://auth" },
                 { "code_challenge", challenge }, { "code_challenge_method", "S256" }, { "state", "state & more" } };
    }

    httplib::Result authorisePage (const httplib::Params& parameters) const
    {
        return client().Get ("/o/authorize/?" + httplib::detail::params_to_query_str (parameters));
    }

    /** The form of the page, filled in. */
    httplib::Params filledForm (const std::string& email = "ann@example.com", const std::string& password = "correct horse") const
    {
        // A new page is fetched for each form because the nonce comes from it. The checks are
        // EXPECT because ASSERT returns without a value and can't be used in a function that
        // returns one; a failed fetch goes on with an empty nonce.
        const auto page = authorisePage (authorisation());
        EXPECT_TRUE (page && page->status == 200);
        auto form = authorisation();
        form.emplace ("nonce", page ? hiddenValue (page->body, "nonce") : std::string());
        form.emplace ("email", email);
        form.emplace ("password", password);
        return form;
    }

    /** The code of a successful form post. */
    std::string code()
    {
        // The first call in a test makes the account with the default credentials, and later calls
        // sign in to it. The code is returned unspent.
        const auto reply = client().Post ("/o/authorize/", filledForm());
        EXPECT_TRUE (reply && reply->status == 302) << (reply ? reply->body : "");
        const auto location = reply ? reply->get_header_value ("Location") : std::string();
        EXPECT_EQ (location.rfind ("vardel-studio://auth?code=", 0), 0u) << location;
        // httplib's client hands the Location header over decoded.
        EXPECT_TRUE (std::string_view (location).ends_with ("&state=state & more")) << location;
        return queryValue (location, "code");
    }

    httplib::Result exchange (const std::string& codeToExchange, const std::string& verifierToSend = verifier) const
    {
        return client().Post ("/o/token/", httplib::Params { { "grant_type", "authorization_code" }, { "code", codeToExchange },
                                                             { "code_verifier", verifierToSend }, { "redirect_uri", "vardel-studio://auth" },
                                                             { "client_id", "vardel-studio" } });
    }

    static void expectInvalidGrant (const httplib::Result& reply)
    {
        // ASSERT leaves this helper alone, not the test that called it.
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, 400);
        EXPECT_EQ (parseJson (reply->body)["error"], "invalid_grant");
    }

    std::string challenge;
};

TEST_F (BrowserSignIn, ThePageIsTheServicesOwnFormWithNothingFromOutside)
{
    const auto page = authorisePage (authorisation());
    ASSERT_TRUE (page);
    ASSERT_EQ (page->status, 200);
    EXPECT_NE (page->body.find ("Vardel Studio"), std::string::npos);
    EXPECT_NE (page->body.find ("<form method=\"post\" action=\"/o/authorize/\">"), std::string::npos);
    EXPECT_NE (page->body.find ("type=\"password\""), std::string::npos);
    EXPECT_FALSE (hiddenValue (page->body, "nonce").empty());
    EXPECT_EQ (hiddenValue (page->body, "state"), "state &amp; more");
    // The search covers the whole body, so any text containing "http" fails it, even an attribute
    // such as http-equiv. The form can pass because its action is a relative path.
    EXPECT_EQ (page->body.find ("http"), std::string::npos) << "no outside resources";
    EXPECT_NE (page->get_header_value ("Content-Security-Policy").find ("default-src 'none'"), std::string::npos);
}

TEST_F (BrowserSignIn, TheAccountPagesSayHowAnAccountIsMadeHere)
{
    // The expected words are compared with the raw HTML, which is why the quotation marks appear
    // as entities.
    for (const auto& [path, words] : { std::pair { "/accounts/signup/?utm_source=vardel_studio_app&next=/welcome/", "the first sign-in makes the account" },
                                       std::pair { "/accounts/password/reset/", "remove &quot;service.sqlite3&quot;" } })
    {
        const auto page = client().Get (path);
        ASSERT_TRUE (page) << path;
        EXPECT_EQ (page->status, 200) << path;
        EXPECT_NE (page->body.find (words), std::string::npos) << path << ": " << page->body;
    }
}

TEST_F (BrowserSignIn, RefusesAnyOtherKindOfRequest)
{
    // The second row begins with the accepted redirect address and is still refused, so the
    // address is compared as a whole and not by its beginning.
    const std::pair<const char*, const char*> changes[] = {
        { "redirect_uri", "https://elsewhere.example/callback" },
        { "redirect_uri", "vardel-studio://auth/other" },
        { "code_challenge_method", "plain" },
        { "response_type", "token" },
        { "code_challenge", "short" },
        { "client_id", "" },
    };
    for (const auto& [name, value] : changes)
    {
        auto parameters = authorisation();
        // Params is a multimap: without the erase, emplace would add a second value beside the
        // good one.
        parameters.erase (name);
        parameters.emplace (name, value);
        const auto page = authorisePage (parameters);
        ASSERT_TRUE (page);
        EXPECT_EQ (page->status, 400) << name << "=" << value;
        EXPECT_EQ (page->body.find ("<form"), std::string::npos);
    }
}

TEST_F (BrowserSignIn, TheCodeGivesTokensForTheMatchingVerifierOnce)
{
    const auto first = code();
    const auto reply = exchange (first);
    ASSERT_TRUE (reply);
    ASSERT_EQ (reply->status, 200) << reply->body;
    // This route names its tokens access_token and refresh_token, while the API routes call them
    // access and refresh. Both are then used on the API to show that they are the same kind.
    const auto tokens = parseJson (reply->body);
    EXPECT_EQ (tokens["token_type"], "Bearer");
    EXPECT_EQ (client().Get ("/api/v1/user/", bearer (tokens["access_token"]))->status, 200);
    EXPECT_EQ (client().Post ("/api/v1/token/refresh/", httplib::Params { { "refresh", tokens["refresh_token"].get<std::string>() } })->status, 200);

    expectInvalidGrant (exchange (first));
}

TEST_F (BrowserSignIn, AMismatchedVerifierSpendsTheCode)
{
    const auto spent = code();
    // The failed attempt uses up the code, so the right verifier is refused right after it. A code
    // therefore allows one guess at the verifier.
    expectInvalidGrant (exchange (spent, verifier + "x"));
    expectInvalidGrant (exchange (spent));
    expectInvalidGrant (exchange ("never-issued"));

    // A live code is sent along, so that the grant type is what gets refused and not the code.
    const auto unsupported = client().Post ("/o/token/", httplib::Params { { "grant_type", "password" }, { "code", code() } });
    EXPECT_EQ (unsupported->status, 400);
    EXPECT_EQ (parseJson (unsupported->body)["error"], "unsupported_grant_type");
}

TEST_F (BrowserSignIn, TheCodeExpiresWithinMinutes)
{
    const auto early = code();
    const auto late = code();
    // A code lives 120 seconds: at 119 the first is accepted, at 120 the second is refused. Two
    // are needed because an exchange spends the code.
    clock.advance (119);
    EXPECT_EQ (exchange (early)->status, 200);
    clock.advance (1);
    expectInvalidGrant (exchange (late));
}

TEST_F (BrowserSignIn, TheFormRefusesPostsThatDidNotComeFromItsPage)
{
    code();   // the account exists from here on

    auto withoutNonce = filledForm();
    withoutNonce.erase ("nonce");

    // The nonce in this form is genuine, but it was issued for another challenge. It has to be
    // bound to the request it was shown with, and the next form checks the same for the state.
    auto otherChallenge = filledForm();
    otherChallenge.erase ("code_challenge");
    otherChallenge.emplace ("code_challenge", crypto::s256 ("another verifier of some length 0123456789abcdef"));

    auto otherState = filledForm();
    otherState.erase ("state");
    otherState.emplace ("state", "forged");

    for (const auto& form : { withoutNonce, otherChallenge, otherState })
    {
        const auto reply = client().Post ("/o/authorize/", form);
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->status, 403);
        // A redirect would carry a code, so its absence matters as much as the status.
        EXPECT_FALSE (reply->has_header ("Location"));
    }

    // The form itself is complete and correct here; the foreign Origin header alone has to get it
    // refused.
    const auto crossSite = client().Post ("/o/authorize/", { { "Origin", "https://elsewhere.example" } },
                                          httplib::detail::params_to_query_str (filledForm()), "application/x-www-form-urlencoded");
    EXPECT_EQ (crossSite->status, 403);

    // Fetched before the clock moves, so the nonce is exactly 1800 seconds old when it is posted.
    const auto stale = filledForm();
    clock.advance (30 * 60);
    EXPECT_EQ (client().Post ("/o/authorize/", stale)->status, 403);
}

TEST_F (BrowserSignIn, AWrongPasswordShowsTheFormAgain)
{
    code();
    const auto reply = client().Post ("/o/authorize/", filledForm ("ann@example.com", "wrong horse"));
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->status, 401);
    EXPECT_FALSE (reply->has_header ("Location"));
    EXPECT_NE (reply->body.find ("class=\"error\""), std::string::npos);
    // The page shown after the error carries a nonce of its own, so the user can correct the
    // password and post again.
    EXPECT_FALSE (hiddenValue (reply->body, "nonce").empty());
}
}
