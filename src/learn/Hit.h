#pragma once

namespace halvestra::learn
{
    /** Why a hit is left out of what a take teaches. */
    enum class LeftOut
    {
        no,
        doubled, // another hit of the same drum belongs to the same line or counterpart (a flam, a drag)
        far      // too far from where it belonged to tell which line or counterpart that was
    };

    /** One note-on of a played take and how far from where it belonged it was played. */
    struct Hit
    {
        int note = 0;
        int velocity = 0;
        double seconds = 0.0;
        double offsetMs = 0.0; // positive when played late
        double tickMs = 0.0;   // the file's resolution where the hit stands: one tick, in milliseconds
        int bar = 0;           // which bar of the take (of which take, when several are learned as one)
        LeftOut leftOut = LeftOut::no;
        int take = 0; // which take, when several are learned as one
    };
}
