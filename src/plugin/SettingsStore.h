#pragma once

#include "model/GuiParams.h"
#include "model/ParamInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** The per-note settings that the audio thread reads, kept in step with the host parameters.

        Every change of a per-note parameter, whichever thread makes it and however it
        arrives (automation with the host's process call, the host's own controls, the
        editor, a state load), marks its note. At the start of each block the audio thread
        reads the marked notes' parameters into records of its own; in between it reads
        only those records, so an event costs one array lookup.

        A state load changes the parameters one by one. While one is under way the audio
        thread keeps the records it has and takes the loaded values once the load is
        complete, so no record ever mixes values from before and after one load. Nothing
        here waits, locks or allocates on the audio thread. */
    class SettingsStore final : private juce::AudioProcessorParameter::Listener
    {
    public:
        using Records = std::array<GuiParams, numNotes>;

        explicit SettingsStore (juce::AudioProcessorValueTreeState& parameters);
        ~SettingsStore() override;

        /** The current parameter values of every note, read now. Any thread. */
        Records readParameters() const noexcept;

        /** Makes the audio thread read every note again at its next refresh. Any thread. */
        void markAllNotesChanged() noexcept;

        /** Brackets a state load: while one is under way, refresh() leaves the records alone. */
        void beginStateLoad() noexcept { loadsStarted.fetch_add (1); }
        void endStateLoad() noexcept { loadsFinished.fetch_add (1); }

        /** Reads the notes whose parameters changed since the last refresh into the records.
            Audio thread, once per block (or any thread while no block is being processed). */
        void refresh() noexcept;

        /** The record of a note (0 to 127), or the default record for any other key. */
        const GuiParams& getRecord (int key) const noexcept
        {
            static const GuiParams defaults;
            return key >= 0 && key < numNotes ? records[(size_t) key] : defaults;
        }

    private:
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        void markNote (int note) noexcept;
        GuiParams readNote (int note) const noexcept;

        std::array<std::array<juce::AudioParameterInt*, numParamsPerNote>, numNotes> noteParameters {};
        std::vector<int> noteOfParameterIndex;

        // One bit per note; all set at first, so that the first refresh reads every note.
        std::array<std::atomic<uint64_t>, numNotes / 64> changedNotes;
        std::atomic<uint32_t> loadsStarted { 0 }, loadsFinished { 0 };

        Records records, freshRecords;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStore)
    };
}
