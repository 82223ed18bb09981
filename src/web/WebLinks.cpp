/*
 * Works on links and status codes as plain text, without any request or shared state: it adds
 * campaign parameters to a link, works out when a presigned link expires, and words an HTTP
 * status. The expiry is read from the link's own query, either as a signing date plus a lifetime
 * or as an absolute time in seconds.
 */
#include "web/WebLinks.h"

#include <ctime>

namespace
{
    juce::String firstParameter (const juce::URL& url, const juce::String& name)
    {
        const auto& names = url.getParameterNames();
        // The false makes the match case-sensitive; of repeated names the first one counts.
        const int index = names.indexOf (name, false);
        return index >= 0 ? url.getParameterValues()[index] : juce::String();
    }

    bool isDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    /** A date of the form YYYYMMDDTHHMMSSZ, or nothing. */
    bool readAmzDate (const juce::String& date, juce::int64& millis)
    {
        if (date.length() != 16 || date[8] != 'T' || date[15] != 'Z' || ! isDigits (date.removeCharacters ("TZ")))
            return false;

        std::tm time {};
        // std::tm counts years from 1900 and months from 0, so "20240102T030405Z" gives year 124,
        // month 0 and day 2.
        time.tm_year = date.substring (0, 4).getIntValue() - 1900;
        time.tm_mon = date.substring (4, 6).getIntValue() - 1;
        time.tm_mday = date.substring (6, 8).getIntValue();
        time.tm_hour = date.substring (9, 11).getIntValue();
        time.tm_min = date.substring (11, 13).getIntValue();
        time.tm_sec = date.substring (13, 15).getIntValue();
        // timegm reads the fields as UTC, where mktime would apply the local time zone. The
        // example above becomes 1704164645000 ms.
        millis = (juce::int64) ::timegm (&time) * 1000;
        return true;
    }
}

juce::String appendTrackingParameters (const juce::String& link, const juce::String& medium)
{
    const auto source = juce::String ("utm_source=") + trackingSourceTag;
    const auto mediumPart = "utm_medium=" + medium;

    if (! link.contains ("utm_source="))
        return link + (link.containsChar ('?') ? "&" : "?") + source + "&" + mediumPart;

    // The link already holds a utm_source here, so its query has begun and "&" is the right
    // joiner.
    if (! link.contains ("utm_medium="))
        return link + "&" + mediumPart;

    return link;
}

PresignedExpiry getPresignedUrlExpiry (const juce::String& link)
{
    const juce::URL url (link);
    const auto date = firstParameter (url, "X-Amz-Date");
    const auto lifetime = firstParameter (url, "X-Amz-Expires");

    if (date.isNotEmpty() && lifetime.isNotEmpty())
    {
        juce::int64 signedAt = 0;

        // When both parameters are present but one is malformed, the result is invalid at once;
        // "Expires" is not tried instead.
        if (! isDigits (lifetime) || ! readAmzDate (date, signedAt))
            return {};

        // Signed at 1704164645000 ms with a lifetime of 3600 s, the link expires at 1704168245000
        // ms.
        return { signedAt + lifetime.getLargeIntValue() * 1000, true };
    }

    const auto expires = firstParameter (url, "Expires");

    if (isDigits (expires) && expires.getLargeIntValue() > 0)
        return { expires.getLargeIntValue() * 1000, true };

    return {};
}

std::string getHttpReasonPhrase (int statusCode)
{
    static const std::pair<int, const char*> phrases[] = {
        { 100, "Continue" }, { 101, "Switching Protocols" }, { 200, "OK" }, { 201, "Created" }, { 202, "Accepted" },
        { 206, "Partial Content" }, { 300, "Multiple Choices" }, { 301, "Moved Permanently" }, { 400, "Bad Request" },
        { 401, "Unauthorized" }, { 403, "Forbidden" }, { 404, "Not Found" }, { 408, "Request Timeout" },
        { 409, "Conflict" }, { 429, "Too Many Requests" }, { 500, "Internal Server Error" }, { 501, "Not Implemented" },
        { 502, "Bad Gateway" }, { 503, "Service Unavailable" }, { 511, "Network Authentication Required" },
    };

    if (statusCode == 0)
        return {};

    for (const auto& [code, phrase] : phrases)
        if (code == statusCode)
            return std::to_string (code) + " " + phrase;

    // A code outside the table, such as 418, still gives a text: "418".
    return std::to_string (statusCode);
}
