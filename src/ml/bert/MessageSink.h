#pragma once

#include <string>

namespace vardel::ml::bert
{
    /** Where the encoder's progress lines and failure messages go: standard output and standard
        error for the C interface, elsewhere for callers that must not touch the process's streams. */
    class MessageSink
    {
    public:
        virtual ~MessageSink() = default;

        virtual void progress (const std::string& text) = 0;
        virtual void error (const std::string& text) = 0;

        void progressf (const char* format, ...) __attribute__ ((format (printf, 2, 3)));
        void errorf (const char* format, ...) __attribute__ ((format (printf, 2, 3)));
    };

    /** Progress to standard output (flushed at once), failures to standard error. */
    MessageSink& standardStreams();
}
