/*
 * Checks how the encrypted API key is decrypted, and that nothing is sent without a usable one.
 * One table of ciphertexts and decryption keys feeds two tests: the first calls
 * decryptDeliveredKey alone, the second passes the same row through the generator and then the
 * image captioner, both talking to one fake service. The generator tells the kinds of failure
 * apart by status and message, while the captioner has a single error text for them.
 */
#include "ml/ambience/ImageCaptioner.h"
#include "ml/ambience/LanguageModelService.h"
#include "support/AmbienceFixtures.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
    // One pair of inputs with its outcome. Either key or message is filled, depending on failure;
    // on failure the key is expected to be empty as well.
    struct KeyCase
    {
        const char* name;
        juce::String encrypted;
        juce::String decryptionKey;
        KeyFailure failure;
        juce::String key;          // when it decrypts
        std::string message;       // when it fails
    };

    const juce::String fullKey = delivered_key::decryptionKey;

    std::vector<KeyCase> keyCases()
    {
        auto badPadding = delivered_key::encrypted;
        // Replaces the last byte, written as two hex digits, with 03, or with 04 if it was 03
        // already. The choice makes sure that the text really changes, while its length and its
        // digits stay valid, so the fault shows only when the decryption is finalised.
        badPadding = badPadding.dropLastCharacters (2) + (badPadding.endsWith ("03") ? "04" : "03");
        // The two letters take the place of characters 32 and 33, just after the IV, so the length
        // stays right and only the hex decoding can object.
        const auto notHexInside = delivered_key::iv + "zz" + delivered_key::encrypted.substring (34);

        return {
            { "DecryptsOpensslCiphertext", delivered_key::encrypted, fullKey, KeyFailure::none, delivered_key::plaintext, {} },
            { "LongPlaintextIsCut", delivered_key::encryptedLong, fullKey, KeyFailure::none, juce::String::repeatedString ("k", 108), {} },
            { "EmptyText", {}, fullKey, KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "RevokedInCapitals", "REVOKED", fullKey, KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "IvOf31Digits", delivered_key::iv.substring (0, 31), fullKey, KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "MissingSetting", delivered_key::encrypted, {}, KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "SettingOf63Digits", delivered_key::encrypted, fullKey.substring (0, 63), KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "LineBreakInPlaintext", delivered_key::encryptedWithLineBreak, fullKey, KeyFailure::notAvailable, {}, keyNotAvailableMessage },
            { "BadPadding", badPadding, fullKey, KeyFailure::cipher, {}, "TextToAssets: Could not finalise decryption" },
            { "NotHexadecimal", notHexInside, fullKey, KeyFailure::notHexadecimal, {}, "Input string contains invalid hexadecimal characters." },
        };
    }

    class KeyTable : public ::testing::TestWithParam<KeyCase> {};
}

TEST_P (KeyTable, DecryptsOrRefusesBeforeAnyCipherCall)
{
    const auto& c = GetParam();
    const auto result = decryptDeliveredKey (c.encrypted, c.decryptionKey);
    EXPECT_EQ (result.failure, c.failure);
    EXPECT_EQ (result.key, c.key);
    if (c.failure != KeyFailure::none)
    {
        EXPECT_EQ (result.message, c.message);
    }
    if (c.failure == KeyFailure::cipher)
    {
        // With value_or a missing code becomes 0 and fails the comparison, where reading an empty
        // optional could throw or be undefined.
        EXPECT_EQ (result.evpErrorCode.value_or (0), 478150756ul);
    }
}

INSTANTIATE_TEST_SUITE_P (LanguageModelKey, KeyTable, ::testing::ValuesIn (keyCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The generator sends nothing for a key it cannot use, and reports it by status; the captioner
// by its error text.
TEST_P (KeyTable, GeneratorAndCaptionerSendOnlyWithAKey)
{
    const auto& c = GetParam();
    AmbienceGeneratorRig rig;
    // Set before make() and settings() are called, so that both are given a rig that already holds
    // this row's decryption key.
    rig.keyDecryptionKey = c.decryptionKey;
    auto& generator = rig.make ({});
    rig.answerWith (R"({"labels": ["a", "b", "c", "d"], "assets": ["w", "x", "y", "z"]})");
    generator.encryptedApiKey = c.encrypted;
    const auto settings = rig.settings();

    const auto result = generator.generateAmbience ("rain");
    // A key that is missing or will not decrypt shares status 3 with the service errors; only bad
    // hex digits have a status of their own, 7.
    switch (c.failure)
    {
        case KeyFailure::none:           EXPECT_EQ (result.status, 0) << result.message; break;
        case KeyFailure::notAvailable:   EXPECT_EQ (result.status, 3); break;
        case KeyFailure::cipher:         EXPECT_EQ (result.status, 3); break;
        case KeyFailure::notHexadecimal: EXPECT_EQ (result.status, 7); break;
    }
    if (c.failure != KeyFailure::none)
    {
        EXPECT_EQ (result.message.toStdString(), c.message);
        EXPECT_EQ (rig.requestCount(), 0u);
    }
    if (c.failure == KeyFailure::cipher)
    {
        EXPECT_EQ (result.details.at ("evpErrorCode"), "478150756");
    }

    ImageCaptioner captioner;
    captioner.encryptedApiKey = c.encrypted;
    captioner.service = settings;
    // The generator has sent a request in the rows that succeed. Without this the count below
    // would include it and come to 2 instead of 1.
    rig.service.clearReceived();
    juce::String response;
    const auto error = captioner.sendRequest ("{}", response);
    // sendRequest reports success by an empty string, so an empty error must go together with a
    // key that decrypts.
    EXPECT_EQ (error.isEmpty(), c.failure == KeyFailure::none) << error;
    if (c.failure != KeyFailure::none)
    {
        EXPECT_EQ (error, "Failed to decrypt API key");
        EXPECT_EQ (rig.requestCount(), 0u);
    }
    else
    {
        // Stops the test if nothing arrived, since the next line takes the first received request.
        ASSERT_EQ (rig.requestCount(), 1u);
        EXPECT_TRUE (rig.service.receivedAt ("/v1/messages")[0].hasLine ("x-api-key: " + c.key.toStdString()));
    }
}
