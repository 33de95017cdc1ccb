#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace halvestra
{
    /** A value too large for one atomic word (the groove's table) handed to the audio thread:
        any thread sets it, and the audio thread takes a copy of the latest without ever waiting.

        The copy the audio thread takes from is guarded by a flag it only tries to raise: when a
        setter holds it (for the length of one copy) the audio thread takes nothing this time and
        the value at its next try. Setters wait for each other and for the audio thread's copy. */
    template <typename Value>
    class HandOver
    {
    public:
        /** Sets the value. Any thread but the audio thread. */
        void set (const Value& value)
        {
            const std::lock_guard<std::mutex> setting (setterLock);
            latest = value;
            holdCopy();
            copy = value;
            fresh.store (true);
            copyHeld.store (false);
        }

        /** The value as last set. Any thread but the audio thread. */
        Value get() const
        {
            const std::lock_guard<std::mutex> setting (setterLock);
            return latest;
        }

        /** Copies a value set since the last take into `into`: false, leaving it as it is, when
            none was set or a setter is busy with it now (it is there at the next try). Never waits:
            for the audio thread. */
        bool take (Value& into) noexcept
        {
            if (! fresh.load() || copyHeld.exchange (true))
                return false;

            const auto taken = fresh.exchange (false);

            if (taken)
                into = copy;

            copyHeld.store (false);
            return taken;
        }

        /** Whether a value set is still to be taken. */
        bool isWaiting() const noexcept { return fresh.load(); }

        /** Has the next take() copy the value again, after a value taken was dropped unused. */
        void takeAgain() noexcept { fresh.store (true); }

    private:
        void holdCopy() noexcept
        {
            while (copyHeld.exchange (true))
                std::this_thread::yield();
        }

        mutable std::mutex setterLock;
        Value latest {};
        Value copy {};
        std::atomic<bool> fresh { false }, copyHeld { false };
    };
}
