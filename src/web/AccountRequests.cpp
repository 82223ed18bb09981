/*
 * Builds the account and sign-in calls of a web service and sends them. Each call has two halves
 * of the same name: the one in requests turns its arguments into a Request, and the one in vsweb
 * passes that to send and returns the answer. The helpers supply the address and the form or JSON
 * body, so a builder adds its path, method and headers. Tokens come in as arguments, and nothing
 * is remembered between calls.
 */
#include "web/AccountRequests.h"

namespace vsweb
{
namespace
{
    const vardel::constants::WebServiceAddresses& addresses() { return serviceAddresses(); }

    // Both parts are joined as they are, so one of them has to bring the slash between them, as
    // "/magic-link/request/" does.
    juce::URL apiV1 (const juce::String& path) { return juce::URL (addresses().apiV1BaseUrl + path); }
    juce::URL apiV2 (const juce::String& path) { return juce::URL (addresses().apiV2BaseUrl + path); }

    juce::String form (std::initializer_list<std::pair<const char*, juce::String>> fields)
    {
        juce::StringPairArray pairs;
        // A key given twice is sent once, with its later value, because set replaces an existing
        // entry.
        for (const auto& [key, value] : fields)
            pairs.set (key, value);
        return encodeFormData (pairs);
    }

    juce::String jsonObject (const juce::Identifier& name, const juce::var& value)
    {
        // The raw pointer needs no delete: juce::var counts references to the object and frees it
        // with the last one.
        auto* object = new juce::DynamicObject();
        object->setProperty (name, value);
        return juce::JSON::toString (juce::var (object));
    }
}

namespace requests
{
    Request getToken (const juce::String& username, const juce::String& password)
    {
        return { apiV1 (addresses().tokenPath), "POST", headers::client() + headers::version(),
                 form ({ { "username", username }, { "password", password } }), "api.getToken" };
    }

    Request refreshAccessToken (const juce::String& refreshToken)
    {
        return { apiV1 (addresses().tokenRefreshPath), "POST", headers::client() + headers::version(),
                 form ({ { "refresh", refreshToken } }), "api.refreshAccessToken" };
    }

    Request getUser (const juce::String& accessToken)
    {
        return { apiV1 (addresses().userPath), "GET",
                 headers::client() + headers::version() + headers::multipart() + headers::bearer (accessToken),
                 {}, "api.getUser" };
    }

    Request getKeyDelivery (const juce::String& accessToken)
    {
        return { apiV1 (addresses().keyDeliveryPath), "GET",
                 headers::client() + headers::multipart() + headers::version() + headers::bearer (accessToken),
                 {}, "api.getKeyDelivery.v1", true };
    }

    Request saveMarketingPreference (const juce::String& accessToken, const juce::String& userId, bool accept)
    {
        // No slash is put before the user id, so userPath has to end in one: id 42 adds
        // "42/userprofile/" to it.
        return { apiV1 (addresses().userPath + userId + "/userprofile/"), "POST",
                 headers::client() + headers::version() + headers::json() + headers::capitalBearer (accessToken),
                 jsonObject ("accept_marketing", accept), "api.saveMarketingPreference", false, 201 };
    }

    Request requestMagicLink (const juce::String& email)
    {
        return { apiV2 ("/magic-link/request/"), "POST", headers::json() + headers::version(),
                 jsonObject ("email", email), "api.requestMagicLink", true };
    }

    Request verifyMagicLink (const juce::String& linkToken)
    {
        // JUCE escapes a parameter when it writes out the address, so a token containing + or &
        // arrives unchanged.
        return { apiV2 ("/magic-link/verify/").withParameter ("token", linkToken), "GET", headers::version(),
                 {}, "api.verifyMagicLink", true };
    }

    Request exchangeAuthorizationCode (const juce::String& code, const juce::String& codeVerifier)
    {
        juce::StringPairArray fields;
        fields.set ("grant_type", "authorization_code");
        fields.set ("code", code);
        // This and redirect_uri must belong to the authorization request that produced the code:
        // under OAuth, the server refuses a verifier that does not fit the earlier challenge or a
        // different redirect address.
        fields.set ("code_verifier", codeVerifier);
        fields.set ("redirect_uri", addresses().oauthRedirectUri);
        fields.set ("client_id", addresses().oauthClientId);

        // A public client proves itself with the verifier alone.
        if (addresses().oauthClientSecret.isNotEmpty())
            fields.set ("client_secret", addresses().oauthClientSecret);

        return { juce::URL (addresses().oauthTokenUrl), "POST", headers::form(),
                 encodeFormData (fields), "api.exchangeAuthorizationCode", true };
    }
}

APIResponse getToken (const juce::String& username, const juce::String& password) { return send (requests::getToken (username, password)); }
APIResponse refreshAccessToken (const juce::String& refreshToken)                  { return send (requests::refreshAccessToken (refreshToken)); }
APIResponse getUser (const juce::String& accessToken)                              { return send (requests::getUser (accessToken)); }
APIResponse getKeyDelivery (const juce::String& accessToken)                       { return send (requests::getKeyDelivery (accessToken)); }
APIResponse requestMagicLink (const juce::String& email)                           { return send (requests::requestMagicLink (email)); }
APIResponse verifyMagicLink (const juce::String& linkToken)                        { return send (requests::verifyMagicLink (linkToken)); }

APIResponse exchangeAuthorizationCode (const juce::String& code, const juce::String& codeVerifier)
{
    return send (requests::exchangeAuthorizationCode (code, codeVerifier));
}

APIResponse saveMarketingPreference (const juce::String& accessToken, const juce::String& userId, bool accept)
{
    // Other exceptions still pass through. A caller has to inspect the response to notice a lost
    // connection, where the other calls here throw.
    try
    {
        return send (requests::saveMarketingPreference (accessToken, userId, accept));
    }
    catch (const BadWebRequestException&)
    {
        APIResponse failed;
        failed.body = "Failed to connect to server";
        return failed;
    }
}
}
