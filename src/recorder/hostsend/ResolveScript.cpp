/*
 * Holds the Lua program that places a recording in Resolve and turns it into a runnable script for
 * one audio file. The template is fixed text with placeholders where Lua expects a value;
 * fillResolveScript copies it piece by piece and puts in the path, sample count, channel count and
 * sample rate. The path passes through toLuaStringLiteral and the rate through formatSampleRate,
 * so that each piece is valid Lua where it lands. Nothing is run or written to disk here: the
 * result is a string.
 */
#include "recorder/hostsend/ResolveScript.h"


#include <cstdio>
#include <cstring>

namespace vardel
{
namespace
{
    // The path placeholder stands without quotes because its value brings its own. The page is
    // read before any page change, so each start page but edit takes the Fairlight way. Drop-frame
    // example: 00:10:00;00 at 29.97 is 600 * 30 = 18000 frame numbers, less 2 * (10 - 1) = 18, so
    // 17982. A clip of 96000 samples at 48000 Hz and 24 frames per second needs 48 frames; an item
    // that ends exactly on the playhead counts as in the way. The printed VARDEL_ lines are the
    // script's only report, so their wording is part of its contract.
    const char* const scriptText = R"LUA(--[[
    Vardel Studio Send

    Places one audio file on the timeline of the project open in DaVinci Resolve, at the playhead:
    on the Edit page on the first audio track that is free for the whole length of the clip (a new
    audio track when none is), on the Fairlight page on the selected track.

    Vardel Studio writes this script at each send and runs it with Resolve's script runner; it can
    also be run from Workspace > Scripts. It prints one line that says how it went:
        VARDEL_OK              the audio was placed
        VARDEL_ERR:<reason>    Resolve did not take it, for the reason given
        VARDEL_NO_RESOLVE      the script could not reach Resolve
]]

local audioFilePath = <<audioFilePath>>
local audioFileSampleCount = <<audioFileSampleCount>>
local audioFileChannelCount = <<audioFileChannelCount>>
local audioFileSampleRate = <<audioFileSampleRate>>

local function getResolveHandle()
    if resolve ~= nil then
        return resolve
    end
    if Resolve ~= nil then
        return Resolve()
    end
    return nil
end

-- The first run of digits and points ("29.97 DF" gives 29.97), or nil.
local function frameRateOf(setting)
    if setting == nil then
        return nil
    end
    return tonumber(string.match(tostring(setting), "[%d%.]+"))
end

-- Frames from hours:minutes:seconds:frames; a ";" anywhere marks drop frame.
local function timecodeToFrames(timecode, rate)
    local text = tostring(timecode or "")
    local dropFrame = string.find(text, ";", 1, true) ~= nil
    text = string.gsub(text, ";", ":")
    local h, m, s, f = string.match(text, "^(%d+):(%d+):(%d+):(%d+)$")
    if h == nil then
        print("Invalid timecode format")
        return 0
    end
    h, m, s, f = tonumber(h), tonumber(m), tonumber(s), tonumber(f)

    local seconds = h * 3600 + m * 60 + s
    local nominal = math.floor(rate + 0.5)
    if math.abs(rate - nominal) > 0.01 then
        local frames = seconds * nominal + f
        if dropFrame then
            -- Two frame numbers dropped per minute at 29.97 (four at 59.94), none in every tenth minute.
            local minutes = h * 60 + m
            frames = frames - (2 * nominal / 30) * (minutes - math.floor(minutes / 10))
        end
        return frames
    end
    return math.floor(seconds * rate + f + 0.5)
end

local function addAudioTrack(timeline)
    local kind = "stereo"
    if audioFileChannelCount == 1 then
        kind = "mono"
    end
    timeline:AddTrack("audio", kind)
    return timeline:GetTrackCount("audio")
end

-- Resolve does not place a clip over another: the track must be free over the whole span.
local function isTrackFree(timeline, index, first, last)
    local items = timeline:GetItemListInTrack("audio", index)
    if items == nil then
        return true
    end
    for _, item in pairs(items) do
        if item:GetStart() <= last and item:GetEnd() >= first then
            return false
        end
    end
    return true
end

local function findOrCreateFreeTrack(timeline, playhead, clipFrames)
    local count = timeline:GetTrackCount("audio") or 0
    for index = 1, count do
        if isTrackFree(timeline, index, playhead, playhead + clipFrames) then
            return index
        end
    end
    return addAudioTrack(timeline)
end

local function SpotToEditTimeline(project, timeline, playhead, rate)
    local clipFrames = math.ceil(audioFileSampleCount / audioFileSampleRate * rate)
    local track = findOrCreateFreeTrack(timeline, playhead, clipFrames)
    local mediaPool = project:GetMediaPool()
    local imported = mediaPool:ImportMedia({ audioFilePath })
    if imported == nil or imported[1] == nil then
        return "it couldn't import the audio file"
    end
    local placed = mediaPool:AppendToTimeline({ {
        mediaPoolItem = imported[1],
        startFrame = 0,
        mediaType = 2,
        trackIndex = track,
        recordFrame = playhead,
    } })
    if placed == nil or placed[1] == nil or placed[1]:GetStart() == nil then
        return "it couldn't add the clip to the timeline"
    end
    return nil
