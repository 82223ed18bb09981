#pragma once

#include "web/WebRequest.h"

/** The account and sign-in requests of the web service. Each blocks until its body is read and
    returns the response, or throws BadWebRequestException with the status when no answer came
    (saveMarketingPreference instead answers "Failed to connect to server" with status 0). */
namespace vsweb
{
    APIResponse getToken (const juce::String& username, const juce::String& password);
    APIResponse refreshAccessToken (const juce::String& refreshToken);
    APIResponse getUser (const juce::String& accessToken);
    APIResponse getKeyDelivery (const juce::String& accessToken);
    APIResponse saveMarketingPreference (const juce::String& accessToken, const juce::String& userId, bool accept);
    APIResponse requestMagicLink (const juce::String& email);
    APIResponse verifyMagicLink (const juce::String& linkToken);
    APIResponse exchangeAuthorizationCode (const juce::String& code, const juce::String& codeVerifier);

    /** What each of the requests above sends, built against the current service addresses. */
    namespace requests
    {
        Request getToken (const juce::String& username, const juce::String& password);
        Request refreshAccessToken (const juce::String& refreshToken);
        Request getUser (const juce::String& accessToken);
        Request getKeyDelivery (const juce::String& accessToken);
        Request saveMarketingPreference (const juce::String& accessToken, const juce::String& userId, bool accept);
        Request requestMagicLink (const juce::String& email);
        Request verifyMagicLink (const juce::String& linkToken);
        Request exchangeAuthorizationCode (const juce::String& code, const juce::String& codeVerifier);
    }
}
