/*
 * Checks the pure link helpers with tables of inputs and exact results: adding tracking parameters
 * to a link, reading when a presigned link expires, and naming HTTP status codes. No service or
 * message loop is involved. Each failure prints the input of its row, so a row can be added
 * without further code.
 */
#include "web/WebLinks.h"

#include <gtest/gtest.h>

TEST (WebLinks, TrackingParametersAreAddedOnceWithTheRightSeparator)
{
    const juce::String source = juce::String ("utm_source=") + trackingSourceTag;
    struct Case { const char* link; juce::String expected; };
    // Each parameter is looked up on its own, and its name is case-sensitive: utm_medium=b alone
    // does not count as the source, and UTM_SOURCE does not stop utm_source from being added. A
    // link that already has a question mark gets "&", even directly after it, hence "?&".
    for (const auto& c : { Case { "https://x.test/privacy/", "https://x.test/privacy/?" + source + "&utm_medium=login" },
                           Case { "https://x.test/p?a=1", "https://x.test/p?a=1&" + source + "&utm_medium=login" },
                           Case { "https://x.test/p?", "https://x.test/p?&" + source + "&utm_medium=login" },
                           Case { "https://x.test/p?utm_source=mail", "https://x.test/p?utm_source=mail&utm_medium=login" },
                           Case { "https://x.test/p?utm_source=a&utm_medium=b", "https://x.test/p?utm_source=a&utm_medium=b" },
                           Case { "https://x.test/p?utm_medium=b", "https://x.test/p?utm_medium=b&" + source + "&utm_medium=login" },
                           Case { "https://x.test/p?UTM_SOURCE=a", "https://x.test/p?UTM_SOURCE=a&" + source + "&utm_medium=login" } })
        EXPECT_EQ (appendTrackingParameters (c.link, "login"), c.expected) << c.link;

    EXPECT_EQ (appendTrackingParameters ("https://x.test/", "a b"), "https://x.test/?" + source + "&utm_medium=a b") << "no escaping";
}

TEST (WebLinks, PresignedExpiryReadsTheSignedDateOrTheExpiresTime)
{
    struct Case { const char* query; juce::int64 expected; bool valid; };
    // With both X-Amz fields present the expiry is date plus seconds: 1735689600 + 3600 =
    // 1735693200 s, given in milliseconds. If either of the two is malformed the result is
    // invalid, and Expires=100 is not used instead. Expires counts when one of the pair is missing
    // or its name differs in case; the first of two Expires wins, and it must be a positive whole
    // number.
    for (const auto& c : { Case { "X-Amz-Date=20250101T000000Z&X-Amz-Expires=3600", 1735693200000, true },
                           Case { "X-Amz-Expires=60&X-Amz-Date=20240229T235959Z", 1709251259000, true },
                           Case { "X-Amz-Date=20250101T00000Z&X-Amz-Expires=3600&Expires=100", 0, false },
                           Case { "X-Amz-Date=202501010T00000Z&X-Amz-Expires=3600&Expires=100", 0, false },
                           Case { "X-Amz-Date=20250101T0000a0Z&X-Amz-Expires=3600", 0, false },
                           Case { "X-Amz-Date=20250101T000000Z&X-Amz-Expires=%2B3600&Expires=100", 0, false },
                           Case { "Expires=1700000000", 1700000000000, true },
                           Case { "Expires=0", 0, false },
                           Case { "Expires=-5", 0, false },
                           Case { "Expires=12ab", 0, false },
                           Case { "Expires=", 0, false },
                           Case { "", 0, false },
                           Case { "X-Amz-Date=20250101T000000Z&Expires=42", 42000, true },
                           Case { "X-Amz-Expires=3600&Expires=43", 43000, true },
                           Case { "x-amz-date=20250101T000000Z&X-Amz-Expires=3600&Expires=44", 44000, true },
                           Case { "Expires=45&Expires=99", 45000, true } })
    {
        const auto expiry = getPresignedUrlExpiry (juce::String ("https://bucket.test/file.zip?") + c.query);
        EXPECT_EQ (expiry.valid, c.valid) << c.query;
        // Rows that are not valid carry 0 as a filler, so their time is not compared.
        if (c.valid)
        {
            EXPECT_EQ (expiry.expiresAtMs, c.expected) << c.query;
        }
    }
}

TEST (WebLinks, ReasonPhrasesForKnownCodesOnly)
{
    struct Case { int code; const char* expected; };
    // A code without a phrase comes back as its bare number, even -1, while 0 gives an empty text.
    for (const auto& c : { Case { 0, "" }, Case { 200, "200 OK" }, Case { 404, "404 Not Found" },
                           Case { 429, "429 Too Many Requests" }, Case { 511, "511 Network Authentication Required" },
                           Case { 204, "204" }, Case { 302, "302" }, Case { 418, "418" }, Case { -1, "-1" } })
        EXPECT_EQ (getHttpReasonPhrase (c.code), c.expected) << c.code;
}
