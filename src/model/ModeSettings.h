#pragma once

#include "RepeatSettings.h"
#include "SyncSettings.h"

namespace halvestra
{
    /** The modes a user opts into outside the host parameters, kept in the state and presets after
        the parameters: sync and repeat. */
    struct ModeSettings
    {
        SyncSettings sync;
        RepeatSettings repeat;

        bool operator== (const ModeSettings& other) const noexcept
        {
            return sync == other.sync && repeat == other.repeat;
        }

        bool operator!= (const ModeSettings& other) const noexcept { return ! operator== (other); }
    };
}
