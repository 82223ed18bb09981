/*
 * Wraps libsodium in functions that take and return standard strings and byte vectors: random
 * tokens, base64url, hex, SHA-256, HMAC and password hashes. initialise has to succeed before the
 * rest is used. After that, failures show in the return value, as false or an empty string, so
 * callers must look at it.
 */
#include "service/Crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace vardel::service::crypto
{
void initialise()
{
    // A repeated call returns 1, not an error, so only a negative result counts as failure.
    if (sodium_init() < 0)
        throw std::runtime_error ("libsodium could not start");
}

std::vector<std::uint8_t> randomBytes (std::size_t count)
{
    std::vector<std::uint8_t> bytes (count);
    randombytes_buf (bytes.data(), bytes.size());
    return bytes;
}

// 32 bytes are 256 bits, which at 6 bits a character makes 43 characters.
std::string randomToken()
{
    return base64Url (randomBytes (32));
}

std::string base64Url (const std::uint8_t* data, std::size_t size)
{
    constexpr auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length from libsodium counts the closing zero byte, 44 for 32 bytes; the resize below
    // cuts the text back to the 43 that matter.
    std::string text (sodium_base64_encoded_len (size, variant), '\0');
    sodium_bin2base64 (text.data(), text.size(), data, size, variant);
    text.resize (text.find ('\0'));
    return text;
}

std::string base64Url (const std::vector<std::uint8_t>& bytes)
{
    return base64Url (bytes.data(), bytes.size());
}

bool fromBase64Url (std::string_view text, std::vector<std::uint8_t>& bytes)
{
    // Empty text is refused here, although it would decode to zero bytes.
    if (text.empty())
    {
        bytes.clear();
        return false;
    }

    // Four characters decode to three bytes, so a buffer as long as the text is always enough; it
    // is cut to the real length at the end.
    bytes.assign (text.size(), 0);
    std::size_t length = 0;
    const char* end = nullptr;

    // Given an end pointer, libsodium reports where it stopped instead of failing on leftover
    // characters. The comparison with the end of the text is therefore what refuses "QUJD!".
    if (sodium_base642bin (bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                           sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0
        || end != text.data() + text.size())
    {
        bytes.clear();
        return false;
    }

    bytes.resize (length);
    return true;
}

std::string hex (const std::uint8_t* data, std::size_t size)
{
    // Two digits a byte plus the zero byte that libsodium writes, which is then removed.
    std::string text (size * 2 + 1, '\0');
    sodium_bin2hex (text.data(), text.size(), data, size);
    text.pop_back();
    return text;
}

std::string sha256Hex (std::string_view text)
{
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (text.data()), text.size());
    return hex (digest, sizeof (digest));
}

// Encodes the raw digest and not its hex form, as PKCE demands; the result has 43 characters.
std::string s256 (std::string_view verifier)
{
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (verifier.data()), verifier.size());
    return base64Url (digest, sizeof (digest));
}

// Two empty texts count as equal, so a caller for whom empty means "none" has to check that first.
bool equalInConstantTime (std::string_view a, std::string_view b)
{
    // The lengths of what is compared here (digests, fixed-size tokens) are no secret.
    return a.size() == b.size() && (a.empty() || sodium_memcmp (a.data(), b.data(), a.size()) == 0);
}

std::vector<std::uint8_t> hmac (const std::vector<std::uint8_t>& key, std::string_view message)
{
    std::vector<std::uint8_t> tag (crypto_auth_hmacsha256_BYTES);
    // The multi-part form is told the key's length, where the one-call form assumes 32 bytes.
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init (&state, key.data(), key.size());
    crypto_auth_hmacsha256_update (&state, reinterpret_cast<const unsigned char*> (message.data()), message.size());
    crypto_auth_hmacsha256_final (&state, tag.data());
    return tag;
}

bool verifyHmac (const std::vector<std::uint8_t>& key, std::string_view message, const std::vector<std::uint8_t>& tag)
{
    // The comparison below reads as many bytes as the tag has from both buffers, so the lengths
    // must agree first.
    if (tag.size() != crypto_auth_hmacsha256_BYTES)
        return false;

    const auto expected = hmac (key, message);
    return sodium_memcmp (expected.data(), tag.data(), tag.size()) == 0;
}

// The string carries its own random salt and limits, so hashing the same password twice gives
// different results. Check one with verifyPassword, not by comparing strings.
std::string hashPassword (std::string_view password)
{
    char stored[crypto_pwhash_STRBYTES];

    if (crypto_pwhash_str (stored, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                           crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};

    return stored;
}

bool verifyPassword (const std::string& storedHash, std::string_view password)
{
    // An empty hash matches no password. That covers both a failed hashPassword and the empty
    // default of the accounts table's password_hash.
    return ! storedHash.empty() && crypto_pwhash_str_verify (storedHash.c_str(), password.data(), password.size()) == 0;
}
}
