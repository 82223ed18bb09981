/*
 * Registers the HTTP handlers that sign a user in, renew tokens, return the user and record a
 * marketing choice. A sign-in by password or by magic link ends in the same reply, which carries a
 * fresh access and refresh token. The access token is then checked by authenticate in the user
 * routes, while the refresh token is exchanged for a new pair. A magic link takes two calls: the
 * request stores a token's hash with its address and expiry, and the verification redeems it. All
 * handlers work on the one shared Service::State.
 */
#include "service/ServiceState.h"

#include "service/BoundedJson.h"
#include "service/Crypto.h"
#include "service/LinkOpener.h"

#include <algorithm>

namespace vardel::service
{
namespace
{
    // Needs text on both sides of the first @ and at most 254 bytes: "a@b" passes, "@b" and "a@"
    // do not. Spaces and control characters are refused, and the unsigned char parameter keeps
    // bytes above 0x7f from counting as negative and being refused too.
    bool isUsableEmail (const std::string& email)
    {
        const auto at = email.find ('@');
        return email.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < email.size()
            && std::none_of (email.begin(), email.end(), [] (unsigned char c) { return c <= ' ' || c == 0x7f; });
    }

    // Each call issues a new token pair. The consent flag is true only while no preference is
    // stored; a stored refusal counts as an answer and turns it off as well.
    nlohmann::json tokenReply (Service::State& state, const Account& account)
    {
        const auto [access, refresh] = state.issueTokens (account.id);
        return { { "access", access }, { "refresh", refresh }, { "user", userJson (account) },
                 { "should_show_marketing_consent", ! state.accounts.marketingPreference (account.id).has_value() } };
    }

    // Refusals share status 400, so a client tells them apart by the code.
    void refusedLink (httplib::Response& response, const char* code, const char* detail)
    {
        replyJson (response, 400, { { "code", code }, { "detail", detail } });
    }
}

// The handlers keep a reference to state, so it must outlive the server that runs them.
void installAccountRoutes (Service::State& state)
{
    state.post ("/api/v1/token/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto account = state.accounts.signInWithPassword (request.get_param_value ("username"), request.get_param_value ("password"), state.now());
        if (! account)
            return replyDetail (response, 401, "No active account found with the given credentials");

        auto reply = tokenReply (state, *account);
        reply["detail"] = "Signed in";
        replyJson (response, 200, reply);
    });

    // Rotation: each refresh token is good for one refresh, which hands out the next.
    state.post ("/api/v1/token/refresh/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto presented = request.get_param_value ("refresh");
        std::int64_t userId = 0;
        // Empty or overlong values are turned down before any hashing or lookup. The account store
        // is asked by SHA-256 hash and does not receive the token itself.
        const auto redemption = presented.empty() || presented.size() > 128
                                    ? Redemption::unknown
                                    : state.accounts.redeemRefreshToken (crypto::sha256Hex (presented), state.now(), userId);

        // Unknown, used and expired tokens, and tokens whose account is gone, get the same answer.
        if (redemption != Redemption::accepted || ! state.accounts.findById (userId))
            return replyJson (response, 401, { { "detail", "Token is invalid or expired" }, { "code", "token_not_valid" } });

        const auto [access, refresh] = state.issueTokens (userId);
        replyJson (response, 200, { { "access", access }, { "refresh", refresh } });
    });

    state.get ("/api/v1/user/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        // authenticate is given the response for its own refusal, so the handler returns without
        // writing a reply.
        const auto userId = state.authenticate (request, response);
        if (! userId)
            return;

        if (const auto account = state.accounts.findById (*userId))
            return replyJson (response, 200, userJson (*account));

        // Reached when the token was accepted but its account can no longer be found.
        replyJson (response, 401, { { "detail", "User not found" }, { "code", "user_not_found" } });
    });

    state.postPattern (R"(/api/v1/user/(\d{1,18})/userprofile/)", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto userId = state.authenticate (request, response);
        if (! userId)
            return;

        // Compared as text, so the path needs no number conversion; "007" does not match user 7
        // and gets 403.
        if (std::to_string (*userId) != request.matches[1].str())
            return replyDetail (response, 403, "You do not have permission to perform this action.");

        const auto body = BoundedJson::parse (request.body);
        // The order of the tests matters: the key may be read only once the body is known to be an
        // object that contains it. The text "true" and the number 1 are refused, as only a JSON
        // boolean counts.
        if (! body || ! body->is_object() || ! body->contains ("accept_marketing") || ! (*body)["accept_marketing"].is_boolean())
            return replyJson (response, 400, { { "accept_marketing", { "Must be a valid boolean." } } });

        const bool accept = (*body)["accept_marketing"].get<bool>();
        state.accounts.saveMarketingPreference (*userId, accept, state.now());
        replyJson (response, 201, { { "accept_marketing", accept } });
    });

    state.post ("/api/v2/magic-link/request/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto body = BoundedJson::parse (request.body);
        // A body that does not parse, lacks the address or holds another type becomes an empty
        // string, which the next check refuses like any malformed address.
        const auto email = body && body->is_object() && body->contains ("email") && (*body)["email"].is_string()
                               ? (*body)["email"].get<std::string>() : std::string();

        if (! isUsableEmail (email))
            return replyDetail (response, 400, "Enter a valid e-mail address.");

        // A fresh service makes the account of the first address that signs in.
        if (state.accounts.hasAnyAccount() && ! state.accounts.findByEmail (email))
            return replyDetail (response, 400, "We couldn't find an account with that e-mail address.");

        const auto token = crypto::randomToken();
        // Stored before the link is opened, so a handler that verifies at once finds it. Only the
        // hash is passed on; the token itself goes into the link.
        state.accounts.storeMagicLink (crypto::sha256Hex (token), email, state.now() + lifetimes::magicLink);

        // The link is delivered on this machine: to the link handler, and to the log for a person.
        const auto link = "vardel-studio://login?token=" + token;
        // Written before the opener runs, because the failure reply below refers the user to the
        // log.
        state.log.write ("sign-in link: " + link);

        if (! openLink (state.options.linkOpener, link))
        {
            state.log.write ("the link opener could not be started: " + state.options.linkOpener);
            return replyDetail (response, 500, "The sign-in link could not be opened on this machine; it is in the service's log.");
        }

        replyDetail (response, 200, "Check your inbox for a sign-in link.");
    });

    state.get ("/api/v2/magic-link/verify/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto token = request.get_param_value ("token");
        std::string email;
        // email is filled in by the redemption and is used only after the switch has let an
        // accepted link through.
        const auto redemption = token.empty() || token.size() > 128
                                    ? Redemption::unknown
                                    : state.accounts.redeemMagicLink (crypto::sha256Hex (token), state.now(), email);

        switch (redemption)
        {
            case Redemption::unknown: return refusedLink (response, "invalid", "This magic link is invalid.");
            case Redemption::used:    return refusedLink (response, "used", "This magic link has already been used.");
            case Redemption::expired: return refusedLink (response, "expired", "This magic link has expired.");
            case Redemption::accepted: break;
        }

        // Can still give no account after a good redemption; the client then gets the same reply
        // as for an unknown link.
        const auto account = state.accounts.accountForLink (email, state.now());
        if (! account)
            return refusedLink (response, "invalid", "This magic link is invalid.");

        replyJson (response, 200, tokenReply (state, *account));
    });
}
}
