#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's headers predate some of the warnings this project turns on.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstdint>
#include <functional>

namespace halvestra
{
    /** An interface of the plug-in's own on its VST3 component, through which a host tool makes
        the random amounts of a render repeatable: the same seed, settings and input give the same
        output. No host asks for it, so nothing changes for hosts. */
    class IDrawSeed : public Steinberg::FUnknown
    {
    public:
        /** Starts the plug-in's draws afresh from a seed, from the next processed block on. */
        virtual Steinberg::tresult PLUGIN_API setDrawSeed (Steinberg::uint64 seed) = 0;

        static const Steinberg::FUID iid;
    };

    DECLARE_CLASS_IID (IDrawSeed, 0x48616c76, 0x65737472, 0x61447261, 0x77536565)

    /** The plug-in's additions to its VST3 component: IDrawSeed, living as long as the processor
        that owns them. */
    class ComponentExtensions final : public juce::VST3ClientExtensions
    {
    public:
        explicit ComponentExtensions (std::function<void (uint64_t)> seedDraws);

        int32_t queryIAudioProcessor (const Steinberg::TUID wanted, void** obj) override;

    private:
        class DrawSeed final : public IDrawSeed
        {
        public:
            explicit DrawSeed (std::function<void (uint64_t)> seedDraws);

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }
            Steinberg::tresult PLUGIN_API setDrawSeed (Steinberg::uint64 seed) override;

        private:
            std::function<void (uint64_t)> seed;
        };

        DrawSeed drawSeed;
    };
}
