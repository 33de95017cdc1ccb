/*
 * Filters a take's note-ons by MIDI channel and adds to a caller's tally, which may run over
 * several takes, of the channels kept and the note-ons dropped.
 */
#include "TakeChannels.h"

#include <algorithm>

namespace halvestra::learn
{
    MidiTake onChannels (const MidiTake& take, const std::set<int>& asked, ChannelChoice* choice)
    {
        const auto hasDrumChannel = std::any_of (take.noteOns.begin(), take.noteOns.end(),
                                                 [] (const MidiTake::NoteOn& n) { return n.channel == drumChannel; });
        const auto keeps = [&] (int channel)
        {
            if (channel == 0)
                return true;

            // With none asked, a take with notes on channels 3 and 10 keeps 10 only, while one
            // with notes on 3 and 4 keeps both.
            return asked.empty() ? ! hasDrumChannel || channel == drumChannel : asked.count (channel) != 0;
        };

        auto kept = take;
        kept.noteOns.clear();

        for (const auto& noteOn : take.noteOns)
        {
            if (keeps (noteOn.channel))
                kept.noteOns.push_back (noteOn);

            if (choice == nullptr || noteOn.channel == 0)
                continue;

            if (keeps (noteOn.channel))
                choice->learned.insert (noteOn.channel);
            else
                ++choice->leftOut[noteOn.channel];
        }

        if (choice != nullptr)
            choice->asked = ! asked.empty();

        return kept;
    }
}
