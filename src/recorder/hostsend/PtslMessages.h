#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace vardel
{
    /** The protocol version every request header carries. */
    constexpr int ptslVersion = 2025;
    constexpr int ptslVersionMinor = 6;

    /** Task statuses the client interprets. */
    constexpr int ptslTaskCompleted = 3;
    constexpr int ptslTaskFailed = 4;

    /** One command of the catalogue: id, time-out and (for the fixed ones) the body. */
    struct PtslCommand
    {
        const char* name;
        int id;
        int timeoutMs;
    };

    namespace ptslCommands
    {
        constexpr PtslCommand registerConnection { "RegisterConnection", 70, 5000 };
        constexpr PtslCommand getVersion { "GetPTSLVersion", 55, 5000 };
        constexpr PtslCommand getTrackList { "GetTrackList", 3, 5000 };
        constexpr PtslCommand getTimelineSelection { "GetTimelineSelection", 82, 5000 };
        constexpr PtslCommand importAudio { "ImportAudioToClipList", 123, 60000 };
        constexpr PtslCommand spotClips { "SpotClipsByID", 124, 5000 };

        constexpr const char* trackListBody = R"({"track_filter_list":[{"filter":"TLFilter_Selected","is_inverted":false}]})";
        constexpr const char* timelineSelectionBody = R"({"location_type":"TLType_Samples"})";
    }

    /** A decoded answer. Fields that never arrive stay empty or 0; the rest is not used when
        valid is false. */
    struct PtslResponse
    {
        juce::String taskId;
        int commandId = 0;
        int taskStatus = 0;
        juce::String bodyJson;
        juce::String errorJson;
        bool valid = false;
    };

    /** The bytes of one Request: header (command id unless 0, version, session id unless empty,
        minor version), then the body unless empty. */
    std::string encodePtslRequest (int commandId, const juce::String& sessionId, const juce::String& bodyJson);

    PtslResponse decodePtslResponse (const void* bytes, size_t length);

    /** The first entry of a failed command's error text: its type and message, empty when absent. */
    struct PtslError
    {
        juce::String type;
        juce::String message;
    };

    PtslError parsePtslError (const juce::String& errorJson);

    /** Standard single-line JSON (control characters as \u00XX escapes); a void value gives "". */
    juce::String toJsonLine (const juce::var& value);
}
