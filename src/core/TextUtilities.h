#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

/** Writes the text and a line end to standard output at once (the product's console log). */
void printLine (const juce::String& text);

/** Byte count read from a size text such as "1.5 GB", "2mb", "512b" or "512". */
double parseSizeText (const juce::String& text);

/** Human-readable size: "0B", "1023B", "1KB", "1.5KB" ... up to "TB". */
juce::String formatByteSize (std::int64_t bytes);

/** One comparable number for a version text: "a.b" gives a*256 + b, otherwise
    a*65536 + b*256 + c from the first three parts ("," and "." both separate). */
int parseVersionNumber (const juce::String& text);

/** The file name of a path written with "/" or "\", without its last extension. */
juce::String getFileBaseName (const juce::String& path);

/** The text, or a copy shortened in the middle with "..." so that it fits the width. */
juce::String truncateTextToWidth (const juce::Font& font, const juce::String& text, int maximumWidth);

/** Bytes of a hexadecimal text; an odd final digit becomes the high nibble of the last byte.
    Throws std::invalid_argument for any character that is not a hexadecimal digit. */
std::vector<std::uint8_t> hexStringToBytes (const std::string& text);

/** True when both texts are equal and not empty; takes as long for any two texts of one length. */
bool equalInConstantTime (const std::string& a, const std::string& b);

/** The product's one rule for a name that comes from outside (a package slug, a thumbnail
    slug) and names a file or folder: 1 to 128 bytes of letters, digits, ".", "_" and "-",
    not starting with "." or "~". */
bool isSafeSlug (const juce::String& slug);
