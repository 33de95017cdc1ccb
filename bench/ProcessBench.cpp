// processBlock per event against a plain sort-and-write baseline (with and without
// automation arriving with the blocks, and the fixed cost of a block), the delay model,
// the settings store, state, the editor and construction.

#include "HostPlayHead.h"
#include "MidiBufferAppend.h"
#include "ProcessorProbe.h"
#include "gui/PluginEditor.h"
#include "model/DelayModel.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using halvestra::test::ProcessorProbe;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int oneBeat = 24000;

    /** One block's worth of host events, already in the host buffer's layout. */
    juce::MidiBuffer makeHostBuffer (int numEvents, int blockSize, int seed)
    {
        juce::Random random (seed);
        std::vector<int> offsets;

        for (int i = 0; i < numEvents; ++i)
            offsets.push_back (random.nextInt (blockSize));

        std::sort (offsets.begin(), offsets.end());
        juce::MidiBuffer buffer;

        for (auto offset : offsets)
            halvestra::bench::appendInOrder (buffer,
                                             juce::MidiMessage::noteOn (1 + random.nextInt (16), random.nextInt (128),
                                                                        (juce::uint8) random.nextInt ({ 1, 128 })),
                                             offset);

        return buffer;
    }

    /** What a host does before each call: its buffer holds the block's events. */
    void refill (juce::MidiBuffer& hostBuffer, const juce::MidiBuffer& events)
    {
        hostBuffer.clear();
        hostBuffer.data.addArray (events.data);
    }

    /** A drum feel: loud hits late, soft ones early, and a random range. */
    GuiParams drumFeel()
    {
        GuiParams feel;
        feel.highD = 30;
        feel.lowD = -30;
        feel.maxMs = 20;
        feel.minMs = -20;
        return feel;
    }

    /** The drum feel on every note. */
    void setRandomRanges (HalvestraAudioProcessor& processor)
    {
        for (int note = 0; note < halvestra::numNotes; ++note)
            halvestra::setNoteParameters (processor.getParameterTree(), note, drumFeel());
    }

    /** The drum feel on every note, and the processor prepared as a host prepares it. */
    void prepareWithDrumFeel (HalvestraAudioProcessor& processor, juce::AudioPlayHead& playHead, int blockSize)
    {
        processor.setPlayHead (&playHead);
        setRandomRanges (processor);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** A processor with one beat of events in flight, as after a beat of playing. */
    struct PlayingProcessor
    {
        PlayingProcessor (int blockSize, int eventsPerBlock)
            : events (makeHostBuffer (eventsPerBlock, blockSize, 42)),
              audio (2, blockSize)
        {
            prepareWithDrumFeel (processor, playHead, blockSize);
            hostBuffer.ensureSize ((size_t) eventsPerBlock * 32);

            for (int block = 0; block < oneBeat / blockSize + 2; ++block)
                processBlock();
        }

        void processBlock()
        {
            refill (hostBuffer, events);
            processor.processBlock (audio, hostBuffer);
            benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
        }

        HalvestraAudioProcessor processor;
        halvestra::host::HostPlayHead playHead;
        juce::MidiBuffer events, hostBuffer;
        juce::AudioBuffer<float> audio;
    };
}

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
    const auto blockSize = (int) state.range (0);
    const auto eventsPerBlock = (int) state.range (1);
    const auto events = makeHostBuffer (eventsPerBlock, blockSize, 42);

    std::vector<std::pair<int, juce::MidiMessage>> scratch;
    scratch.reserve ((size_t) eventsPerBlock);
    juce::MidiBuffer hostBuffer;
    hostBuffer.ensureSize ((size_t) eventsPerBlock * 32);

    for (auto _ : state)
    {
        refill (hostBuffer, events);
        scratch.clear();

        for (const auto metadata : hostBuffer)
            scratch.emplace_back (metadata.samplePosition, metadata.getMessage());

        std::sort (scratch.begin(), scratch.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        hostBuffer.clear();

        for (const auto& [offset, message] : scratch)
            halvestra::bench::appendInOrder (hostBuffer, message, offset);

        benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

#define HALVESTRA_BLOCK_ARGS ArgsProduct ({ { 64, 512, 2048 }, { 1, 10, 100, 1000 } })

BENCHMARK (BM_ProcessBlock)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_ProcessBlockWithAutomation)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_SortAndWriteBaseline)->HALVESTRA_BLOCK_ARGS;
BENCHMARK (BM_EmptyBlock)->Arg (64)->Arg (512)->Arg (2048);

