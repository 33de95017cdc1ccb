#pragma once

namespace halvestra
{
    /** Sync: a mode the user opts into, in which the plug-in reports a headroom as its latency and
        delays every event by the headroom plus its offset instead of one beat, so that a host that
        compensates plug-in latency lines the MIDI up with its timeline by itself. Two settings
        outside the host parameters. */
    struct SyncSettings
    {
        static constexpr int defaultHeadroomMs = 100;

        /** As early as the parameters move a note: (150 + 150) ms at 300 %. */
        static constexpr int largestHeadroomMs = 900;

        bool on = false;
        int headroomMs = defaultHeadroomMs;

        bool isDefault() const noexcept { return ! on && headroomMs == defaultHeadroomMs; }

        bool operator== (const SyncSettings& other) const noexcept
        {
            return on == other.on && headroomMs == other.headroomMs;
        }

        bool operator!= (const SyncSettings& other) const noexcept { return ! operator== (other); }

        /** The latency the plug-in reports at a rate: the headroom when on, otherwise none. */
        int latencySamples (double sampleRate) const noexcept;

        /** A headroom limited to the range it can take. */
        static int limitedHeadroom (int ms) noexcept;
    };
}
