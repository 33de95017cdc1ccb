/*
 * Lets a host tool reseed the random draws through the VST3 component. A query for the IDrawSeed
 * identifier is passed to the member object, whose setDrawSeed hands the seed to the function
 * given at construction. The object is a plain member that reference counting never deletes, so a
 * pointer obtained here must not be used after its owner is gone.
 */
#include "DrawSeedExtension.h"

namespace halvestra
{
    // Defines the static identifier the header declares, so it may stand in one source file only.
    DEF_CLASS_IID (IDrawSeed)

    ComponentExtensions::ComponentExtensions (std::function<void (uint64_t)> seedDraws)
        : drawSeed (std::move (seedDraws))
    {
    }

    int32_t ComponentExtensions::queryIAudioProcessor (const Steinberg::TUID wanted, void** obj)
    {
        // Only the plug-in's own interface: the framework answers every other one itself.
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, IDrawSeed::iid))
            return drawSeed.queryInterface (wanted, obj);

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    ComponentExtensions::DrawSeed::DrawSeed (std::function<void (uint64_t)> seedDraws)
        : seed (std::move (seedDraws))
    {
    }

    Steinberg::tresult PLUGIN_API ComponentExtensions::DrawSeed::queryInterface (const Steinberg::TUID wanted,
                                                                                 void** obj)
    {
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, IDrawSeed::iid)
            || Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<IDrawSeed*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::tresult PLUGIN_API ComponentExtensions::DrawSeed::setDrawSeed (Steinberg::uint64 newSeed)
    {
        // Runs the function on the calling thread, before the call returns.
        seed ((uint64_t) newSeed);
        return Steinberg::kResultOk;
    }
}
