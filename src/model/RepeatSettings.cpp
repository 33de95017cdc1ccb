/*
 * Turns repeat on, either keeping a seed already drawn or drawing another.
 */
#include "RepeatSettings.h"
#include "DrawGenerator.h"

namespace halvestra
{
    namespace
    {
        uint32_t freshSeed() noexcept
        {
            // Narrowing to 32 bits can give 0, which stands for no seed yet, so it draws again.
            for (;;)
                if (const auto seed = (uint32_t) DrawGenerator::freshSeed(); seed != 0)
                    return seed;
        }
    }

    RepeatSettings RepeatSettings::turnedOn() const noexcept
    {
        return { true, seed != 0 ? seed : freshSeed() };
    }

    RepeatSettings RepeatSettings::withNewSeed() const noexcept
    {
        return { true, freshSeed() };
    }
}
