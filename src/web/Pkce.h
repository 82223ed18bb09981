#pragma once

#include <juce_core/juce_core.h>

/** The browser sign-in's proof key (S256) and its authorise address. */
namespace pkce
{
    /** The 66 unreserved characters a verifier is made of, in the order bytes map to them. */
    inline constexpr const char* verifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

    /** 64 characters from 64 random bytes (each byte mod 66); empty when the system's random
        generator failed. */
    juce::String generateCodeVerifier();

    /** The verifier of those 64 bytes. */
    juce::String verifierFromBytes (const juce::uint8* bytes, size_t numBytes);

    /** Base64url (no padding) of the verifier's SHA-256: 43 characters. */
    juce::String computeCodeChallenge (const juce::String& verifier);

    /** A random value that the redirect must bring back (hexadecimal); empty when the random
        generator failed. */
    juce::String generateState();

    /** The service's authorise page with response_type, code_challenge, code_challenge_method,
        client_id, redirect_uri and state, in this order. */
    juce::URL buildAuthorizeUrl (const juce::String& challenge, const juce::String& state);
}
