#pragma once

#include "plugin/AudioTakeFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** Asks which drums dropped recordings hold and where they stand in the song, as recordings cannot
    say: a note for each stem ("36"), or a loop's drums from the lowest to the highest
    ("36,38,42"), the song's tempo and where its bar 1 starts in them. */
class RecordingsQuestion
{
public:
    struct Answer
    {
        std::vector<halvestra::RecordingFile> recordings;
        double bpm = 120.0;
        double startSeconds = 0.0;
    };

    /** Called with the answer, or with why it cannot be used; not at all on "cancel". */
    using Answered = std::function<void (const std::optional<Answer>& answer, const juce::String& why)>;

    /** Shows the question over `parent`, the notes guessed from the files' names and the tempo given. */
    RecordingsQuestion (const juce::Array<juce::File>& recordings, double tempo, juce::Component* parent,
                        Answered answered);

    juce::AlertWindow& getWindow() noexcept { return window; }

    /** The drums a file's name suggests: "36" for a kick, "36,38,42" for a loop, else nothing. */
    static juce::String guessDrums (const juce::File& recording);

    /** The answer the window's fields give, or nothing with `why` saying what is wrong. */
    std::optional<Answer> readAnswer (juce::String& why) const;

private:
    juce::Array<juce::File> files;
    juce::AlertWindow window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingsQuestion)
};
