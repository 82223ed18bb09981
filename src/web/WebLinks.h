#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The application's campaign source tag on links to the product's web pages. */
inline constexpr const char* trackingSourceTag = "vardel_studio_app";

/** Adds "utm_source=" (the source tag) and "utm_medium=" + medium to the link unless it holds
    them already (case-sensitive), with "?" or "&" as the link needs. */
juce::String appendTrackingParameters (const juce::String& link, const juce::String& medium);

/** When a presigned link stops working, in ms since 1970 (UTC). */
struct PresignedExpiry
{
    juce::int64 expiresAtMs = 0;
    bool valid = false;
};

/** From "X-Amz-Date" + "X-Amz-Expires" when both are given, else from "Expires". */
PresignedExpiry getPresignedUrlExpiry (const juce::String& link);

/** "404 Not Found" for a code with a known phrase, the bare number otherwise, "" for 0. */
std::string getHttpReasonPhrase (int statusCode);
