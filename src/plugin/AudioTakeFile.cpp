/*
 * Turns audio files and the notes a user gives them into the hits that learning works on.
 * hearRecordings refuses repeated notes, has readRecording decode each file to one channel, then
 * has the stems heard together and the loops one by one, and sets velocities last. A failure at
 * any step ends the whole run with nothing returned and the reason in the caller's error text. The
 * stop flag is checked between pieces of a file and handed on to the hearing steps.
 */
#include "AudioTakeFile.h"
#include "learn/LoopDrums.h"

#include <set>

namespace halvestra
{
    namespace
    {
        constexpr int samplesPerPiece = 1 << 16;

        bool isStopped (const std::atomic<bool>* stop) noexcept
        {
            return stop != nullptr && stop->load();
        }

        /** Whether a WAV or AIFF file's format chunk gives a sample rate of 0, which the framework's
            readers refuse without saying why. */
        bool statesNoSampleRate (const juce::File& file)
        {
            // The chunks that state the rate stand at the start: a file of any size is not read whole.
            juce::MemoryBlock data;

            // Twelve bytes are the least that hold the container's name, its size and its type,
            // which the comparisons below read unconditionally.
            if (juce::FileInputStream in (file); ! in.openedOk() || in.readIntoMemoryBlock (data, 1 << 20) < 12)
                return false;

            const auto* bytes = static_cast<const juce::uint8*> (data.getData());
            const auto size = data.getSize();
            const auto isWav = std::equal (bytes, bytes + 4, "RIFF") && std::equal (bytes + 8, bytes + 12, "WAVE");
            const auto isAiff = std::equal (bytes, bytes + 4, "FORM")
                && (std::equal (bytes + 8, bytes + 12, "AIFF") || std::equal (bytes + 8, bytes + 12, "AIFC"));

            // The first chunk follows the 12-byte header. The loop goes on only while a chunk's
            // 8-byte head, a name and a length, lies within the bytes read.
            for (size_t chunk = 12; (isWav || isAiff) && chunk + 8 <= size;)
            {
                const auto length = isWav ? juce::ByteOrder::littleEndianInt (bytes + chunk + 4)
                                          : juce::ByteOrder::bigEndianInt (bytes + chunk + 4);

                // The rate stands 12 bytes into the chunk: 8 of head, 2 of format and 2 of channel
                // count. Its 4 bytes end at 16, hence the size check.
                if (isWav && std::equal (bytes + chunk, bytes + chunk + 4, "fmt ") && chunk + 16 <= size)
                    return juce::ByteOrder::littleEndianInt (bytes + chunk + 12) == 0;

                // An AIFF file's rate is an 80-bit float: its mantissa, after the exponent, is 0.
                if (isAiff && std::equal (bytes + chunk, bytes + chunk + 4, "COMM") && chunk + 26 <= size)
                    return std::all_of (bytes + chunk + 18, bytes + chunk + 26, [] (juce::uint8 b) { return b == 0; });

                chunk += 8 + length + (length & 1);
            }

            return false;
        }
    }

    std::optional<std::vector<int>> parseNotes (const juce::String& text)
    {
        std::vector<int> notes;

        // An empty item is kept as a token, so "36,,38" reaches the check below and is refused
        // rather than read as two notes.
        for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
        {
            auto note = item.trim();

            // One plus sign is dropped, so "+36" is 36, while "++36" keeps a sign and fails the
            // digit check.
            if (note.startsWithChar ('+'))
                note = note.substring (1);

            // The length is tested before the value, so a long row of digits is never converted.
            // "036" passes as 36, but "0036" is refused for its four digits.
            if (note.isEmpty() || ! note.containsOnly ("0123456789") || note.length() > 3 || note.getIntValue() > 127)
                return {};

            notes.push_back (note.getIntValue());
        }

        if (notes.empty())
            return {};

        return notes;
    }

    // Goes by the extension alone, in either case, without opening the file. The list has to match
    // the patterns below, or a chooser would offer files this refuses.
    bool isRecordingFile (const juce::File& file)
    {
        return file.hasFileExtension ("wav;aif;aiff;flac");
    }

    juce::String recordingFilePatterns()
    {
        return "*.wav;*.aif;*.aiff;*.flac";
    }

