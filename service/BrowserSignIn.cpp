/*
 * Signs a person in through the browser with the authorisation code flow and an S256 challenge. A
 * GET checks the request and returns a form that carries it in hidden fields, with a signed,
 * expiring nonce, so nothing is stored until the form comes back. The POST reads those fields
 * again, checks the nonce and the password, stores the hash of a new code with its challenge and
 * redirects to the program with the code. The token route then spends the code, compares the
 * verifier with the stored challenge and issues the tokens.
 */
#include "service/ServiceState.h"

#include "service/Crypto.h"

#include <algorithm>

namespace vardel::service
{
namespace
{
    // The one return address, compared as a whole string. Its scheme also stands in the
    // form-action rule of pageHeaders, so a change here needs the same change there.
    constexpr const char* redirectUri = "vardel-studio://auth";

    /** The sign-in request as the page carries it from the authorise address to its form. */
    struct Authorisation
    {
        std::string clientId, challenge, state;

        // Accepts ASCII from '!' to '~', and the space if asked. Line breaks are refused in either
        // case, which signedPart depends on. Empty text passes, so a caller that needs a value
        // must test for that itself.
        static bool isPrintable (const std::string& text, std::size_t maximum, bool spaces)
        {
            // Taking the bytes as unsigned makes those from 0x80 up fail the upper limit instead
            // of turning negative.
            return text.size() <= maximum
                && std::all_of (text.begin(), text.end(), [spaces] (unsigned char c) { return (c > ' ' || (spaces && c == ' ')) && c < 0x7f; });
        }

        /** Empty when usable, else why not. */
        static std::string read (const httplib::Request& request, Authorisation& authorisation)
        {
            // The same reader serves the GET address and the posted form, whose hidden fields
            // repeat these parameter names. A missing parameter reads as empty text and fails the
            // comparison.
            if (request.get_param_value ("response_type") != "code")
                return "Only the authorisation code flow is offered.";
            if (request.get_param_value ("redirect_uri") != redirectUri)
                return "This sign-in does not return to Vardel Studio.";
            if (request.get_param_value ("code_challenge_method") != "S256")
                return "The sign-in needs an S256 code challenge.";

            authorisation.clientId = request.get_param_value ("client_id");
            authorisation.challenge = request.get_param_value ("code_challenge");
            authorisation.state = request.get_param_value ("state");

            const auto& challenge = authorisation.challenge;
            // An S256 challenge is 32 bytes in base64url without padding, which makes 43
            // characters; the limit lets longer ones through up to 128.
            const bool challengeOk = challenge.size() >= 43 && challenge.size() <= 128
                                  && std::all_of (challenge.begin(), challenge.end(), [] (unsigned char c) { return std::isalnum (c) || c == '-' || c == '_'; });

            // The state may be empty, but the client id may not. The client id is checked for its
            // form, not against a list of known clients.
            if (authorisation.clientId.empty() || ! isPrintable (authorisation.clientId, 256, false) || ! challengeOk
                || ! isPrintable (authorisation.state, 512, true))
                return "The sign-in request is incomplete.";

            return {};
        }

        // The text that the nonce signs. Line breaks separate the fields, and since read refuses
        // them inside a field, client "ab" with challenge "c" cannot give the same text as "a"
        // with "bc". The return address is left out because it is fixed.
        std::string signedPart (std::int64_t expiresAt) const
        {
            return std::to_string (expiresAt) + "\n" + clientId + "\n" + challenge + "\n" + state;
        }
    };

    // Goes through the text once, so the ampersands it adds are not escaped again. Both kinds of
    // quote are replaced because the result is also used inside attribute values.
    std::string escapeHtml (const std::string& text)
    {
        std::string escaped;
        for (const auto c : text)
        {
            switch (c)
            {
                case '&':  escaped += "&amp;"; break;
                case '<':  escaped += "&lt;"; break;
                case '>':  escaped += "&gt;"; break;
                case '"':  escaped += "&quot;"; break;
                case '\'': escaped += "&#39;"; break;
                default:   escaped += c;
            }
        }
        return escaped;
    }

    // Keeps letters, digits and four marks, and writes other bytes as a percent sign and two hex
    // digits. An '&' is 0x26, so it becomes %26 instead of starting a new parameter.
    std::string escapeQueryValue (const std::string& text)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string escaped;
        for (const auto c : text)
        {
            // Taken as unsigned, the byte shifted by 4 is an index from 0 to 15; a negative char
            // would index outside the digits.
            const auto u = (unsigned char) c;
            if (std::isalnum (u) || c == '-' || c == '_' || c == '.' || c == '~')
                escaped += c;
            else
                escaped += { '%', digits[u >> 4], digits[u & 15] };
        }
        return escaped;
    }

