/*
 * Signs and checks messages with an HMAC under one secret, read from a file or created there.
 * Access tokens are built on the same sign and verify pair and carry their user and expiry in
 * plain text, so checking one needs only the secret and the current time.
 */
#include "service/TokenSigner.h"

#include "service/Crypto.h"
#include "service/ServiceFolders.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vardel::service
{
namespace
{
    constexpr std::size_t secretBytes = 32;

    bool parseNumber (std::string_view text, std::int64_t& value)
    {
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        // The number must fill the whole text: "12x" parses as 12 but leaves end short of the x,
        // so it fails.
        return error == std::errc() && end == text.data() + text.size() && ! text.empty();
    }
}

TokenSigner::TokenSigner (const std::filesystem::path& secretFile)
{
    {
        std::ifstream in (secretFile, std::ios::binary);
        secret.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    // A missing file reads as empty and lands here too. A new secret invalidates every signature
    // made under an earlier one.
    if (secret.size() != secretBytes)
    {
        secret = crypto::randomBytes (secretBytes);
        if (! writePrivateFile (secretFile, std::string (secret.begin(), secret.end())))
            throw std::runtime_error ("cannot write " + secretFile.string());
    }
}

std::string TokenSigner::sign (const std::string& purpose, const std::string& message) const
{
    return crypto::base64Url (crypto::hmac (secret, purpose + '\n' + message));
}

bool TokenSigner::verify (const std::string& purpose, const std::string& message, const std::string& signature) const
{
    std::vector<std::uint8_t> tag;
    return crypto::fromBase64Url (signature, tag) && crypto::verifyHmac (secret, purpose + '\n' + message, tag);
}

std::string TokenSigner::accessToken (std::int64_t userId, std::int64_t expiresAt) const
{
    const auto message = std::to_string (userId) + "." + std::to_string (expiresAt);
    return message + "." + sign ("access", message);
}

std::optional<std::int64_t> TokenSigner::verifyAccessToken (const std::string& token, std::int64_t now) const
{
    // The message has a dot of its own, so the split is at the last: "7.1700.abc" gives "7.1700"
    // and "abc".
    const auto lastDot = token.rfind ('.');
    if (lastDot == std::string::npos || token.size() > 256)
        return std::nullopt;

    const auto message = token.substr (0, lastDot);
    if (! verify ("access", message, token.substr (lastDot + 1)))
        return std::nullopt;

    const auto dot = message.find ('.');
    std::int64_t userId = 0, expiresAt = 0;
    // A token is already expired in the second that equals its expiry.
    if (dot == std::string::npos || ! parseNumber (std::string_view (message).substr (0, dot), userId)
        || ! parseNumber (std::string_view (message).substr (dot + 1), expiresAt) || now >= expiresAt)
        return std::nullopt;

    return userId;
}
}
