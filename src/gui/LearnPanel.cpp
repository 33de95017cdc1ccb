/*
 * Learns a feel on a worker thread and shows what was found. The request kept in `files` is copied
 * into a Job, which reads, measures and summarises it away from the message thread, while a timer
 * polls the job's `done` flag and then joins the thread and shows the result. Each new learn first
 * stops the one before, so at most one worker exists at a time. Only a result without an error is
 * kept in `learned`, and that is what "apply" writes to the parameters.
 */
#include "LearnPanel.h"
#include "FeelPlot.h"
#include "Fonts.h"
#include "LearnReport.h"
#include "ToolBarButtons.h"
#include "learn/FeelFit.h"
#include "learn/Grid.h"
#include "learn/TakeMeasurement.h"
#include "model/TimeStamp.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <atomic>
#include <exception>
#include <new>

/** One run of learning: what it was asked, and what it found, handed over once `done` is set. */
struct LearnPanel::Job
{
    halvestra::TakeFiles files;
    // The two flags are what both threads use while a run is going: the panel raises `stop`, the
    // worker raises `done`. The fields below belong to the worker until `done` is seen.
    std::atomic<bool> stop { false };
    std::atomic<bool> done { false };

    // Empty means success. A run can leave both an error and a summary, when it measured the takes
    // but no note could be learned.
    juce::String error;
    juce::StringArray notices;
    std::optional<halvestra::learn::LearnSummary> summary;
    // Kept beside the summary because the picture is drawn from the single hits.
    std::vector<halvestra::learn::Hit> hits;

    std::function<void()> beforeReading;

    /** Learns, and says why where anything fails: learning runs inside the host, which must never
        end for it, running out of memory included. */
    void run()
    {
        // An exception that left a thread's function would call std::terminate and take the host
        // down with it.
        try
        {
            if (beforeReading)
                beforeReading();

            learnFromFiles();
        }
        catch (const std::bad_alloc&)
        {
            // This handler has to come before the one for std::exception, which is a base of
            // bad_alloc and would catch it first.
            error = "not enough memory to learn from these files";
        }
        catch (const std::exception& failure)
        {
            error = juce::String ("learning failed: ") + failure.what();
        }
        catch (...)
        {
            error = "learning failed";
        }

        // Stored last, and after a failure too: the atomic store makes everything written before
        // it visible to the thread that reads true, and without it the panel would stay at
        // "learning...".
        done = true;
    }

    void learnFromFiles()
    {
        namespace learn = halvestra::learn;
        std::vector<learn::AudioSource> recordings;
        // Without a request the run ends here with `summary` unset, and `error`, passed by
        // reference, is there to carry the reason.
        const auto request = halvestra::readTakeFiles (files, error, &recordings, &stop);

        if (request.has_value())
        {
            std::string measureError;
            const auto measured = learn::measureTakes (*request, measureError);
            // Copied whether or not measuring worked, so from here on it replaces what reading
            // left in `error`.
            error = measureError;

            if (measured.has_value())
            {
                for (const auto& notice : measured->notices)
                    notices.add (notice);

                // `current` makes the report say that other notes are "left as they are", which
                // matches apply(): it touches learned notes only.
                auto found = learn::summarise (*measured, learn::defaultMinimumHits, {},
                                               learn::LearnSummary::OtherNotes::current, &stop);
                found.recordings = learn::summariseRecordings (recordings);
                hits = measured->hits;

                // The summary is still handed over below, so the report can list the notes with
                // too few hits although there is nothing to apply.
                if (found.feel.learned.empty())
                    error = learn::nothingToLearnFrom (learn::defaultMinimumHits);

                summary = std::move (found);
            }
        }
    }
};

namespace
{
    // Grid items use the ids from 1 up, one per entry of gridItems(), so this id has to stay above
    // their count.
    constexpr int referenceItemId = 100;
    const juce::Colour warningColour = juce::Colours::orange;
}

juce::StringArray LearnPanel::gridItems()
{
    juce::StringArray items;

    for (const auto* grid : halvestra::learn::gridChoices)
        items.add (grid);

    // The grid the take is played on first, then 1/16: most drum parts are played to sixteenths.
    items.move (items.indexOf ("1/16"), 0);
    // The empty string stands for "the grid it is played on". It has to stay first, because
    // startLearning() and showGridsFound() reword the item with id 1. Choices of 1/8, 1/16 and
    // 1/16t would come out as empty, 1/16, 1/8, 1/16t.
    items.insert (0, {});
    return items;
}

