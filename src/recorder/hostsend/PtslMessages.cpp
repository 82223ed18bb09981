/*
 * Translates between the program's JUCE values and the protobuf messages of the scripting service,
 * whose bodies and errors are JSON text inside the message. On the way out, toJsonLine writes a
 * value as JSON and encodePtslRequest wraps it with the header; on the way back,
 * decodePtslResponse unpacks the bytes and parsePtslError picks the first error out of the error
 * text. The functions keep no state between calls.
 */
#include "recorder/hostsend/PtslMessages.h"
#include "core/BoundedJson.h"

#include "src/recorder/hostsend/ptsl.pb.h"

namespace vardel
{
namespace
{
    std::string toBytes (const juce::String& text)
    {
        return text.toStdString();
    }

    /** The service's texts as UTF-8; a byte that starts no valid sequence reads as U+FFFD. */
    juce::String fromBytes (const std::string& bytes)
    {
        if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        juce::String text;
        size_t i = 0;

        while (i < bytes.size())
        {
            const auto lead = (unsigned char) bytes[i];
            // The lead byte gives the length of the sequence: 0x41 gives 1, 0xC3 gives 2 (0xC3 >>
            // 5 is 6), and a stray continuation byte such as 0x80 gives 0. The length is a first
            // guess; the test below also checks that the sequence fits and is valid.
            const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;

            if (length > 0 && i + length <= bytes.size() && juce::CharPointer_UTF8::isValidString (bytes.data() + i, (int) length))
            {
                text += juce::String::fromUTF8 (bytes.data() + i, (int) length);
                i += length;
            }
            else
            {
                text += juce::String::charToString ((juce::juce_wchar) 0xFFFD);
                // Moves on by one byte only, so that a valid character right after a bad byte is
                // kept: the bytes 41 FF 42 read as A, U+FFFD, B.
                ++i;
            }
        }

        return text;
    }

    void writeJsonString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out << '"';

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                case '\t': out << "\\t"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                default:
                    if (c < 0x20)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        out << juce::String::charToString (c);
            }
        }

        out << '"';
    }

    // Calls itself for the members of objects and the elements of arrays, so nested values come
    // out on the same line. Members keep the order in which the object holds them, and empty
    // containers give {} and [].
    void writeJson (juce::MemoryOutputStream& out, const juce::var& value)
    {
        if (auto* object = value.getDynamicObject())
        {
            out << '{';
            bool first = true;

            for (const auto& property : object->getProperties())
            {
                if (! first)
                    out << ',';
                first = false;
                writeJsonString (out, property.name.toString());
                out << ':';
                writeJson (out, property.value);
            }

            out << '}';
        }
        else if (auto* array = value.getArray())
        {
            out << '[';

            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ',';
                writeJson (out, array->getReference (i));
            }

            out << ']';
        }
        else if (value.isString())
        {
            writeJsonString (out, value.toString());
        }
        else if (value.isVoid() || value.isUndefined())
        {
            out << "null";
        }
        else
        {
            // Numbers and booleans: JUCE writes these in standard form.
            out << juce::JSON::toString (value, true);
        }
    }
}

std::string encodePtslRequest (int commandId, const juce::String& sessionId, const juce::String& bodyJson)
{
    ptsl::Request request;
    auto* header = request.mutable_header();
    header->set_command (commandId);
    header->set_version (ptslVersion);
    header->set_session_id (toBytes (sessionId));
    header->set_version_minor (ptslVersionMinor);
    request.set_request_body_json (toBytes (bodyJson));

    std::string bytes;
    request.SerializeToString (&bytes);
    return bytes;
}

PtslResponse decodePtslResponse (const void* bytes, size_t length)
{
    PtslResponse decoded;
    ptsl::Response response;

    // ParseFromArray takes its length as an int, so a longer input is turned down before the cast
    // could change it. Both failures return the default response, with valid still false.
    if (length > (size_t) std::numeric_limits<int>::max() || ! response.ParseFromArray (bytes, (int) length))
        return decoded;

    decoded.taskId = fromBytes (response.header().task_id());
    decoded.commandId = response.header().command();
    decoded.taskStatus = response.header().status();
    decoded.bodyJson = fromBytes (response.response_body_json());
    decoded.errorJson = fromBytes (response.response_error_json());
    decoded.valid = true;
    return decoded;
}

PtslError parsePtslError (const juce::String& errorJson)
{
    const auto parsed = parseBoundedJson (errorJson);
    const auto* errors = parsed.getProperty ("errors", {}).getArray();

    if (errors == nullptr || errors->isEmpty())
        return {};

    // This refers into the parsed value, which therefore has to stay alive until both texts have
    // been read.
    const auto& first = errors->getReference (0);
    const auto text = [&first] (const char* key)
    {
        // A missing key gives an empty text by itself: an entry with only command_error_type still
        // yields its type, with an empty message.
        const auto value = first.getProperty (key, {});
        return value.isVoid() ? juce::String() : value.toString();
    };
    return { text ("command_error_type"), text ("command_error_message") };
}

juce::String toJsonLine (const juce::var& value)
{
    // writeJson would turn a void value into null. Stopping here leaves the text empty, so the
    // request carries no body; void values inside an object or array are still written as null.
    if (value.isVoid())
        return {};

    juce::MemoryOutputStream out;
    writeJson (out, value);
    return out.toString();
}
}
