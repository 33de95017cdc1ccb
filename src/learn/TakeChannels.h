#pragma once

#include "MidiTake.h"

#include <map>
#include <set>

namespace halvestra::learn
{
    /** The channel General MIDI gives the drums. */
    constexpr int drumChannel = 10;

    /** Which MIDI channels of the takes were learned, and which were left out. */
    struct ChannelChoice
    {
        std::set<int> learned;
        std::map<int, int> leftOut; // channel: its note-ons
        bool asked = false;         // chosen by the user, not found

        /** Whether a reader should hear of it: a channel left out, or several learned. */
        bool isWorthSaying() const { return ! leftOut.empty() || learned.size() > 1; }
    };

    /** The take with the note-ons of the channels `asked` for only; with none asked, those of
        channel 10 where the take has any there, else every channel's. Hits heard in recordings
        have no channel and always stay. `choice`, if given, adds what was kept and left out. */
    MidiTake onChannels (const MidiTake& take, const std::set<int>& asked, ChannelChoice* choice = nullptr);
}
