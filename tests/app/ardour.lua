-- Run by ardour7-lua from tests/app/ardour.test.sh: a session with one MIDI track that has the
-- named VST3 plug-in as its instrument, its MIDI input fed by the JACK port given, input
-- monitoring on. After three seconds it prints the track's peak meter, one line a channel:
-- "meter audio <dBFS>" or "meter midi <level>". Given "save" instead of a port, it prints the
-- ids of the track and of its plug-in ("track <id>", "plugin <id>") and saves the session, for
-- Ardour's window to open.
local plugin_name, folder, source_port = arg[1], arg[2], arg[3]

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local session = create_session (folder, "probe", 48000)
assert (session, "no session")

local info = ARDOUR.LuaAPI.new_plugin_info (plugin_name, ARDOUR.PluginType.VST3)
assert (not info:isnil (), "Ardour knows no VST3 plug-in named " .. plugin_name)

local tracks = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, info, nil, nil, 1, "Probe", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
assert (track, "no MIDI track")

if source_port == "save" then
  print ("track " .. track:to_stateful ():id ():to_s ())
  print ("plugin " .. track:nth_plugin (0):to_stateful ():id ():to_s ())
  assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
  return
end

local input = track:input ()
input:disconnect_all (nil)
assert (input:connect (input:nth (0), source_port, nil) == 0, "cannot connect " .. source_port)
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

ARDOUR.LuaAPI.usleep (3000000)

local meter = track:peak_meter ()
local streams = meter:input_streams ()

for c = 0, streams:n_total () - 1 do
  local kind = c < streams:n_midi () and "midi" or "audio"
  print ("meter " .. kind .. " " .. meter:meter_level (c, ARDOUR.MeterType.MeterPeak))
end
