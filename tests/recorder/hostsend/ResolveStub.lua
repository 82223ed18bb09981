-- A stand-in for Resolve's scripting API: runs the placement script given as the first argument
-- against one project with one timeline and records what the script asked for.
-- Arguments: script, output folder, timecode, frame-rate setting, page.
local scriptPath, outFolder, timecode, frameRate, page = arg[1], arg[2], arg[3], arg[4], arg[5]

local function write(name, text)
    local file = assert(io.open(outFolder .. "/" .. name, "wb"))
    file:write(text)
    file:close()
end

local log = {}
local function note(line)
    log[#log + 1] = line
end

-- Nothing but the API may run.
os.execute = function() note("os.execute") return 0 end
io.popen = function() note("io.popen") return nil end
loadstring = function() note("loadstring") return nil end

local busy = {
    GetStart = function(self) return 1790 end,
    GetEnd = function(self) return 1900 end,
}

local trackCount = 2
local timeline = {
    GetSetting = function(self, key)
        if key == "timelineFrameRate" then return frameRate end
        return nil
    end,
    GetCurrentTimecode = function(self) return timecode end,
    GetTrackCount = function(self, kind) return trackCount end,
    GetItemListInTrack = function(self, kind, index)
        if index == 1 then return { busy } end
        return {}
    end,
    AddTrack = function(self, kind, subType)
        note("AddTrack " .. kind .. " " .. subType)
        trackCount = trackCount + 1
        return true
    end,
}

local clip = { GetStart = function(self) return 0 end }
local mediaPool = {
    ImportMedia = function(self, paths)
        write("imported-path", paths[1])
        note("ImportMedia " .. #paths)
        return { { name = "item" } }
    end,
    AppendToTimeline = function(self, infos)
        local info = infos[1]
        note("AppendToTimeline track=" .. info.trackIndex .. " frame=" .. info.recordFrame
             .. " media=" .. info.mediaType .. " start=" .. info.startFrame .. " end=" .. tostring(info.endFrame))
        return { clip }
    end,
}

local project = {
    GetCurrentTimeline = function(self) return timeline end,
    GetMediaPool = function(self) return mediaPool end,
    GetSetting = function(self, key) return nil end,
    InsertAudioToCurrentTrackAtPlayhead = function(self, path, first, count)
        write("imported-path", path)
        note("InsertAudio " .. first .. " " .. count)
        return true
    end,
}

resolve = {
    GetProjectManager = function(self)
        return { GetCurrentProject = function(self) return project end }
    end,
    GetCurrentPage = function(self) return page end,
    OpenPage = function(self, name)
        note("OpenPage " .. name)
        return true
    end,
}

dofile(scriptPath)
write("log", table.concat(log, "\n"))
