/*
 * Carries parameter and mode changes from the threads that make them to the audio thread's own
 * copies. Listener callbacks and setters raise flags; refresh() clears them, reads the values into
 * fresh copies and publishes those only if no state load began meanwhile. Two counters, of loads
 * started and loads finished, tell it so. A setter must store its value before it raises the flag,
 * and refresh() must clear the flag before it reads the value, or a change could go unnoticed.
 */
#include "SettingsStore.h"
#include "ParameterLayout.h"
#include "engine/SetBits.h"

namespace halvestra
{
    SettingsStore::SettingsStore (juce::AudioProcessorValueTreeState& parameters)
    {
        // These atomics have no initialiser in the class, so they need their values before a
        // callback can set bits in them.
        for (auto& bits : changedNotes)
            bits.store (~uint64_t { 0 });

        // A parameter that belongs to no note keeps -1, which parameterValueChanged() ignores.
        noteOfParameterIndex.assign ((size_t) parameters.processor.getParameters().size(), -1);

        for (int note = 0; note < numNotes; ++note)
        {
            for (int field = 0; field < numParamsPerNote; ++field)
            {
                auto* parameter = dynamic_cast<juce::AudioParameterInt*> (
                    parameters.getParameter (makeNoteParameterId (note, field)));
                jassert (parameter != nullptr);

                noteParameters[(size_t) note][(size_t) field] = parameter;
                noteOfParameterIndex[(size_t) parameter->getParameterIndex()] = note;
                parameter->addListener (this);
            }
        }

        c1ModeChoice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (c1ModeChoiceId));
        jassert (c1ModeChoice != nullptr);
        c1ModeChoice->addListener (this);
    }

    SettingsStore::~SettingsStore()
    {
        // The parameters must still exist here; left registered, they would go on calling a
        // destroyed object.
        c1ModeChoice->removeListener (this);

        for (auto& fields : noteParameters)
            for (auto* parameter : fields)
                parameter->removeListener (this);
    }

    GuiParams SettingsStore::readNote (int note) const noexcept
    {
        GuiParams record;
        const auto& fields = noteParameters[(size_t) note];

        // The fields are read one at a time, so a record may mix old and new values while a change
        // is under way. The mark that the change leaves makes a later refresh read the note again.
        for (int field = 0; field < numParamsPerNote; ++field)
            fieldOf (record, field) = fields[(size_t) field]->get();

        return record;
    }

    namespace
    {
        uint32_t pack (const SyncSettings& settings) noexcept
        {
            // Bit 16 holds the switch and the low 16 bits the headroom: on with a limited headroom
            // of 20 gives 0x10014. A limited headroom outside 0 to 65535 would spill into the
            // switch.
            return (settings.on ? 0x10000u : 0u) | (uint32_t) SyncSettings::limitedHeadroom (settings.headroomMs);
        }

        SyncSettings unpack (uint32_t packed) noexcept
        {
            return { (packed & 0x10000u) != 0, (int) (packed & 0xffffu) };
        }

        uint64_t pack (const RepeatSettings& settings) noexcept
        {
            // The seed needs all 32 low bits, so the switch sits in bit 32: on with seed 5 gives
            // 0x100000005.
            return (settings.on ? uint64_t { 1 } << 32 : 0) | settings.seed;
        }

        RepeatSettings unpackRepeat (uint64_t packed) noexcept
        {
            return { (packed >> 32) != 0, (uint32_t) packed };
        }
    }

    void SettingsStore::setSync (const SyncSettings& settings) noexcept
    {
        syncSettings.store (pack (settings));
        modesChanged.store (true);
    }

    void SettingsStore::setRepeat (const RepeatSettings& settings) noexcept
    {
        repeatSettings.store (pack (settings));
        modesChanged.store (true);
    }

    void SettingsStore::setGroove (const GrooveSettings& settings)
    {
        grooveHandOver.set (settings);
        modesChanged.store (true);
    }

    RepeatSettings SettingsStore::getRepeat() const noexcept
    {
        return unpackRepeat (repeatSettings.load());
    }

    SyncSettings SettingsStore::getSync() const noexcept
    {
        return unpack (syncSettings.load());
    }

    bool SettingsStore::readC1Mode() const noexcept
    {
        return c1ModeChoice->getIndex() == choiceIndexOn;
    }

    SettingsStore::Records SettingsStore::readParameters() const noexcept
    {
        Records result;

        for (int note = 0; note < numNotes; ++note)
            result[(size_t) note] = readNote (note);

        return result;
    }

    void SettingsStore::parameterValueChanged (int parameterIndex, float)
    {
        if (parameterIndex == c1ModeChoice->getParameterIndex())
            c1ModeChanged.store (true);
        else if (juce::isPositiveAndBelow (parameterIndex, (int) noteOfParameterIndex.size()))
            if (const auto note = noteOfParameterIndex[(size_t) parameterIndex]; note >= 0)
                markNote (note);
    }

    void SettingsStore::markNote (int note) noexcept
    {
        // Note 70 is bit 6 of word 1. The atomic or keeps marks that other threads set in the same
        // word.
        changedNotes[(size_t) note / 64].fetch_or (uint64_t { 1 } << (note % 64));
    }

    void SettingsStore::markAllNotesChanged() noexcept
    {
        for (auto& bits : changedNotes)
            bits.store (~uint64_t { 0 });

        c1ModeChanged.store (true);
    }

    void SettingsStore::refresh() noexcept
    {
        // A block without changes costs only these loads and writes nothing shared.
        auto anyChanged = c1ModeChanged.load() || modesChanged.load();

        for (auto& bits : changedNotes)
            anyChanged = anyChanged || bits.load() != 0;

        if (! anyChanged)
            return;

        // Finished is read before started: a load that begins in between then shows as under way.
        const auto finished = loadsFinished.load();
        const auto started = loadsStarted.load();

        // No flag has been cleared yet, so the next refresh after the load finds every change
        // still marked.
        if (started != finished)
            return;

        // A change made while the notes are read marks its note again for the next refresh.
        std::array<uint64_t, numNotes / 64> taken {};

        for (size_t word = 0; word < taken.size(); ++word)
            taken[word] = changedNotes[word].exchange (0);

        const auto c1ModeTaken = c1ModeChanged.exchange (false);
        // One flag serves sync, repeat and groove, so a change of one has the others looked at
        // too.
        const auto modesTaken = modesChanged.exchange (false);

        // Automation mostly changes one note a block: only the marked notes are visited.
        forEachSetBit (taken, [this] (int note) { freshRecords[(size_t) note] = readNote (note); });
        // What was not marked carries its current value forward, so these three can be assigned
        // unconditionally at the end.
        const auto freshC1Mode = c1ModeTaken ? readC1Mode() : c1ModeOn;
        const auto freshSync = modesTaken ? getSync() : sync;
        const auto freshRepeat = modesTaken ? getRepeat() : repeat;

        // The groove is copied only when it changed; a setter busy with it leaves it to the next block.
        const auto grooveTaken = modesTaken && grooveHandOver.take (freshGroove);

        // The flag was cleared above; without raising it again a groove still waiting would be
        // left until some other mode changed.
        if (modesTaken && ! grooveTaken && grooveHandOver.isWaiting())
            modesChanged.store (true);

        // The started count only grows, so comparing it also catches a load that both began and
        // ended since the first check: 3 has become 4 either way. The marks are put back by or,
        // which keeps those set in the meantime.
        if (loadsStarted.load() != started)
        {
            // A load began while the settings were read: what was read may be torn, so it
            // is dropped and read again once the load is complete.
            for (size_t word = 0; word < taken.size(); ++word)
                changedNotes[word].fetch_or (taken[word]);

            if (c1ModeTaken)
                c1ModeChanged.store (true);

            if (modesTaken)
                modesChanged.store (true);

            // The copy in freshGroove is dropped with the rest, so the hand-over has to offer it
            // once more.
            if (grooveTaken)
                grooveHandOver.takeAgain();

            return;
        }

        // Only the taken notes are copied, because the other entries of freshRecords may be left
        // from an earlier, dropped refresh.
        forEachSetBit (taken, [this] (int note) { records[(size_t) note] = freshRecords[(size_t) note]; });
        c1ModeOn = freshC1Mode;
        sync = freshSync;
        repeat = freshRepeat;

        if (grooveTaken)
            groove = freshGroove;
    }
}
