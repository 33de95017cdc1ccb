#pragma once

#include "engine/HandOver.h"
#include "model/DelayPolicy.h"
#include "model/GuiParams.h"
#include "model/ModeSettings.h"
#include "model/ParamInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace halvestra
{
    /** The settings that the audio thread reads, kept in step with the host parameters: every
        note's record and C1 mode, which decides whose record a note uses.

        Every change of a per-note parameter, whichever thread makes it and however it
        arrives (automation with the host's process call, the host's own controls, the
        editor, a state load), marks its note; a change of C1 mode marks that. At the start
        of each block the audio thread reads what is marked into records of its own; in
        between it reads only those records, so an event costs one array lookup.

        A state load changes the parameters one by one. While one is under way the audio
        thread keeps the records and the C1 mode it has and takes the loaded values once the
        load is complete, so no block ever mixes settings from before and after one load.
        The modes follow the same way: sync and repeat in an atomic word each, the groove (too
        large for one) through a hand-over the audio thread never waits for.
        Nothing here waits, locks or allocates on the audio thread. */
    class SettingsStore final : private juce::AudioProcessorParameter::Listener
    {
    public:
        using Records = NoteRecords;

        explicit SettingsStore (juce::AudioProcessorValueTreeState& parameters);
        ~SettingsStore() override;

        /** The current parameter values of every note, read now. Any thread. */
        Records readParameters() const noexcept;

        /** Makes the audio thread read every note and C1 mode again at its next refresh. Any thread. */
        void markAllNotesChanged() noexcept;

        /** Brackets a state load for as long as it lives: while one is under way, refresh() leaves
            the records and C1 mode alone. */
        class StateLoad
        {
        public:
            explicit StateLoad (SettingsStore& storeToHold) noexcept
                : store (storeToHold)
            {
                store.loadsStarted.fetch_add (1);
            }

            ~StateLoad() { store.loadsFinished.fetch_add (1); }

        private:
            SettingsStore& store;

            JUCE_DECLARE_NON_COPYABLE (StateLoad)
        };

        /** Reads the notes whose parameters changed since the last refresh into the records, and
            C1 mode if it changed. Audio thread, once per block (or any thread while no block is
            being processed). */
        void refresh() noexcept;

        /** Whether every note uses the settings of note 36, as of the last refresh. */
        bool isC1ModeOn() const noexcept { return c1ModeOn; }

        /** Sets sync, which the audio thread takes at its next refresh, with the records (and like
            them, once a state load under way is complete). Any thread. */
        void setSync (const SyncSettings& settings) noexcept;

        /** Sync as last set. Any thread. */
        SyncSettings getSync() const noexcept;

        /** Sync as of the last refresh: what the audio thread uses. */
        const SyncSettings& currentSync() const noexcept { return sync; }

        /** Sets repeat, taken by the audio thread as sync is. Any thread. */
        void setRepeat (const RepeatSettings& settings) noexcept;

        /** Repeat as last set. Any thread. */
        RepeatSettings getRepeat() const noexcept;

        /** Repeat as of the last refresh: what the audio thread uses. */
        const RepeatSettings& currentRepeat() const noexcept { return repeat; }

        /** Sets the groove, taken by the audio thread as sync is. Any thread but the audio thread. */
        void setGroove (const GrooveSettings& settings);

        /** The groove as last set. Any thread but the audio thread. */
        GrooveSettings getGroove() const { return grooveHandOver.get(); }

        /** The groove as of the last refresh: what the audio thread uses. */
        const GrooveSettings& currentGroove() const noexcept { return groove; }

        /** Every mode as last set. Any thread but the audio thread. */
        ModeSettings getModes() const { return { getSync(), getRepeat(), getGroove() }; }

        /** The record of a note (0 to 127), or the default record for any other key. */
        const GuiParams& getRecord (int key) const noexcept { return recordFor (records, key); }

        /** Every note's record, as the audio thread uses them. */
        const Records& getRecords() const noexcept { return records; }

    private:
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        void markNote (int note) noexcept;
        GuiParams readNote (int note) const noexcept;
        bool readC1Mode() const noexcept;

        std::array<std::array<juce::AudioParameterInt*, numParamsPerNote>, numNotes> noteParameters {};
        juce::AudioParameterChoice* c1ModeChoice = nullptr;
        std::vector<int> noteOfParameterIndex;

        // One bit per note; all set at first, so that the first refresh reads every note.
        std::array<std::atomic<uint64_t>, numNotes / 64> changedNotes;
        std::atomic<bool> c1ModeChanged { true };

        // Each mode's settings in one word, so that they are always read together.
        std::atomic<uint32_t> syncSettings { (uint32_t) SyncSettings::defaultHeadroomMs };
        std::atomic<uint64_t> repeatSettings { 0 };
        HandOver<GrooveSettings> grooveHandOver;
        std::atomic<bool> modesChanged { true };
        std::atomic<uint32_t> loadsStarted { 0 }, loadsFinished { 0 };

        Records records, freshRecords;
        bool c1ModeOn = false;
        SyncSettings sync;
        RepeatSettings repeat;
        GrooveSettings groove, freshGroove;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStore)
    };
}