end

-- Fairlight inserts on the selected track, so there must be one.
local function SpotToFairlight(handle, project, timeline)
    if (timeline:GetTrackCount("audio") or 0) == 0 then
        addAudioTrack(timeline)
    end
    handle:OpenPage("fairlight")
    if not project:InsertAudioToCurrentTrackAtPlayhead(audioFilePath, 0, audioFileSampleCount) then
        return "select an audio track in Fairlight, then send again"
    end
    return nil
end

-- The reason the audio was not placed, nil when it was; false when Resolve is out of reach.
local function place()
    local handle = getResolveHandle()
    if handle == nil then
        return false
    end

    local manager = handle:GetProjectManager()
    local project = nil
    if manager ~= nil then
        project = manager:GetCurrentProject()
    end
    if project == nil then
        return "open a project, then send again"
    end

    -- Reading the playhead needs a page with a timeline.
    local page = handle:GetCurrentPage()
    if page ~= "edit" then
        handle:OpenPage("fairlight")
    end

    local timeline = project:GetCurrentTimeline()
    if timeline == nil then
        return "open a timeline, then send again"
    end

    local rate = frameRateOf(timeline:GetSetting("timelineFrameRate"))
        or frameRateOf(project:GetSetting("timelineFrameRate"))
        or 24.0
    local playhead = timecodeToFrames(timeline:GetCurrentTimecode(), rate)

    if page == "edit" then
        return SpotToEditTimeline(project, timeline, playhead, rate)
    end
    return SpotToFairlight(handle, project, timeline)
end

local reason = place()
if reason == false then
    print("VARDEL_NO_RESOLVE")
elseif reason == nil then
    print("VARDEL_OK")
else
    print("VARDEL_ERR:" .. reason)
end
)LUA";

    // Writes the rate without trailing zeros, so 48000.0 becomes 48000 and 44100.0 becomes 44100.
    // The format keeps at most six significant digits; from a million up it changes to exponent
    // form, which Lua also reads as a number.
    juce::String formatSampleRate (double sampleRate)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%g", sampleRate);
        return text;
    }
}

const juce::String& getResolveScriptTemplate()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The pointer type tells JUCE to read the bytes as UTF-8.
    static const juce::String text { juce::CharPointer_UTF8 (scriptText) };
    return text;
}

// Works character by character in a single pass, so a backslash added as an escape is not escaped
// again. The path C:\a"b.wav comes out as "C:\\a\"b.wav", with the outer quotes included.
juce::String toLuaStringLiteral (const juce::String& text)
{
    juce::String literal ("\"");

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            // Without the doubling, Lua would read the \n in C:\new.wav as a line feed and look
            // for another file.
            case '\\': literal << "\\\\"; break;
            case '"':  literal << "\\\""; break;
            // A raw line break is not allowed inside a quoted Lua string, so leaving it in would
            // keep the whole script from loading.
            case '\n': literal << "\\n"; break;
            case '\r': literal << "\\r"; break;
            // Other characters need no escape; letters outside ASCII go in unchanged.
            default:   literal << juce::String::charToString (c);
        }
    }

    return literal + "\"";
}

// Searches only the template, never the text already put in. A file named
// <<audioFileChannelCount>>.wav therefore keeps its name, which replacing one placeholder after
// another over the whole text would not ensure.
juce::String fillResolveScript (const juce::String& scriptTemplate, const juce::String& path,
                                juce::int64 sampleCount, int channelCount, double sampleRate)
{
    // The order of the rows does not matter, since the placeholder that comes first in the
    // template is taken each time. No name is the start of another, so two rows cannot match at
    // the same place.
    const std::pair<const char*, juce::String> values[] {
        { "<<audioFilePath>>", toLuaStringLiteral (path) },
        { "<<audioFileSampleCount>>", juce::String (sampleCount) },
        { "<<audioFileChannelCount>>", juce::String (channelCount) },
        { "<<audioFileSampleRate>>", formatSampleRate (sampleRate) },
    };

    juce::String filled;
    // Index in the template of the first character not yet copied; it only moves forward, so the
    // loop ends.
    int position = 0;

    for (;;)
    {
        int next = -1;
        const std::pair<const char*, juce::String>* found = nullptr;

        for (const auto& value : values)
        {
            const auto at = scriptTemplate.indexOf (position, value.first);
            // Keeps the nearest match at or after position. A placeholder that occurs twice is
            // found again in a later round and filled both times.
            if (at >= 0 && (next < 0 || at < next))
            {
                next = at;
                found = &value;
            }
        }

        if (found == nullptr)
            break;

        filled << scriptTemplate.substring (position, next) << found->second;
        // Steps over the placeholder itself. The names are plain ASCII, so bytes and characters
        // count the same: the 17 characters of <<audioFilePath>> found at index 10 put position at
        // 27.
        position = next + (int) std::strlen (found->first);
    }

    // Adds what follows the last placeholder; a template without any comes back unchanged.
    return filled + scriptTemplate.substring (position);
}
}
