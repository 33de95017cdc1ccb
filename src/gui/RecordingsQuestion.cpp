/*
 * Puts up a modal window with one field for each recording plus tempo and start, and turns the
 * fields into an Answer. The constructor fills in first guesses and enters the modal state; when
 * "learn" is pressed, its callback parses the fields through readAnswer and hands the result, or
 * the reason for refusing, to the caller. The names from noteField link the two steps, as each
 * field is added and read back under the same one.
 */
#include "RecordingsQuestion.h"
#include "model/DelayModel.h"

namespace
{
    juce::String noteField (int index)
    {
        return "note" + juce::String (index);
    }

    /** A tempo as a musician writes it: "120", "97.5". */
    juce::String tempoText (double bpm)
    {
        // Counting in whole hundredths shows 120.001 as "120", while 97.5 becomes 9750 and keeps
        // its fraction.
        const auto hundredths = juce::roundToInt (bpm * 100.0);
        return hundredths % 100 == 0 ? juce::String (hundredths / 100) : juce::String (hundredths / 100.0);
    }

    // Digits and points only, so a sign, an exponent or a unit is refused; the last test refuses a
    // lone point.
    bool isNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789");
    }
}

RecordingsQuestion::RecordingsQuestion (const juce::Array<juce::File>& recordings, double tempo,
                                        juce::Component* parent, Answered answered)
    : files (recordings),
      window ("Which drums do these recordings hold?",
              "Give a stem its note (36), or a loop its drums from the lowest to the highest (36,38,42). "
              "Recordings have no tempo: give the song's, and where its bar 1 starts in them.",
              juce::MessageBoxIconType::NoIcon, parent)
{
    for (int i = 0; i < files.size(); ++i)
        window.addTextEditor (noteField (i), guessDrums (files[i]), files[i].getFileName());

    window.addTextEditor ("tempo", tempoText (tempo > 0.0 ? tempo : 120.0), "tempo (BPM)");
    window.addTextEditor ("start", "0", "bar 1 starts at (seconds)");
    window.addButton ("learn", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The false at the end keeps JUCE from deleting the window when it is dismissed, as it is a
    // member of this object.
    window.enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [this, answered = std::move (answered)] (int result)
                                {
                                    if (result == 0)
                                        return;

                                    juce::String why;
                                    const auto answer = readAnswer (why);
                                    answered (answer, why);
                                }),
                            false);
}

// Looks for words anywhere in the lower-cased name, and the first group that matches decides.
// "Kick Room.wav" gives "36,38,42", because the loop words are tested before the kick's.
juce::String RecordingsQuestion::guessDrums (const juce::File& recording)
{
    const auto name = recording.getFileNameWithoutExtension().toLowerCase();
    const auto mentions = [&name] (std::initializer_list<const char*> words)
    { return std::any_of (words.begin(), words.end(), [&name] (const char* word) { return name.contains (word); }); };

    if (mentions ({ "loop", "drums", "mix", "overhead", "room" }))
        return "36,38,42";

    if (mentions ({ "kick", "bass", "bd" }))
        return "36";

    if (mentions ({ "snare", "sd" }))
        return "38";

    if (mentions ({ "hat", "hh" }))
        return "42";

    return {};
}

// Stops at the first field it refuses, and writes `why` only then.
std::optional<RecordingsQuestion::Answer> RecordingsQuestion::readAnswer (juce::String& why) const
{
    Answer answer;

    for (int i = 0; i < files.size(); ++i)
    {
        // Text that parseNotes gives no value for becomes an empty list, which the size test below
        // refuses.
        const auto notes =
            halvestra::parseNotes (window.getTextEditorContents (noteField (i))).value_or (std::vector<int>());

        if (notes.empty() || notes.size() > 3)
        {
            why = "which drums does " + files[i].getFileName()
                + " hold? A stem's note (36), or a loop's drums from the lowest to the highest (36,38,42)";
            return {};
        }

        // The third value is true from two notes up: "36" gives false, "36,38,42" true.
        answer.recordings.push_back ({ files[i], notes, notes.size() > 1 });
    }

    const auto tempo = window.getTextEditorContents ("tempo").trim();
    const auto start = window.getTextEditorContents ("start").trim();

    // isNumber has to come first, as getDoubleValue reads a leading number and ignores the rest:
    // "120abc" would pass as 120.
    if (! isNumber (tempo) || ! halvestra::isSupportedTempo (tempo.getDoubleValue()))
    {
        why = "bad tempo \"" + tempo + "\": a tempo from " + juce::String (halvestra::supportedTempoText());
        return {};
    }

    // isNumber lets no minus sign through, so bar 1 cannot start before the recordings do.
    if (! isNumber (start))
    {
        why = "bad start \"" + start + "\": where bar 1 starts in the recordings, in seconds";
        return {};
    }

    answer.bpm = tempo.getDoubleValue();
    answer.startSeconds = start.getDoubleValue();
    return answer;
}
