#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::service::crypto
{
    /** Starts libsodium; every other function here needs it. Throws when it cannot start. */
    void initialise();

    std::vector<std::uint8_t> randomBytes (std::size_t count);

    /** A random token of 32 bytes, as base64url without padding. */
    std::string randomToken();

    std::string base64Url (const std::uint8_t* data, std::size_t size);
    std::string base64Url (const std::vector<std::uint8_t>& bytes);
    /** Empty on bad input (any character outside the base64url alphabet). */
    bool fromBase64Url (std::string_view text, std::vector<std::uint8_t>& bytes);

    std::string hex (const std::uint8_t* data, std::size_t size);

    /** SHA-256 of the text, in hex: how stored tokens are kept. */
    std::string sha256Hex (std::string_view text);

    /** The PKCE S256 transform: base64url (SHA-256 (verifier)). */
    std::string s256 (std::string_view verifier);

    bool equalInConstantTime (std::string_view a, std::string_view b);

    /** HMAC-SHA256 of the message under the 32-byte key. */
    std::vector<std::uint8_t> hmac (const std::vector<std::uint8_t>& key, std::string_view message);
    bool verifyHmac (const std::vector<std::uint8_t>& key, std::string_view message, const std::vector<std::uint8_t>& tag);

    /** crypto_pwhash_str at the interactive limits; empty when it could not allocate. */
    std::string hashPassword (std::string_view password);
    bool verifyPassword (const std::string& storedHash, std::string_view password);
}
