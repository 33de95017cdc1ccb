ardour {
	["type"]    = "dsp",
	name        = "Halvestra Test MIDI Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "Halvestra",
	description = [[Passes MIDI through and notes every event that leaves it while the transport rolls: the session sample of its block plus its offset, and its three bytes]]
}

local capacity = 4096

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (1 + capacity * 4)
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)

	local input = in_map:get (ARDOUR.DataType ("midi"), 0)
	if input == ARDOUR.ChanMapping.Invalid or not Session:transport_rolling () then
		return
	end

	local count = self:shmem ():atomic_get_int (0)
	local slots = self:shmem ():to_int (1):array ()
	local blockStart = Session:transport_sample ()

	for _, event in pairs (bufs:get_midi (input):table ()) do
		if count < capacity then
			local bytes = event:buffer ():array ()
			slots[count * 4 + 1] = blockStart + event:time ()
			slots[count * 4 + 2] = bytes[1]
			slots[count * 4 + 3] = bytes[2] or 0
			slots[count * 4 + 4] = bytes[3] or 0
			count = count + 1
		end
	end

	self:shmem ():atomic_set_int (0, count)
end