namespace
{
    /** A processor at 1 BPM whose far events fill the reserve but for one heavy block. */
    struct BeforeTheWorstBlock
    {
        static constexpr int blockSize = 64;
        static constexpr int eventsInTheBlock = 1000;

        BeforeTheWorstBlock()
            : events (makeHostBuffer (eventsInTheBlock, blockSize, 42)),
              audio (2, blockSize)
        {
            prepareWithDrumFeel (processor, playHead, blockSize);
            hostBuffer.ensureSize ((size_t) HalvestraAudioProcessor::queueReserve * 32);

            constexpr auto numFillBlocks = 8;
            const auto fill = makeHostBuffer (
                ((int) HalvestraAudioProcessor::queueReserve - eventsInTheBlock) / numFillBlocks, blockSize, 7);

            for (int block = 0; block < numFillBlocks; ++block)
            {
                refill (hostBuffer, fill);
                processor.processBlock (audio, hostBuffer);
            }

            for (auto* parameter : processor.getParameters())
                if (parameter->getParameterIndex() >= 2)
                    noteParameters.push_back (parameter);

            refill (hostBuffer, events);
        }

        /** What the host's process call does first: every per-note parameter changes. */
        void changeEveryNoteParameter()
        {
            for (auto* parameter : noteParameters)
                parameter->setValueNotifyingHost (0.25f);
        }

        void processTheBlock()
        {
            processor.processBlock (audio, hostBuffer);
            benchmark::DoNotOptimize (hostBuffer.data.getRawDataPointer());
        }

        halvestra::host::HostPlayHead playHead { 1.0 };
        HalvestraAudioProcessor processor;
        juce::MidiBuffer events, hostBuffer;
        juce::AudioBuffer<float> audio;
        std::vector<juce::AudioProcessorParameter*> noteParameters;
    };
}

// The heaviest block a host can send: 64 samples at 48 kHz with 1000 events, every per-note
// parameter changed with it, and at 1 BPM the far events filling the reserve. Each block is timed
// on its own (a fresh processor is set up, untimed, before each); "slowest" is the slowest block.
static void BM_WorstBlock (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto microseconds = [] (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); };
    double slowest = 0.0, slowestProcessBlock = 0.0, totalProcessBlock = 0.0;

    for (auto _ : state)
    {
        BeforeTheWorstBlock before;

        const auto start = Clock::now();
        before.changeEveryNoteParameter();
        const auto changed = Clock::now();
        before.processTheBlock();
        const auto end = Clock::now();

        state.SetIterationTime (microseconds (end - start) / 1.0e6);
        slowest = std::max (slowest, microseconds (end - start));
        slowestProcessBlock = std::max (slowestProcessBlock, microseconds (end - changed));
        totalProcessBlock += microseconds (end - changed);
    }

    state.counters["slowest_us"] = slowest;
    state.counters["processBlock_us"] = totalProcessBlock / (double) state.iterations();
    state.counters["slowest_processBlock_us"] = slowestProcessBlock;
    state.counters["budget_us"] = 1.0e6 * BeforeTheWorstBlock::blockSize / rate;
}

BENCHMARK (BM_WorstBlock)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);

//==============================================================================
// What no implementation can avoid, measured in parts: the floor of a cell.

// The work every block must do before it holds an event: flush denormals, clear the audio
// outputs and read the tempo from the host's play head.
static void BM_BlockFloor (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::AudioBuffer<float> audio (2, blockSize);
    halvestra::host::HostPlayHead fixedTempo;

    // A host's play head is only known as a play head: the call cannot be worked out beforehand.
    juce::AudioPlayHead* playHead = &fixedTempo;
    benchmark::DoNotOptimize (playHead);

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.clear (channel, 0, blockSize);

        benchmark::DoNotOptimize (playHead->getPosition()->getBpm());
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
}

