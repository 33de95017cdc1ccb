// processBlock per event against a plain sort-and-write baseline (with and without
// automation arriving with the blocks, and the fixed cost of a block), the delay model,
// the settings store, state, the editor and construction.

#include "FloorParts.h"
#include "ProcessFixtures.h"
#include "ProcessorProbe.h"
#include "gui/PluginEditor.h"
#include "model/DelayModel.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <sys/resource.h>

using halvestra::test::ProcessorProbe;
using namespace halvestra::bench;

// The plug-in's processBlock with one beat of events in flight, per event.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto eventsPerBlock = (int) state.range (1);
    PlayingProcessor playing ((int) state.range (0), eventsPerBlock);

    for (auto _ : state)
        playing.processBlock();

    state.counters["queued"] = (double) ProcessorProbe::getNumScheduledMessages (playing.processor);
    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

// The same with the groove on: every note moved by it, the transport playing on along the timeline.
static void BM_ProcessBlockWithGroove (benchmark::State& state)
{
    const auto eventsPerBlock = (int) state.range (1);
    PlayingProcessor playing ((int) state.range (0), eventsPerBlock, Timeline::playingWithGroove);

    for (auto _ : state)
        playing.processBlock();

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

// The same with automation: every block brings a change of one note's delay, as a host's
// automation lane does.
static void BM_ProcessBlockWithAutomation (benchmark::State& state)
{
    const auto eventsPerBlock = (int) state.range (1);
    PlayingProcessor playing ((int) state.range (0), eventsPerBlock);

    std::vector<juce::AudioProcessorParameter*> delays;

    for (int note = 0; note < halvestra::numNotes; ++note)
        delays.push_back (playing.processor.getParameterTree().getParameter (
            halvestra::makeNoteParameterId (note, halvestra::fieldIndexOf (&GuiParams::centerD))));

    size_t next = 0;

    for (auto _ : state)
    {
        delays[next % delays.size()]->setValueNotifyingHost ((float) (next % 7) / 7.0f);
        ++next;
        playing.processBlock();
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

// What a block costs before it holds any event: clearing the outputs, taking parameter
// changes, reading the beat and writing out what falls due. The floor of a block with few events.
static void BM_EmptyBlock (benchmark::State& state)
{
    PlayingProcessor playing ((int) state.range (0), 0);

    for (auto _ : state)
        playing.processBlock();
}

// Baseline: copy the block's events, sort them by position and write them into the buffer in order.
static void BM_SortAndWriteBaseline (benchmark::State& state)
{
    const auto eventsPerBlock = (int) state.range (1);
    SortAndWriteBaseline baseline ((int) state.range (0), eventsPerBlock);

    for (auto _ : state)
        baseline.processBlock();

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

#define HALVESTRA_BLOCK_ARGS ArgsProduct ({ { 64, 512, 2048 }, { 1, 10, 100, 1000 } })

BENCHMARK (BM_ProcessBlock)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_ProcessBlockWithGroove)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_ProcessBlockWithAutomation)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_SortAndWriteBaseline)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_EmptyBlock)->Arg (64)->Arg (512)->Arg (2048);

namespace
{
    /** Page faults this process has taken so far (first touches of memory, each costing far more
        than the work around it). */
    long pageFaultsSoFar() noexcept
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }
}

// The heaviest block a host can send: 64 samples at 48 kHz with 1000 events, every per-note
// parameter changed with it, and at 1 BPM the far events filling the reserve. Each block is timed
// on its own, right after a fresh processor is prepared and played up to it (untimed); "slowest"
// is the slowest block, "page_faults" those taken in processBlock over all blocks.
static void BM_WorstBlock (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto microseconds = [] (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); };
    double slowest = 0.0, slowestProcessBlock = 0.0, totalProcessBlock = 0.0;
    long pageFaults = 0;

    for (auto _ : state)
    {
        BeforeTheWorstBlock before;

        const auto start = Clock::now();
        before.changeEveryNoteParameter();
        const auto changed = Clock::now();
        const auto faultsBefore = pageFaultsSoFar();
        before.processTheBlock();
        const auto end = Clock::now();
        pageFaults += pageFaultsSoFar() - faultsBefore;

        state.SetIterationTime (microseconds (end - start) / 1.0e6);
        slowest = std::max (slowest, microseconds (end - start));
        slowestProcessBlock = std::max (slowestProcessBlock, microseconds (end - changed));
        totalProcessBlock += microseconds (end - changed);
    }

    state.counters["slowest_us"] = slowest;
    state.counters["processBlock_us"] = totalProcessBlock / (double) state.iterations();
    state.counters["slowest_processBlock_us"] = slowestProcessBlock;
    state.counters["page_faults"] = (double) pageFaults;
    state.counters["budget_us"] = BeforeTheWorstBlock::budgetMicroseconds();
}

// One host parameter change, from the framework's setValue through every listener to the
// settings store's mark, as a host's automation brings it: each change to another note's parameter.
static void BM_HostParameterChange (benchmark::State& state)
{
    BeforeTheWorstBlock before;
    size_t next = 0;

    for (auto _ : state)
    {
        before.noteParameters[next % before.noteParameters.size()]->setValueNotifyingHost ((float) (next & 1));
        ++next;
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_HostParameterChange);

BENCHMARK (BM_WorstBlock)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);