juce::String LearnPanel::gridItemText (const juce::String& grid, const juce::String& found)
{
    // `found` matters only for the empty grid; a grid chosen by name reads the same before and
    // after learning.
    if (grid.isNotEmpty())
        return "against the grid " + grid;

    return found.isEmpty() ? "against the grid it is played on" : "against the grid found: " + found;
}

LearnPanel::LearnPanel (HalvestraAudioProcessor& p, ChooseFile chooser)
    : processor (p),
      chooseReference (std::move (chooser))
{
    setName ("learnPanel");
    // Holds because paint() fills the whole area before drawing anything else.
    setOpaque (true);

    heading.setColour (juce::Label::textColourId, juce::Colours::whitesmoke);
    heading.setFont (halvestra::editor::makeFont (15.0f, true));
    addAndMakeVisible (heading);

    gridSelector.setName ("learnGrid");
    const auto items = gridItems();

    // Ids are the index plus one, since a ComboBox takes id 0 to mean that nothing is selected.
    // gridSelectorChanged() and showWhatIsMeasuredAgainst() rely on the same step of one.
    for (int i = 0; i < items.size(); ++i)
        gridSelector.addItem (gridItemText (items[i]), i + 1);

    gridSelector.addItem ("against a reference file...", referenceItemId);
    gridSelector.setSelectedId (1, juce::dontSendNotification);
    gridSelector.setTooltip ("What each hit is measured against: the nearest line of a grid at the take's own "
                             "tempo (the one it is played on, 1/8, 1/8t, 1/16 or 1/16t, unless you choose one), "
                             "or its counterpart in an on-grid MIDI part of the same song.");
    gridSelector.onChange = [this] { gridSelectorChanged(); };
    addAndMakeVisible (gridSelector);

    for (auto* button : { &applyButton, &cancelButton })
    {
        colourAsToolBarToggle (*button);
        addAndMakeVisible (*button);
    }

    applyButton.setName ("learnApply");
    applyButton.setTooltip ("Sets the learned notes' settings (each as one change the host can undo); every "
                            "other note keeps its own.");
    applyButton.onClick = [this] { apply(); };
    cancelButton.setName ("learnCancel");
    cancelButton.onClick = [this] { cancel(); };

    messages.setName ("learnMessages");
    messages.setJustificationType (juce::Justification::topLeft);
    messages.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (messages);

    report.setName ("learnReport");
    // No word wrap: a wrapped row would break the columns, which also need the monospaced font set
    // below.
    report.setMultiLine (true, false);
    report.setReadOnly (true);
    report.setScrollbarsShown (true);
    report.setCaretVisible (false);
    report.setFont (halvestra::editor::makeMonospacedFont (12.0f));
    report.setColour (juce::TextEditor::backgroundColourId, juce::Colours::whitesmoke);
    report.setColour (juce::TextEditor::textColourId, juce::Colours::darkgrey);
    addAndMakeVisible (report);

    startTimerHz (30);
}

LearnPanel::~LearnPanel()
{
    stopTimer();
    // Joins the worker: destroying a std::thread that is still joinable ends the process.
    stopLearning();
}

void LearnPanel::learnFrom (const juce::Array<juce::File>& takes,
                            const std::vector<halvestra::RecordingFile>& recordings, std::optional<double> bpm,
                            double startSeconds)
{
    // A reference belongs to its take; other takes are measured against the grid chosen.
    auto request = files;
    request.takes = takes;
    request.recordings = recordings;
    request.bpm = bpm;
    request.startSeconds = startSeconds;
    request.reference = juce::File();
    learnFromRequest (request);
}

void LearnPanel::learnFromRequest (const halvestra::TakeFiles& request)
{
    // Kept whole, because choosing another grid or reference later learns again from these same
    // takes and recordings.
    files = request;
    showWhatIsMeasuredAgainst();
    juce::StringArray names;

    for (const auto& take : files.takes)
        names.add (take.getFileName());

    for (const auto& recording : files.recordings)
        names.add (recording.file.getFileName());

    heading.setText ("learn from " + names.joinIntoString (", "), juce::dontSendNotification);
    startLearning();
}

