/*
 * Formats printf-style messages into strings and hands them to a sink's virtual progress or error,
 * and supplies one shared sink over the process's standard streams.
 */
#include "ml/bert/MessageSink.h"

#include <cstdarg>
#include <cstdio>

namespace vardel::ml::bert
{
namespace
{
    std::string formatText (const char* format, std::va_list args)
    {
        std::va_list copy;
        // Measuring consumes an argument list, so it works on a copy and leaves args for the real
        // formatting.
        va_copy (copy, args);
        const int length = std::vsnprintf (nullptr, 0, format, copy);
        va_end (copy);

        // An empty or failed format gives an empty string, which the sink still receives.
        if (length <= 0)
            return {};

        std::string text ((size_t) length, '\0');
        // The extra byte is for the terminator, which lands on the string's own.
        std::vsnprintf (text.data(), text.size() + 1, format, args);
        return text;
    }

    class StandardStreams final : public MessageSink
    {
    public:
        void progress (const std::string& text) override
        {
            std::fputs (text.c_str(), stdout);
            std::fflush (stdout);
        }

        void error (const std::string& text) override
        {
            std::fputs (text.c_str(), stderr);
        }
    };
}

void MessageSink::progressf (const char* format, ...)
{
    std::va_list args;
    va_start (args, format);
    auto text = formatText (format, args);
    va_end (args);
    progress (text);
}

void MessageSink::errorf (const char* format, ...)
{
    std::va_list args;
    va_start (args, format);
    auto text = formatText (format, args);
    va_end (args);
    error (text);
}

MessageSink& standardStreams()
{
    static StandardStreams streams;
    return streams;
}
}
