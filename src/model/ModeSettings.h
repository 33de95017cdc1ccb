#pragma once

#include "GrooveSettings.h"
#include "RepeatSettings.h"
#include "SyncSettings.h"

namespace halvestra
{
    /** The modes a user opts into outside the host parameters, kept in the state and presets after
        the parameters: sync, repeat and the groove. */
    struct ModeSettings
    {
        SyncSettings sync;
        RepeatSettings repeat;
        GrooveSettings groove;

        bool operator== (const ModeSettings& other) const noexcept
        {
            return sync == other.sync && repeat == other.repeat && groove == other.groove;
        }

        bool operator!= (const ModeSettings& other) const noexcept { return ! operator== (other); }
    };
}