void LearnPanel::measureAgainstGrid (const juce::String& grid)
{
    files.grid = grid;
    // A reference takes precedence in showWhatIsMeasuredAgainst(), so it has to go for the grid to
    // show.
    files.reference = juce::File();
    showWhatIsMeasuredAgainst();
    startLearning();
}

void LearnPanel::measureAgainstReference (const juce::File& reference)
{
    // The grid stays in `files`, so the next learnFrom(), which drops the reference, returns to
    // it.
    files.reference = reference;
    showWhatIsMeasuredAgainst();
    startLearning();
}

void LearnPanel::showWhatIsMeasuredAgainst()
{
    // The index in gridItems() plus one is the item's id. A reference's name is no item, so it is
    // shown as plain text instead. Neither call notifies, as that would start another learn
    // through onChange.
    if (files.reference == juce::File())
        gridSelector.setSelectedId (gridItems().indexOf (files.grid) + 1, juce::dontSendNotification);
    else
        gridSelector.setText ("against " + files.reference.getFileName(), juce::dontSendNotification);
}

void LearnPanel::gridSelectorChanged()
{
    if (gridSelector.getSelectedId() != referenceItemId)
    {
        // Undoes the step of one between index and id: id 2 is entry 1, "1/16".
        measureAgainstGrid (gridItems()[gridSelector.getSelectedId() - 1]);
        return;
    }

    // Until a reference is chosen, the panel shows what it measured against before.
    showWhatIsMeasuredAgainst();

    if (chooseReference)
        chooseReference (
            [safeThis = juce::Component::SafePointer<LearnPanel> (this)] (const juce::File& chosen)
            {
                // The answer may come after the panel is gone, which the SafePointer shows as
                // null. A file that does not exist, such as the empty one of a cancelled choice,
                // changes nothing.
                if (safeThis != nullptr && chosen.existsAsFile())
                    safeThis->measureAgainstReference (chosen);
            });
}

void LearnPanel::startLearning()
{
    // Has to come first: assigning to `worker` while it is still joinable would end the process.
    stopLearning();
    gridSelector.changeItemText (1, gridItemText ({}));
    learned.reset();
    picture = {};
    report.clear();
    applyButton.setEnabled (false);
    showMessages ({ "learning..." }, juce::Colours::whitesmoke);

    job = std::make_shared<Job>();
    // The job gets its own copy, so the panel can change `files` while the worker reads.
    job->files = files;
    job->beforeReading = beforeReading;
    // The thread holds the job by shared pointer and never the panel, so the job outlives the run
    // even once the panel has let go of it.
    worker = std::thread ([running = job] { running->run(); });
    repaint();
}

void LearnPanel::stopLearning()
{
    // Raised before joining, so that the wait is for the work to break off and not for a full run.
    // The join blocks the calling thread until then, and the result is dropped with the job. With
    // nothing running, all of this does nothing.
    if (job != nullptr)
        job->stop = true;

    if (worker.joinable())
        worker.join();

    job.reset();
}

void LearnPanel::timerCallback()
{
    if (job == nullptr || ! job->done)
        return;

    // stopLearning() resets `job`, so this copy keeps the result alive for showResult(). The join
    // is short here, as setting `done` is the last thing the run does.
    const auto finished = job;
    stopLearning();
    showResult (*finished);
}

void LearnPanel::showResult (const Job& finished)
{
    auto lines = finished.notices;

    if (finished.error.isNotEmpty())
        lines.add (finished.error);

    if (finished.summary.has_value())
    {
        report.setText (
            halvestra::editor::formatLearnReport (*finished.summary, halvestra::learn::defaultMinimumHits, false),
            false);

        // With an error `learned` stays empty, as startLearning() left it, and "apply" stays
        // disabled even though a report is shown.
        if (finished.error.isEmpty())
        {
            learned = finished.summary;
            picture = halvestra::editor::drawFeelPlot (learned->feel.learned, finished.hits);
        }

        showGridsFound (finished.summary->takes);
    }

    if (learned.has_value() && processor.getC1Mode())
        lines.add (c1ModeNotice());

    // Orange for an error, a lighter orange for notices alone. With no lines the colour does not
    // matter, since showMessages() hides the label.
    showMessages (lines,
                  finished.error.isNotEmpty() ? warningColour
                      : lines.isEmpty()       ? juce::Colours::whitesmoke
                                              : warningColour.brighter (0.6f));
    applyButton.setEnabled (canApply());
    repaint();
}

