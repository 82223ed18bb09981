#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardel::service
{
    /** Everything the service signs, under one secret of this installation (32 random bytes in
        a file of the data folder, only its owner's): access tokens, download links and the
        sign-in page's form nonces. Each kind of thing is signed with a purpose of its own in
        front, so that no signature of one kind passes for another. */
    class TokenSigner
    {
    public:
        /** Reads the secret of the folder, making it the first time. */
        explicit TokenSigner (const std::filesystem::path& secretFile);

        /** "<user>.<expiry>.<signature>", all in base64url-safe characters. */
        std::string accessToken (std::int64_t userId, std::int64_t expiresAt) const;
        /** The user of a token that is well formed, signed here and not expired. */
        std::optional<std::int64_t> verifyAccessToken (const std::string& token, std::int64_t now) const;

        std::string sign (const std::string& purpose, const std::string& message) const;
        bool verify (const std::string& purpose, const std::string& message, const std::string& signature) const;

    private:
        std::vector<std::uint8_t> secret;
    };
}
