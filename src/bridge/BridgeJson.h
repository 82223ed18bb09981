#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Writes a value as one line of JSON, laid out as the pages expect (": " after a key, ", "
    between items, numbers with at most 15 decimal places), and always valid JSON, where
    juce::JSON writes "undefined" and bare binary data: an undefined value (or a method) is
    left out of an object and written as null in an array or on its own, binary data becomes a
    base64 string, a non-finite number null, and an object that is not a DynamicObject null. */
std::string writeBridgeJson (const juce::var& value);
