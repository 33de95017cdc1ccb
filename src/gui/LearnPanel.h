#pragma once

#include "learn/LearnSummary.h"
#include "plugin/MidiTakeFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <thread>

class HalvestraAudioProcessor;

/** Learning a feel from played MIDI takes and recordings, over the editor's rows: the grid (the one
    the take is played on unless another is chosen, or an on-grid reference) to measure against, what the takes taught per drum (the report and its picture),
    and "apply", which sets only the learned notes' parameters as host gestures, or "cancel".
    Learning runs on a thread of its own; the panel looks for its result at every refresh, shows
    any failure of it (running out of memory included), and going away stops it and waits for it,
    applying nothing: reading and measuring look at the stop between pieces of their work. */
class LearnPanel final : public juce::Component, private juce::Timer
{
public:
    /** Shows a file chooser for the reference and calls back with what was chosen. */
    using ChooseFile = std::function<void (std::function<void (const juce::File&)>)>;

    LearnPanel (HalvestraAudioProcessor& processor, ChooseFile chooseReference);
    ~LearnPanel() override;

    /** Learns from these takes, and these recordings placed at this tempo and start, against the
        grid chosen, replacing what the panel showed. */
    void learnFrom (const juce::Array<juce::File>& takes, const std::vector<halvestra::RecordingFile>& recordings = {},
                    std::optional<double> bpm = {}, double startSeconds = 0.0);

    /** Learns from a whole request as given: its takes and recordings, what they are measured
        against and where the recordings stand. */
    void learnFromRequest (const halvestra::TakeFiles& request);

    /** Says why nothing can be learned, with nothing to apply. */
    void showProblem (const juce::String& why);

    /** Measures against another grid ("1/16") or, with a file, against that reference. */
    void measureAgainstGrid (const juce::String& grid);
    void measureAgainstReference (const juce::File& reference);

    /** Sets every learned note's parameters that differ, each as one gesture, and closes. */
    void apply();

    /** Closes, changing nothing. */
    void cancel();

    /** Called once "apply" or "cancel" is done with the panel. */
    std::function<void()> onClose;

    /** Runs on the learning thread before a learn reads anything (nothing unless set), where a test
        makes a learn fail. */
    std::function<void()> beforeReading;

    bool isLearning() const noexcept { return job != nullptr; }
    bool canApply() const;
    juce::String getMessages() const { return messages.getText(); }
    juce::String getReport() const { return report.getText(); }
    const juce::Image& getPicture() const noexcept { return picture; }
    juce::ComboBox& getGridSelector() noexcept { return gridSelector; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The grids offered: first the one the take is played on (an empty string), then 1/16 and
        the others; an item after them chooses a reference file. */
    static juce::StringArray gridItems();

    /** What the grid selector says for a grid, or for the one the take is played on (an empty
        `grid`) once it was `found`. */
    static juce::String gridItemText (const juce::String& grid, const juce::String& found = {});

private:
    struct Job;

    void timerCallback() override;
    void startLearning();
    void stopLearning();
    void showResult (const Job& finished);
    void showMessages (const juce::StringArray& lines, juce::Colour background);
    juce::String c1ModeNotice() const;
    void gridSelectorChanged();
    void showWhatIsMeasuredAgainst();
    void showGridsFound (const std::vector<halvestra::learn::MeasuredTake>& takes);

    HalvestraAudioProcessor& processor;
    ChooseFile chooseReference;
    halvestra::TakeFiles files;
    std::shared_ptr<Job> job;
    std::thread worker;
    std::optional<halvestra::learn::LearnSummary> learned;
    juce::Image picture;

    juce::Label heading;
    juce::ComboBox gridSelector;
    juce::TextButton applyButton { "apply" };
    juce::TextButton cancelButton { "cancel" };
    juce::Label messages;
    juce::TextEditor report;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnPanel)
};
