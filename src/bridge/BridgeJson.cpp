/*
 * Turns a tree of juce::var values into JSON text in one recursive pass that appends to a single
 * string. append() chooses by the value's type and passes text, object keys and Base64 to
 * appendString() and doubles to appendDouble(). Nothing reports a failure: a value without a JSON
 * form becomes null or, inside an object, is left out.
 */
#include "bridge/BridgeJson.h"

#include <charconv>
#include <cmath>

namespace
{
    constexpr int maximumDepth = 64;
    constexpr int maximumDecimalPlaces = 15;

    bool isLeftOut (const juce::var& value)
    {
        return value.isUndefined() || value.isMethod();
    }

    void appendString (std::string& out, const juce::String& text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';

        for (const char* p = text.toRawUTF8(); *p != 0; ++p)
        {
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test
            // for control characters below.
            const auto c = (unsigned char) *p;
            switch (c)
            {
                case '"':  out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                    {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    }
                    else
                    {
                        out += (char) c;   // UTF-8 passes through
                    }
            }
        }

        out += '"';
    }

    void appendDouble (std::string& out, double d)
    {
        if (! std::isfinite (d))
        {
            out += "null";
            return;
        }

        char buffer[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, with '.' in any locale.
        auto result = std::to_chars (buffer, buffer + sizeof (buffer), d);
        std::string text (buffer, result.ptr);

        // Only plain decimals with too many places are rewritten: 0.30000000000000004 has 17,
        // becomes 0.300000000000000 and is trimmed to 0.3. Text with an exponent stays as it is.
        const auto dot = text.find ('.');
        if (dot != std::string::npos && text.find_first_of ("eE") == std::string::npos
            && text.size() - dot - 1 > (size_t) maximumDecimalPlaces)
        {
            result = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::fixed, maximumDecimalPlaces);
            text.assign (buffer, result.ptr);
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
            if (text == "-0")
                text = "0";
        }

        out += text;
    }

    void append (std::string& out, const juce::var& value, int depth)
    {
        // The root has depth 0, so a value nested 65 levels down is written as null. This bounds
        // the recursion, even for an object that contains itself.
        if (depth > maximumDepth || value.isVoid() || isLeftOut (value))
        {
            out += "null";
        }
        else if (value.isBool())
        {
            out += (bool) value ? "true" : "false";
        }
        else if (value.isInt() || value.isInt64())
        {
            out += std::to_string ((juce::int64) value);
        }
        else if (value.isDouble())
        {
            appendDouble (out, (double) value);
        }
        else if (value.isString())
        {
            appendString (out, value.toString());
        }
        else if (auto* array = value.getArray())
        {
            out += '[';
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                // An undefined item is not skipped, so the items after it keep their index.
                append (out, array->getReference (i), depth + 1);
            }
            out += ']';
        }
        else if (auto* block = value.getBinaryData())
        {
            appendString (out, juce::Base64::toBase64 (block->getData(), block->getSize()));
        }
        else if (auto* object = value.getDynamicObject())
        {
            out += '{';
            // A flag and not a position decides on the comma, since the first properties may be
            // left out.
            bool first = true;
            for (const auto& property : object->getProperties())
            {
                if (isLeftOut (property.value))
                    continue;
                if (! first)
                    out += ", ";
                first = false;
                appendString (out, property.name.toString());
                out += ": ";
                append (out, property.value, depth + 1);
            }
            out += '}';
        }
        else
        {
            out += "null";
        }
    }
}

std::string writeBridgeJson (const juce::var& value)
{
    std::string out;
    append (out, value, 0);
    return out;
}
