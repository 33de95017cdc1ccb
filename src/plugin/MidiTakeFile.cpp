/*
 * Loads MIDI files and audio recordings into the one request that the measurement works on. Each
 * MIDI file is checked and read, then reduced to its tempos, first time signature and note-ons;
 * recordings are heard, placed in time and turned into one further take. Every step that can fail
 * leaves its reason in the shared error string and returns nothing, and the first failure ends the
 * whole request. The timing of the recordings may rest on the reference, which is why the
 * reference is read before them.
 */
#include "MidiTakeFile.h"

#include <cstring>

namespace halvestra
{
    bool readMidiFile (const juce::File& file, juce::MidiFile& result, juce::String& error, int* formatRead)
    {
        if (! file.existsAsFile())
        {
            error = "no such MIDI file: " + file.getFullPathName();
            return false;
        }

        juce::FileInputStream stream (file);
        juce::MemoryBlock data;

        // Reading no bytes is a failure only if the stream reports one. An empty file passes here
        // and is turned away below for lacking a MIDI tag.
        if (! stream.openedOk() || (stream.readIntoMemoryBlock (data) == 0 && ! stream.getStatus().wasOk()))
        {
            error = "cannot read " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }

        // A file that starts as one (or as one wrapped in RIFF) but does not read is damaged, not foreign.
        const auto startsAs = [&data] (const char* tag)
        { return data.getSize() >= 4 && std::memcmp (data.getData(), tag, 4) == 0; };

        if (! startsAs ("MThd") && ! startsAs ("RIFF"))
        {
            error = "not a Standard MIDI File: " + file.getFullPathName();
            return false;
        }

        // The stream reads the block in place without copying it, so data has to outlive input.
        juce::MemoryInputStream input (data, false);
        auto format = 0;

        // Only what the file holds: no note-offs made up for notes struck again before their own.
        if (! result.readFrom (input, false, &format))
        {
            error = "truncated or damaged MIDI file: " + file.getFullPathName();
            return false;
        }

        if (format == 2)
        {
            error = file.getFullPathName()
                + " is a format 2 MIDI file, whose tracks are separate patterns without a common timeline;"
                  " save it as format 0 or 1";
            return false;
        }

        if (formatRead != nullptr)
            *formatRead = format;

        return true;
    }

    learn::MidiTake takeOf (const juce::MidiFile& midi, const juce::File& source)
    {
        learn::MidiTake take;
        take.timeFormat = midi.getTimeFormat();
        take.name = source.getFileName().toStdString();
        take.path = source.getFullPathName().toStdString();

        juce::MidiMessageSequence tempos;
        // The events are gathered from all tracks, so they have to be sorted to stand in order of
        // time.
        midi.findAllTempoEvents (tempos);
        tempos.sort();

        // Time stamps are passed on in the file's own units; timeFormat, set above, is what gives
        // them a meaning.
        for (const auto* holder : tempos)
            take.tempos.push_back ({ holder->message.getTimeStamp(), holder->message.getTempoSecondsPerQuarterNote() });

        juce::MidiMessageSequence signatures;
        midi.findAllTimeSigEvents (signatures);
        signatures.sort();

        // Only the earliest signature counts. Without one, the take keeps the beats it was created
        // with.
        if (signatures.getNumEvents() > 0)
            signatures.getEventPointer (0)->message.getTimeSignatureInfo (take.beatsNumerator, take.beatsDenominator);

        // Notes are collected track by track, so across tracks they are not in order of time. A
        // note-on with velocity 0 is a note-off by MIDI convention, and isNoteOn() leaves it out.
        for (int track = 0; track < midi.getNumTracks(); ++track)
            for (const auto* holder : *midi.getTrack (track))
                if (holder->message.isNoteOn())
                    take.noteOns.push_back ({ holder->message.getTimeStamp(), holder->message.getNoteNumber(),
                                              (int) holder->message.getVelocity(), holder->message.getChannel() });

        return take;
    }

    std::optional<learn::MidiTake> readTake (const juce::File& file, juce::String& error)
    {
        juce::MidiFile midi;

        if (! readMidiFile (file, midi, error))
            return {};

        return takeOf (midi, file);
    }

    namespace
    {
        /** Where the request's recordings stand, from its tempo map, its reference or its tempo. */
        std::optional<learn::AudioTiming> timingOf (const TakeFiles& files,
                                                    const std::optional<learn::MidiTake>& reference,
                                                    juce::String& error)
        {
            learn::AudioTiming timing;
            timing.bpm = files.bpm;
            timing.startSeconds = files.startSeconds;

            // A tempo map is read even when a tempo is given as well; the reference serves only
            // when there is neither. It may be empty, and the check below then decides whether the
            // recordings can be placed.
            if (files.tempoMap != juce::File())
            {
                if (timing.song = readTake (files.tempoMap, error); ! timing.song.has_value())
                    return {};
            }
            else if (! files.bpm.has_value())
            {
                timing.song = reference;
            }

            if (error = learn::whyRecordingsCannotBePlaced (timing); error.isNotEmpty())
                return {};

            return timing;
        }
    }

    std::optional<learn::MeasurementRequest> readTakeFiles (const TakeFiles& files, juce::String& error,
                                                            std::vector<learn::AudioSource>* recordings,
                                                            const std::atomic<bool>* stop)
    {
        const auto hasReference = files.reference != juce::File();
        // All recordings together count as one take, as they are merged into one at the end: 2
        // MIDI takes and 3 recordings make 3.
        const auto numTakes = (size_t) files.takes.size() + (files.recordings.empty() ? 0 : 1);
        error = learn::whyTheRequestCannotBeMeasured (files.grid.toStdString(), numTakes, hasReference);

        if (error.isNotEmpty())
            return {};

        learn::MeasurementRequest request;
        request.grid = files.grid.toStdString();
        request.notes = files.notes;
        request.channels = files.channels;

        // Reads the reference at most once: after a success it is held in the request, and after a
        // failure the caller returns. Without a reference it succeeds at once.
        const auto readReference = [&]
        {
            if (hasReference && ! request.reference.has_value())
                request.reference = readTake (files.reference, error);

            return ! hasReference || request.reference.has_value();
        };

        for (const auto& file : files.takes)
        {
            auto take = readTake (file, error);

            if (! take.has_value())
                return {};

            request.takes.push_back (std::move (*take));

            // Called after each take has been read, so a problem with the first take is reported
            // before one with the reference.
            if (! readReference())
                return {};
        }

        if (files.recordings.empty())
            return request;

        // Needed when there are recordings but no MIDI takes, as the loop above has then not run.
        if (! readReference())
            return {};

        const auto timing = timingOf (files, request.reference, error);

        if (! timing.has_value())
            return {};

        // The slow part comes last, once the files and the timing are known to be usable; stop is
        // handed on to it.
        auto heard = hearRecordings (files.recordings, files.velocityScale, error, stop);

        if (! heard.has_value())
            return {};

        if (error = learn::whyHeardRecordingsCannotBePlaced (*heard, *timing); error.isNotEmpty())
            return {};

        request.takes.push_back (learn::takeOfRecordings (*heard, *timing));

        // The recordings are moved out only after the take has been made from them. On any failure
        // the caller's vector stays as it was.
        if (recordings != nullptr)
            *recordings = std::move (*heard);

        return request;
    }
}