BENCHMARK (BM_BlockFloor)->Arg (64)->Arg (512)->Arg (2048);

namespace
{
    /** The notes of a drum part: note, velocity and a draw each. */
    struct NoteEvent
    {
        uint8_t bytes[3];
        int draw;
    };

    std::vector<NoteEvent> makeNoteEvents (size_t count)
    {
        juce::Random random (42);
        std::vector<NoteEvent> events (count);

        for (auto& event : events)
            event = { { 0x99, (uint8_t) random.nextInt (128), (uint8_t) random.nextInt ({ 1, 128 }) },
                      random.nextInt() & 0x7fffffff };

        return events;
    }

    /** The delay model's arithmetic for one event, at a beat of 500 ms. */
    forcedinline int64_t delayOf (const NoteEvent& event, const GuiParams& feel)
    {
        const auto stamp = halvestra::makeTimeStamp (event.bytes, 3, false);
        const auto randomMs = halvestra::mapDrawToRange (feel.minMs, feel.maxMs, event.draw);
        return halvestra::delayInSamples (stamp, feel, 500.0, randomMs, rate);
    }
}

// The arithmetic of the delay model for one note: every event's delay has to be worked out.
static void BM_DelayArithmetic (benchmark::State& state)
{
    const auto events = makeNoteEvents (4096);
    auto feel = drumFeel();
    size_t next = 0;

    // The audio thread reads its settings from memory: nothing may be worked out from them beforehand.
    benchmark::DoNotOptimize (feel);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (delayOf (events[next++ & 4095], feel));
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_DelayArithmetic);

// The same arithmetic when each event's delay must be known before the next one starts: how long
// one event's delay takes to work out (its latency), which a block with a single event has no
// other event's arithmetic to overlap with.
static void BM_DelayLatency (benchmark::State& state)
{
    const auto events = makeNoteEvents (4096);
    auto feel = drumFeel();
    size_t next = 0;

    // The audio thread reads its settings from memory: nothing may be worked out from them beforehand.
    benchmark::DoNotOptimize (feel);

    // Always zero, but read at run time, so that the next event's index really waits for this delay.
    volatile int64_t zero = 0;

    for (auto _ : state)
    {
        next += 1 + (size_t) (delayOf (events[next & 4095], feel) & zero);
    }

    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (BM_DelayLatency);

// Reordering one beat of events in flight by due position at the least cost: each event is
// written once where its position puts it and read once when its block comes, a record of
// twelve bytes each. With many events in flight this is memory traffic no queue can avoid.
static void BM_ReorderTraffic (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto eventsPerBlock = (int) state.range (1);

    struct Record
    {
        uint32_t a, b, c;
    };

    // A window as long as a beat plus the largest spread of the drum feel, in records.
    const auto inFlight = (size_t) (oneBeat + 2 * 2400) / (size_t) blockSize * (size_t) eventsPerBlock;
    size_t window = 1;

    while (window < 2 * inFlight)
        window *= 2;

    std::vector<Record> records (window);
    juce::Random random (42);
    std::vector<size_t> spread ((size_t) eventsPerBlock);
    size_t head = 0;
    uint32_t sum = 0;

    for (auto _ : state)
    {
        for (auto& s : spread)
            s = (head + inFlight - 2400 + (size_t) random.nextInt (4800)) & (window - 1);

        for (int i = 0; i < eventsPerBlock; ++i)
            records[spread[(size_t) i]] = { (uint32_t) i, sum, 0 };

        for (int i = 0; i < eventsPerBlock; ++i)
            sum += records[(head + (size_t) i) & (window - 1)].b;

        head += (size_t) eventsPerBlock;
        benchmark::DoNotOptimize (sum);
    }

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
        { ProcessorProbe::getOneBeat (processor), false }, rate, processor.getC1Mode(), {}, 0, 0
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
