/*
 * Makes the values a browser sign-in starts with. The caller generates a verifier and a state,
 * hashes the verifier into a challenge and puts challenge and state into the authorise address.
 * The verifier is not part of that address, so the caller has to keep it for the token request.
 */
#include "web/Pkce.h"

#include "web/RepoCache.h"
#include "web/WebRequest.h"

#include <juce_cryptography/juce_cryptography.h>

#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace pkce
{
namespace
{
    constexpr size_t verifierLength = 64;
    constexpr int stateBytes = 32;
}

juce::String verifierFromBytes (const juce::uint8* bytes, size_t numBytes)
{
    const auto alphabetSize = std::strlen (verifierAlphabet);
    juce::String verifier;
    verifier.preallocateBytes (numBytes + 1);

    // The remainder picks the character: byte 65 gives "~", byte 66 wraps to "A".
    for (size_t i = 0; i < numBytes; ++i)
        verifier += juce::String::charToString ((juce::juce_wchar) verifierAlphabet[bytes[i] % alphabetSize]);

    return verifier;
}

juce::String generateCodeVerifier()
{
    // No weaker generator stands in: without good random bytes there is no sign-in to start.
    std::array<unsigned char, verifierLength> bytes {};

    // Callers must check for the empty result, because computeCodeChallenge would hash an empty
    // verifier like any other.
    if (RAND_bytes (bytes.data(), (int) bytes.size()) != 1)
        return {};

    return verifierFromBytes (bytes.data(), bytes.size());
}

juce::String computeCodeChallenge (const juce::String& verifier)
{
    const auto digest = juce::SHA256 (verifier.toUTF8()).getRawData();
    // The 32 digest bytes encode to 44 characters ending in one "=", which leaves 43.
    return juce::Base64::toBase64 (digest.getData(), digest.getSize())
               .replaceCharacter ('+', '-')
               .replaceCharacter ('/', '_')
               .removeCharacters ("=");
}

juce::String generateState()
{
    return RepoCache::randomHex (stateBytes);
}

juce::URL buildAuthorizeUrl (const juce::String& challenge, const juce::String& state)
{
    const auto& addresses = vsweb::serviceAddresses();
    return juce::URL (addresses.oauthAuthorizeUrl)
               .withParameter ("response_type", "code")
               .withParameter ("code_challenge", challenge)
               .withParameter ("code_challenge_method", "S256")
               .withParameter ("client_id", addresses.oauthClientId)
               .withParameter ("redirect_uri", addresses.oauthRedirectUri)
               .withParameter ("state", state);
}
}
