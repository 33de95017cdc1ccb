-- ardour-lua create-session.lua FOLDER NAME BPM
-- A session at 48 kHz and a constant tempo with two MIDI tracks, each ending in the capture script:
-- "Processed" with Halvestra before it, "Reference" without.
local folder, name, bpm = arg[1], arg[2], tonumber (arg[3])

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the engine does not start")
assert (create_session (folder, name, 48000), "cannot create the session")

local tempoMap = Temporal.TempoMap.fetch_writable ()
tempoMap:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tempoMap)

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)

for _, trackName in ipairs ({ "Processed", "Reference" }) do
	local track = Session:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, nil, 1, trackName,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front ()
	local position = 0

	if trackName == "Processed" then
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Halvestra", ARDOUR.PluginType.VST3, "")
		assert (not plugin:isnil (), "Ardour does not know Halvestra")
		assert (track:add_processor_by_index (plugin, position, nil, true) == 0)
		position = 1
	end

	local capture = ARDOUR.LuaAPI.new_luaproc (Session, "Halvestra Test MIDI Capture")
	assert (not capture:isnil (), "no capture script")
	assert (track:add_processor_by_index (capture, position, nil, true) == 0)
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("created")