void LearnPanel::showGridsFound (const std::vector<halvestra::learn::MeasuredTake>& takes)
{
    juce::StringArray found;

    // Takes on the same grid name it once: 1/16, 1/16 and 1/8t give "1/16, 1/8t".
    for (const auto& take : takes)
        if (take.gridFound)
            found.addIfNotAlreadyThere (take.grid);

    gridSelector.changeItemText (1, gridItemText ({}, found.joinIntoString (", ")));
    // Rewording an item does not change the text on the closed box, so the selection is set again.
    showWhatIsMeasuredAgainst();
}

void LearnPanel::showProblem (const juce::String& why)
{
    // Stopped first, or a run still going would later replace this message with its result.
    stopLearning();
    learned.reset();
    picture = {};
    report.clear();
    heading.setText ("learn", juce::dontSendNotification);
    showMessages ({ why }, warningColour);
    applyButton.setEnabled (false);
    repaint();
}

juce::String LearnPanel::c1ModeNotice() const
{
    return "C1 mode is on: only note " + juce::String (halvestra::c1Note) + "'s settings are used while it is on";
}

void LearnPanel::showMessages (const juce::StringArray& lines, juce::Colour background)
{
    messages.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
    messages.setColour (juce::Label::backgroundColourId, background);
    messages.setVisible (! lines.isEmpty());
    // The messages' height decides where the report starts, and JUCE calls resized() by itself
    // only when the panel's size changes.
    resized();
}

bool LearnPanel::canApply() const
{
    return learned.has_value() && ! learned->feel.learned.empty();
}

void LearnPanel::apply()
{
    if (! canApply())
        return;

    for (const auto& feel : learned->feel.learned)
        for (int field = 0; field < halvestra::numParamsPerNote; ++field)
        {
            auto* parameter = dynamic_cast<juce::AudioParameterInt*> (
                processor.getParameterTree().getParameter (halvestra::makeNoteParameterId (feel.note, field)));
            const auto value = halvestra::fieldOf (feel.settings, field);

            // A parameter that already has the value gets no gesture, so the host has no empty
            // change to undo.
            if (parameter == nullptr || parameter->get() == value)
                continue;

            parameter->beginChangeGesture();
            // Hosts deal in values from 0 to 1, so the setting is converted from the parameter's
            // own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
            parameter->endChangeGesture();
        }

    if (onClose)
        onClose();
}

void LearnPanel::cancel()
{
    stopLearning();

    if (onClose)
        onClose();
}

void LearnPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);

    if (picture.isValid())
    {
        // The report's bottom is measured from the panel's top but trimmed from an area that
        // starts 10 pixels down, which leaves a gap of 10. Without messages the report ends at 10
        // + 28 + 6 + 96 = 140 and the picture starts at 150.
        const auto area = getLocalBounds().reduced (10).withTrimmedTop (report.getBottom());
        g.drawImage (picture, area.toFloat(),
                     juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop
                         | juce::RectanglePlacement::onlyReduceInSize);
    }
}

void LearnPanel::resized()
{
    // Each part is cut off what is left of the area, so the order of the calls is the layout. The
    // controls and gaps take 376 pixels on the right, and the heading gets the rest: 404 in a
    // panel 800 wide.
    auto area = getLocalBounds().reduced (10);
    auto top = area.removeFromTop (28);
    cancelButton.setBounds (top.removeFromRight (60));
    top.removeFromRight (6);
    applyButton.setBounds (top.removeFromRight (60));
    top.removeFromRight (10);
    gridSelector.setBounds (top.removeFromRight (230));
    top.removeFromRight (10);
    heading.setBounds (top);

    area.removeFromTop (6);

    if (messages.isVisible())
    {
        // Two lines take 8 + 32 = 40 pixels and, with the gap, move the report down by 46.
        const auto lines = juce::StringArray::fromLines (messages.getText()).size();
        messages.setBounds (area.removeFromTop (8 + 16 * lines));
        area.removeFromTop (6);
    }

    report.setBounds (area.removeFromTop (96));
}