//==============================================================================
// What no implementation can avoid, measured in parts: the floor of a cell.

// The work every block must do before it holds an event: flush denormals, clear the audio
// outputs and read the tempo from the host's play head.
static void BM_BlockFloor (benchmark::State& state)
{
    BlockFloor floor ((int) state.range (0));

    for (auto _ : state)
        floor.processBlock();
}

BENCHMARK (BM_BlockFloor)->Arg (64)->Arg (512)->Arg (2048);

// The arithmetic of the delay model for one note: every event's delay has to be worked out.
static void BM_DelayArithmetic (benchmark::State& state)
{
    DelayArithmetic arithmetic;

    for (auto _ : state)
        benchmark::DoNotOptimize (arithmetic.nextDelay());

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_DelayArithmetic);

// The same arithmetic when each event's delay must be known before the next one starts: how long
// one event's delay takes to work out (its latency), which a block with a single event has no
// other event's arithmetic to overlap with.
static void BM_DelayLatency (benchmark::State& state)
{
    DelayArithmetic arithmetic;

    for (auto _ : state)
        benchmark::DoNotOptimize (arithmetic.nextDelayInTurn());

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_DelayLatency);

// Reordering one beat of events in flight by due position at the least memory cost.
static void BM_ReorderTraffic (benchmark::State& state)
{
    const auto eventsPerBlock = (int) state.range (1);
    ReorderTraffic traffic ((int) state.range (0), eventsPerBlock);

    for (auto _ : state)
        traffic.processBlock();

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

BENCHMARK (BM_ReorderTraffic)->HALVESTRA_BLOCK_ARGS;

//==============================================================================
// The delay model for one event, with and without C1 mode.
static void BM_DelayModel (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    halvestra::host::HostPlayHead playHead;
    processor.setPlayHead (&playHead);
    setRandomRanges (processor);

    auto* c1Mode = processor.getParameterTree().getParameter ("c1ModeChoice");
    c1Mode->setValueNotifyingHost (state.range (0) != 0 ? 1.0f : 0.5f);
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);

    const auto message = juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90);
    const halvestra::BlockTiming block {
        { ProcessorProbe::getOneBeat (processor), false }, rate, processor.getC1Mode(), {}, 0, false, 0, {}
    };
    const auto records = ProcessorProbe::makeGuiParamsByNote (processor);
    halvestra::DelayPolicy policy;

    for (auto _ : state)
        benchmark::DoNotOptimize (policy.dueOf (message.getRawData(), message.getRawDataSize(), 0, block, records));
}

BENCHMARK (BM_DelayModel)->Arg (0)->Arg (1)->ArgName ("c1Mode");

// The settings store lookup for one event.
static void BM_StoreLookup (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    int note = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ProcessorProbe::getGuiParamsForNote (processor, note));
        note = (note + 37) & 127;
    }
}

BENCHMARK (BM_StoreLookup);

// Every note's settings taken afresh from the parameters, as after a state load.
static void BM_StoreRebuild (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    juce::AudioBuffer<float> audio (2, 0);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.rebuildGuiParamsByNote();
        processor.processBlock (audio, midi);
    }
}

BENCHMARK (BM_StoreRebuild)->Unit (benchmark::kMicrosecond);

// Saving and loading a full state.
static void BM_StateRoundTrip (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    setRandomRanges (processor);

    for (auto _ : state)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
}

BENCHMARK (BM_StateRoundTrip)->Unit (benchmark::kMicrosecond);

// The same for a state that holds an element of a later version, which goes through the value tree.
static void BM_StateRoundTripWithUnknownElement (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    setRandomRanges (processor);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    xml->createNewChildElement ("fromALaterVersion")->setAttribute ("id", "x");
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
}

BENCHMARK (BM_StateRoundTripWithUnknownElement)->Unit (benchmark::kMicrosecond);

// Rebuilding the editor's page of twelve rows.
static void BM_EditorPageRebuild (benchmark::State& state)
{
    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    for (auto _ : state)
        editor.updateNoteEditors();
}

BENCHMARK (BM_EditorPageRebuild)->Unit (benchmark::kMicrosecond);

// Constructing the processor with all its parameters, and a processor with ten as the baseline.
static void BM_ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        HalvestraAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}

namespace
{
    class TenParameterProcessor final : public juce::AudioProcessor
    {
    public:
        TenParameterProcessor()
            : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
              tree (*this, nullptr, "params", makeLayout())
        {
        }

        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;

            for (int i = 0; i < 10; ++i)
                layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "p" + juce::String (i), 0 },
                                                                       "P " + juce::String (i), -150, 150, 0));

            return layout;
        }

        const juce::String getName() const override { return "Ten"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        juce::AudioProcessorValueTreeState tree;
    };
}

static void BM_ProcessorConstructionTenParameters (benchmark::State& state)
{
    for (auto _ : state)
    {
        TenParameterProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}

BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorConstructionTenParameters)->Unit (benchmark::kMillisecond);