    std::optional<learn::AudioSignal> readRecording (const juce::File& file, juce::String& error,
                                                     const std::atomic<bool>* stop)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            // The file is looked at a second time only after the readers have refused it, to pick
            // the more helpful message.
            error = statesNoSampleRate (file)
                ? file.getFullPathName() + " does not state its sample rate"
                : "cannot read " + file.getFullPathName() + " as a recording (WAV, AIFF or FLAC)";
            return {};
        }

        // Written as a negated comparison so that a rate that is not a number is refused as well.
        if (! (reader->sampleRate > 0.0))
        {
            error = file.getFullPathName() + " does not state its sample rate";
            return {};
        }

        // At 48000 Hz the limit is 20 * 60 * 48000 = 57600000 samples, and a recording of exactly
        // that length still passes.
        if ((double) reader->lengthInSamples > longestRecordingMinutes * 60.0 * reader->sampleRate)
        {
            error = file.getFullPathName() + " is longer than " + juce::String ((int) longestRecordingMinutes)
                + " minutes, the longest recording learning reads";
            return {};
        }

        // Has to come before the lines below: a negative length would become a huge size in the
        // reserve, and no channels would make the share a division by zero. A length of 0 passes
        // and gives a signal without samples.
        if (reader->numChannels == 0 || reader->lengthInSamples < 0)
        {
            error = file.getFullPathName() + " has no channels";
            return {};
        }

        learn::AudioSignal signal;
        signal.sampleRate = reader->sampleRate;
        signal.name = file.getFileName().toStdString();
        signal.path = file.getFullPathName().toStdString();
        signal.samples.reserve ((size_t) reader->lengthInSamples);

        // Its channels mixed down piece by piece: no more than one piece of them is held at once.
        juce::AudioBuffer<float> piece ((int) reader->numChannels, samplesPerPiece);
        // Each channel counts equally, so the mix is their mean: two channels at 1.0 give 0.5 +
        // 0.5 = 1.0, no louder than either.
        const auto share = 1.0f / (float) reader->numChannels;

        for (juce::int64 start = 0; start < reader->lengthInSamples; start += samplesPerPiece)
        {
            if (isStopped (stop))
            {
                error = "learning stopped";
                return {};
            }

            // The last piece may be shorter: 150000 samples are read as 65536, 65536 and 18928.
            const auto length = (int) std::min<juce::int64> (samplesPerPiece, reader->lengthInSamples - start);

            if (! reader->read (&piece, 0, length, start, true, true))
            {
                error = "cannot read " + file.getFullPathName() + " to its end";
                return {};
            }

            const auto offset = signal.samples.size();
            // The new samples start at 0 because the channels are added onto them one after
            // another.
            signal.samples.resize (offset + (size_t) length, 0.0f);

            for (int channel = 0; channel < piece.getNumChannels(); ++channel)
            {
                const auto* samples = piece.getReadPointer (channel);

                for (int i = 0; i < length; ++i)
                    signal.samples[offset + (size_t) i] += share * samples[i];
            }
        }

        return signal;
    }

    std::optional<std::vector<learn::AudioSource>> hearRecordings (const std::vector<RecordingFile>& recordings,
                                                                   std::optional<learn::DecibelScale> fixedScale,
                                                                   juce::String& error, const std::atomic<bool>* stop)
    {
        // Checked across all recordings before any is decoded, so a repeated note is reported
        // without waiting for long files.
        std::set<int> notesGiven;

        for (const auto& recording : recordings)
            for (const auto note : recording.notes)
                if (! notesGiven.insert (note).second)
                {
                    error = "note " + juce::String (note) + " is given to more than one recording";
                    return {};
                }

        // Signals and files are filled in step, so an index means the same recording in both. The
        // pointers lead into the caller's list, which must stay unchanged until the loops are
        // heard.
        std::vector<learn::AudioSignal> stemSignals, loopSignals;
        std::vector<const RecordingFile*> stemFiles, loopFiles;

        for (const auto& recording : recordings)
        {
            auto signal = readRecording (recording.file, error, stop);

            if (! signal.has_value())
                return {};

            (recording.isLoop ? loopSignals : stemSignals).push_back (std::move (*signal));
            (recording.isLoop ? loopFiles : stemFiles).push_back (&recording);
        }

        // Takes the first note of each stem, so a stem's list must not be empty. stemNotes[i]
        // belongs to stemSignals[i].
        std::vector<int> stemNotes;

        for (const auto* file : stemFiles)
            stemNotes.push_back (file->notes.front());

        std::string why;
        // Called even when there are no stems, since its result is also the list the loops are
        // appended to. The sources therefore come out with the loops last, whatever order the
        // recordings were given in.
        auto heard = learn::hearStems (stemSignals, stemNotes, why, stop);

        if (! heard.has_value())
        {
            error = why;
            return {};
        }

        for (size_t i = 0; i < loopSignals.size(); ++i)
        {
            auto loop = learn::loopOf (loopSignals[i], loopFiles[i]->notes, why, stop);

            if (! loop.has_value())
            {
                error = why;
                return {};
            }

            heard->push_back (std::move (*loop));
        }

        // Left until stems and loops are in one list, so that both get their velocities under the
        // same scale setting.
        for (auto& source : *heard)
            learn::setVelocities (source, fixedScale);

        return heard;
    }
}
