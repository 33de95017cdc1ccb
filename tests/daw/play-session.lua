-- ardour-lua play-session.lua FOLDER NAME SECONDS
-- Plays the session from its start in real time and prints, per track, its latency and what its
-- capture script saw: "event TRACK SAMPLE STATUS DATA1 DATA2".
local folder, name, seconds = arg[1], arg[2], tonumber (arg[3])

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the engine does not start")

-- Reads the plug-in cache, which the session's plug-ins are found in.
ARDOUR.LuaAPI.list_plugins ()
assert (load_session (folder, name), "cannot load the session")

for route in Session:get_tracks ():iter () do
	print ("track", route:name (), "regions", route:to_track ():playlist ():region_list ():size (),
		"latency", route:signal_latency ())
end

Session:goto_start (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)

for route in Session:get_tracks ():iter () do
	local i = 0
	while true do
		local processor = route:nth_plugin (i)
		if processor:isnil () then break end

		if processor:display_name () == "Halvestra Test MIDI Capture" then
			local shmem = processor:to_insert ():plugin (0):to_luaproc ():shmem ()
			local slots = shmem:to_int (1):array ()

			for e = 0, shmem:atomic_get_int (0) - 1 do
				print ("event", route:name (), slots[e * 4 + 1], slots[e * 4 + 2], slots[e * 4 + 3], slots[e * 4 + 4])
			end
		end

		i = i + 1
	end
end

close_session ()
print ("played")
