-- ardour-lua find-plugin.lua NAME
-- Looks through Ardour's plug-in cache as a session does and prints "found NAME" when the VST3 is
-- in it. The first look notes a bundle that is not cached yet; the VST3 scanner then caches it.
local name = arg[1]

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the engine does not start")

for plugin in ARDOUR.LuaAPI.list_plugins ():iter () do
	if plugin.type == ARDOUR.PluginType.VST3 and plugin.name == name then
		print ("found " .. name)
	end
end
