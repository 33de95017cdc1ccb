#pragma once

#include "AudioSignal.h"
#include "AudioSource.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** A mixed drum loop's hits, each given to one of `notes`: the low drum (a kick), the middle one
        with noise (a snare) and the high one (a hi-hat), in that order; with two notes, the low and
        the high. Each onset's spectrum is taken apart into the drums' own spectra, learned from the
        onsets where each is heard most clearly; a drum heard in an onset is timed and its level read
        in its own part of the spectrum. A drum whose share of an onset cannot be told is kept as
        unclear. Nothing, with `error` saying
        why, when the loop's drums cannot be told apart at all or it has no onsets. Once `stop` is
        set it soon returns what it has. */
    std::optional<AudioSource> loopOf (const AudioSignal& signal, const std::vector<int>& notes, std::string& error,
                                       const std::atomic<bool>* stop = nullptr);
}