    void pageHeaders (httplib::Response& response)
    {
        // Nothing from outside, no framing; the form may post here and hand over to the program.
        response.set_header ("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' vardel-studio:; frame-ancestors 'none'; base-uri 'none'");
        // Says the same as frame-ancestors for browsers that do not know that rule.
        response.set_header ("X-Frame-Options", "DENY");
        response.set_header ("Referrer-Policy", "no-referrer");
        response.set_header ("Cache-Control", "no-store");
    }

    // Puts the body in as it stands, so callers must escape any text that comes from a request.
    std::string page (const std::string& body)
    {
        // The raw literal ends at the first closing bracket followed by a double quote, so the
        // markup and styles must not contain that pair.
        return R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in to Vardel Studio</title>
<style>
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
       background: #1d1f24; color: #e8e8ea; font: 15px/1.4 system-ui, sans-serif; }
main { width: 320px; padding: 32px; background: #2a2d33; border-radius: 10px; }
h1 { margin: 0 0 4px; font-size: 20px; font-weight: 600; }
p { margin: 0 0 20px; color: #a9abb2; }
label { display: block; margin: 12px 0 4px; font-size: 13px; color: #c5c7cd; }
input[type=email], input[type=password] { box-sizing: border-box; width: 100%; padding: 9px 10px; border: 1px solid #464a53;
       border-radius: 6px; background: #1d1f24; color: inherit; font: inherit; }
button { width: 100%; margin-top: 22px; padding: 10px; border: 0; border-radius: 6px; background: #e0a43a; color: #1d1f24;
         font: inherit; font-weight: 600; cursor: pointer; }
.error { margin: 0 0 8px; padding: 8px 10px; border-radius: 6px; background: #4a2528; color: #f2b8bc; }
</style></head><body><main>
)" + body + "\n</main></body></html>\n";
    }

    // Builds the form for the first visit and again after a failed sign-in, with a fresh expiry
    // and nonce for each page.
    std::string signInPage (Service::State& state, const Authorisation& authorisation, const std::string& error)
    {
        const auto expiresAt = state.now() + lifetimes::signInPage;
        // The nonce is the expiry, a dot and the signature, for example "1700000000." and then the
        // signature. The expiry is readable so that nonceIsValid can rebuild the signed text, and
        // the label given to sign must be the same there.
        const auto nonce = std::to_string (expiresAt) + "." + state.signer.sign ("sign-in page", authorisation.signedPart (expiresAt));
        // Escapes the value but not the name, so names must be literals from this code.
        const auto hidden = [] (const char* name, const std::string& value)
        {
            return std::string (R"(<input type="hidden" name=")") + name + R"(" value=")" + escapeHtml (value) + "\">\n";
        };

        std::string form = "<h1>Vardel Studio</h1>\n<p>Sign in with your e-mail address and password. "
                           "The first sign-in on this machine makes the account.</p>\n";
        if (! error.empty())
            form += "<div class=\"error\">" + escapeHtml (error) + "</div>\n";

        // The hidden fields carry everything that Authorisation::read asks for, so the post passes
        // the same checks as the first request. A parameter added there must be added here too.
        form += "<form method=\"post\" action=\"/o/authorize/\">\n"
              + hidden ("response_type", "code") + hidden ("redirect_uri", redirectUri) + hidden ("code_challenge_method", "S256")
              + hidden ("client_id", authorisation.clientId) + hidden ("code_challenge", authorisation.challenge)
              + hidden ("state", authorisation.state) + hidden ("nonce", nonce)
              + "<label for=\"email\">E-mail</label><input id=\"email\" type=\"email\" name=\"email\" autocomplete=\"username\" required autofocus>\n"
                "<label for=\"password\">Password</label><input id=\"password\" type=\"password\" name=\"password\" autocomplete=\"current-password\" required>\n"
                "<button type=\"submit\">Sign in</button>\n</form>";
        return page (form);
    }

    void replyPage (httplib::Response& response, int status, const std::string& html)
    {
        pageHeaders (response);
        response.status = status;
        response.set_content (html, "text/html; charset=utf-8");
    }

    void replyProblem (httplib::Response& response, int status, const std::string& text)
    {
        replyPage (response, status, page ("<h1>Vardel Studio</h1>\n<p>" + escapeHtml (text) + "</p>"));
    }

    // Needs no stored record of the page: it takes the expiry from the nonce and rebuilds the
    // signed text from the posted fields. A changed client id, challenge or state therefore no
    // longer matches the signature.
    bool nonceIsValid (Service::State& state, const Authorisation& authorisation, const std::string& nonce)
    {
        const auto dot = nonce.find ('.');
        if (dot == std::string::npos || dot == 0 || dot > 19 || nonce.find_first_not_of ("0123456789") != dot)
            return false;

        const auto expiresAt = std::stoll (nonce.substr (0, dot));
        // The expiry is part of the signed text, so writing a later number into the nonce breaks
        // the signature. The page counts as expired from the expiry second itself.
        return state.now() < expiresAt && state.signer.verify ("sign-in page", authorisation.signedPart (expiresAt), nonce.substr (dot + 1));
    }

    void replyGrantError (httplib::Response& response, const char* error)
    {
        response.set_header ("Cache-Control", "no-store");
        replyJson (response, 400, { { "error", error } });
    }
}

// The handlers that use the state hold it by reference, so it must outlive the routes installed
// here.
void installBrowserSignIn (Service::State& state)
{
    // The sign-in page's links to the account pages: this service has no e-mail and makes the
    // account at the first sign-in.
    state.get ("/accounts/signup/", [] (const httplib::Request&, httplib::Response& response)
    {
        replyProblem (response, 200, "On this machine the first sign-in makes the account: go back to Vardel Studio and sign in "
                                     "with the e-mail address and the password you want to use.");
    });

    state.get ("/accounts/password/reset/", [] (const httplib::Request&, httplib::Response& response)
    {
        // The text spells out the file and folder names, so it has to follow if the database is
        // kept elsewhere.
        replyProblem (response, 200, "This machine's service keeps its account here and sends no e-mail. To start again with a new "
                                     "account, quit Vardel Studio, remove \"service.sqlite3\" from the \"Service\" folder of the "
                                     "Vardel Studio data folder and sign in again. Presets, favourites and recordings stay.");
    });

    state.get ("/o/authorize/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        Authorisation authorisation;
        // A request that fails is answered with a page here; no redirect is sent for it.
        if (const auto problem = Authorisation::read (request, authorisation); ! problem.empty())
            return replyProblem (response, 400, problem);

        replyPage (response, 200, signInPage (state, authorisation, {}));
    });

    state.post ("/o/authorize/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        // The fields come back from the browser, so they get the full check again before they are
        // used.
        Authorisation authorisation;
        if (const auto problem = Authorisation::read (request, authorisation); ! problem.empty())
            return replyProblem (response, 400, problem);

        // Only this service's own page posts here: a page elsewhere has neither its origin nor
        // a nonce signed for this very request.
        const auto origin = request.get_header_value ("Origin");
        if ((! origin.empty() && origin != state.origin()) || ! nonceIsValid (state, authorisation, request.get_param_value ("nonce")))
            return replyProblem (response, 403, "This sign-in page has expired. Start the sign-in from Vardel Studio again.");

        // Reached after the origin and nonce checks, so a refused post costs no hashing and cannot
        // make the first account.
        const auto account = state.accounts.signInWithPassword (request.get_param_value ("email"), request.get_param_value ("password"), state.now());
        // One message covers a wrong password and an unknown address, so the reply does not say
        // which it was.
        if (! account)
            return replyPage (response, 401, signInPage (state, authorisation, "The e-mail address or the password is not right."));

        // The plain code goes out in the redirect alone, while the database gets its hash. The
        // challenge is stored with it, which ties the code to the program that began the sign-in.
        const auto code = crypto::randomToken();
        state.accounts.storeAuthorizationCode (crypto::sha256Hex (code), { account->id, authorisation.challenge, redirectUri },
                                               state.now() + lifetimes::authorizationCode);

        // A redirect does not pass through replyPage, so the headers are set here; no-store
        // matters because the address holds the code.
        pageHeaders (response);
        // The state comes from the request, so it is escaped to keep it one parameter: "a b" goes
        // out as a%20b and decodes to what the program sent.
        response.set_redirect (std::string (redirectUri) + "?code=" + code + "&state=" + escapeQueryValue (authorisation.state), 302);
    });

    state.post ("/o/token/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (request.get_param_value ("grant_type") != "authorization_code")
            return replyGrantError (response, "unsupported_grant_type");

        const auto code = request.get_param_value ("code");
        const auto verifier = request.get_param_value ("code_verifier");
        // redeemAuthorizationCode fills this for used and expired codes too, so its content counts
        // only after accepted.
        AccountStore::CodeGrant grant;

        // The code is spent by any attempt, a failed one too.
        if (code.empty() || code.size() > 128
            || state.accounts.redeemAuthorizationCode (crypto::sha256Hex (code), state.now(), grant) != Redemption::accepted)
            return replyGrantError (response, "invalid_grant");

        // By now the code is spent, so a wrong verifier cannot be followed by a second try with
        // the same code. The verifier's S256 form must equal the stored challenge, which someone
        // holding just the code cannot bring about. The account is looked up again because the
        // code names it only by id.
        if (request.get_param_value ("redirect_uri") != grant.redirectUri || verifier.size() < 43 || verifier.size() > 128
            || ! crypto::equalInConstantTime (crypto::s256 (verifier), grant.challenge) || ! state.accounts.findById (grant.userId))
            return replyGrantError (response, "invalid_grant");

        const auto [access, refresh] = state.issueTokens (grant.userId);
        response.set_header ("Cache-Control", "no-store");
        replyJson (response, 200, { { "access_token", access }, { "refresh_token", refresh }, { "token_type", "Bearer" },
                                    { "expires_in", lifetimes::accessToken } });
    });
}
}
