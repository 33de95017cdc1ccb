/*
 * Loads a VST3 plug-in from its bundle through the SDK's raw interfaces and plays the host's part
 * toward it. The constructor loads the module and connects its component and controller. After
 * that prepare must succeed before process is called, and the destructor takes everything down in
 * reverse. Each process call turns notes, parameter changes and transport into the SDK's
 * structures, runs one block and turns the plug-in's output events back into notes. Restart
 * requests may arrive on another thread, so they are collected under a lock that
 * waitForLatencyAnnouncements shares.
 */
#include "BareVst3Host.h"

// The SDK's headers predate some of the warnings this project turns on.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <tuple>

using namespace Steinberg;

namespace halvestra::test
{
    namespace
    {
        /** The host owns these objects for the whole session, so reference counts are not needed. */
        template <typename Interface>
        struct HostObject : public Interface
        {
            // Answers only for the one interface the object implements and for FUnknown. Any other
            // request gets a null pointer with kNoInterface, so a plug-in that asks for an
            // optional host interface learns that it is absent.
            tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
            {
                if (FUnknownPrivate::iidEqual (wanted, Interface::iid)
                    || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
                {
                    *obj = static_cast<Interface*> (this);
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            // The constant 1 means a plug-in's release never destroys the object. Its lifetime is
            // that of the C++ variable or member, which must outlast the plug-in's use of it.
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }
        };

        struct Application final : public HostObject<Vst::IHostApplication>
        {
            tresult PLUGIN_API getName (Vst::String128 name) override
            {
                const char16_t text[] = u"Bare VST3 host";
                // sizeof counts the terminating zero too: 14 characters and the terminator make 15
                // units, or 30 bytes, well within the 128 units of a String128.
                std::memcpy (name, text, sizeof (text));
                return kResultOk;
            }

            // This host makes no objects on request, message objects included, so a plug-in must
            // cope without them.
            tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
            {
                *obj = nullptr;
                return kNotImplemented;
            }
        };

        // The changes of one parameter within one block, as pairs of sample offset and normalised
        // value. The points stay in the order they were added and are not sorted, so whoever fills
        // the queue adds them by ascending offset, as VST3 expects.
        struct ValueQueue final : public HostObject<Vst::IParamValueQueue>
        {
            Vst::ParamID id = 0;
            std::vector<std::pair<int32, Vst::ParamValue>> points;

            Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
            {
                // An index outside the list leaves both output arguments as they were.
                if (index < 0 || index >= (int32) points.size())
                    return kResultFalse;

                sampleOffset = points[(size_t) index].first;
                value = points[(size_t) index].second;
                return kResultTrue;
            }

            tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
            {
                // The size before the insertion is the index the new point will have.
                index = (int32) points.size();
                points.emplace_back (sampleOffset, value);
                return kResultTrue;
            }
        };

        // One queue for each parameter that changes in a block. process passes one instance filled
        // with the caller's changes and a second, empty one for the plug-in to write to.
        struct ParameterChanges final : public HostObject<Vst::IParameterChanges>
        {
            // Held by pointer so that a queue keeps its address when the vector grows. The plug-in
            // may still hold a queue it got from an earlier addParameterData call while it adds
            // others.
            std::vector<std::unique_ptr<ValueQueue>> queues;

            int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

            Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
            {
                return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
            }

            Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
            {
                // A parameter that already has a queue gets the same one back, so two changes of
                // one id in a block become two points of one queue rather than two queues.
                for (size_t i = 0; i < queues.size(); ++i)
                {
                    if (queues[i]->id == id)
                    {
                        index = (int32) i;
                        return queues[i].get();
                    }
                }

                index = (int32) queues.size();
                auto& queue = queues.emplace_back (std::make_unique<ValueQueue>());
                queue->id = id;
                return queue.get();
            }
        };

        // Serves in both directions: process fills one list for the plug-in to read through
        // getEvent, and the plug-in fills the other through addEvent.
        struct EventList final : public HostObject<Vst::IEventList>
        {
            std::vector<Vst::Event> events;

            int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

            tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
            {
                if (index < 0 || index >= (int32) events.size())
                    return kResultFalse;

                e = events[(size_t) index];
                return kResultTrue;
            }

            tresult PLUGIN_API addEvent (Vst::Event& e) override
            {
                events.push_back (e);
                return kResultTrue;
            }
        };

        /** The host's side of restartComponent: it only notes what was asked, and on which thread. */
        struct ComponentHandler final : public HostObject<Vst::IComponentHandler>
        {
            // Guards restarts, which the plug-in appends to from whatever thread it calls on while
            // a test waits in waitForLatencyAnnouncements.
            std::mutex lock;
            std::condition_variable arrived;
            std::vector<BareVst3Host::Restart> restarts;

            tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
            tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
            tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

            tresult PLUGIN_API restartComponent (int32 flags) override
            {
                {
                    // The inner scope ends the lock before notify_all, so a woken waiter does not
                    // at once block on a mutex this thread still holds.
                    const std::scoped_lock held (lock);
                    restarts.push_back ({ flags, std::this_thread::get_id() });
                }

                arrived.notify_all();
                return kResultOk;
            }
        };

        /** A growable stream in memory, as hosts hand to getState and setState. */
        struct MemoryStream final : public HostObject<IBStream>
        {
            std::vector<char> bytes;
            // Never beyond bytes.size(): read and write move it only over bytes that exist, and
            // seek refuses a target outside the stream. The subtraction in read relies on this, as
            // it is unsigned and would wrap.
            size_t position = 0;

            tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
            {
                // A read near the end is cut short and still succeeds: with 10 bytes, position 8
                // and a request for 4, it copies 2 and reports 2. At the end it reports 0, which
                // is how the reader notices that the stream is used up. A negative request counts
                // as 0.
                const auto count = std::min ((size_t) std::max (numBytes, 0), bytes.size() - position);
                std::memcpy (buffer, bytes.data() + position, count);
                position += count;

                if (numBytesRead != nullptr)
                    *numBytesRead = (int32) count;

                return kResultOk;
            }

            tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
            {
                const auto count = (size_t) std::max (numBytes, 0);
                // Overwrites what is there and grows only for the part past the end: writing 4
                // bytes at position 8 of a 10-byte stream makes it 12 long. Writing in the middle
                // does not shorten it.
                bytes.resize (std::max (bytes.size(), position + count));
                std::memcpy (bytes.data() + position, buffer, count);
                position += count;

                if (numBytesWritten != nullptr)
                    *numBytesWritten = (int32) count;

                return kResultOk;
            }

            tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
            {
                // Any mode other than set and current counts from the end, so an offset of -4 in a
                // 10-byte stream leads to position 6.
                const auto base = mode == IBStream::kIBSeekSet ? 0
                    : mode == IBStream::kIBSeekCur             ? (int64) position
                                                               : (int64) bytes.size();
                const auto target = base + pos;

                // The end itself is a valid target, where the next write appends. A refused seek
                // leaves the position and the result untouched.
                if (target < 0 || target > (int64) bytes.size())
                    return kResultFalse;

                position = (size_t) target;

                if (result != nullptr)
                    *result = target;

                return kResultOk;
            }

            tresult PLUGIN_API tell (int64* pos) override
            {
                *pos = (int64) position;
                return kResultOk;
            }
        };

        // Makes one UTF-16 unit of each character, which suits text whose characters lie at or
        // below U+FFFF.
        std::u16string toUtf16 (const juce::String& text)
        {
            std::u16string result;

            for (auto c : text)
                result.push_back ((char16_t) c);

            return result;
        }
    }

    struct BareVst3Host::Impl
    {
        // Declared first and therefore destroyed last, so the module's code stays mapped until the
        // other members are gone. The destructor of BareVst3Host runs unload before any of them is
        // destroyed.
        juce::DynamicLibrary library;
        Application application;
        ComponentHandler handler;
        // From here to controllerConnection the pointers are references the plug-in has handed
        // out. Each stays null until load obtains it, and unload releases just those that are set,
        // so it also cleans up after a load that stopped halfway.
        IPluginFactory* factory = nullptr;
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentConnection = nullptr;
        Vst::IConnectionPoint* controllerConnection = nullptr;
        bool (*moduleExit)() = nullptr;
        // True only between a successful activate and the next deactivate. It keeps deactivate
        // from touching the processor when load failed or prepare was never called.
        bool active = false;
        // The latest failure message, empty as long as nothing has failed.
        juce::String error;

        double sampleRate = 0.0;
        // The running position given to the plug-in as project time. It counts on through prepare
        // and reactivate, and whether or not the transport plays.
        int64_t samplesProcessed = 0;
        std::vector<float> left, right;

        // Goes from the module file to a connected component and controller, stopping at the first
        // step that fails. What was obtained until then stays in the members for unload.
        bool load (const juce::File& bundle)
        {
            // The Linux layout of a VST3 bundle: for Name.vst3 the binary is
            // Name.vst3/Contents/x86_64-linux/Name.so.
            const auto binary = bundle.getChildFile ("Contents/x86_64-linux")
                                    .getChildFile (bundle.getFileNameWithoutExtension() + ".so");

            if (! library.open (binary.getFullPathName()))
                return fail ("cannot open " + binary.getFullPathName());

            using ModuleEntry = bool (*) (void*);
            using GetFactory = IPluginFactory* (*) ();

            auto entry = reinterpret_cast<ModuleEntry> (library.getFunction ("ModuleEntry"));
            auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
            moduleExit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit"));

            // ModuleEntry must run, with the library's native handle, before the factory is asked
            // for. ModuleExit is not required here; unload calls it only if it was found.
            if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
                return fail ("the module's entry points are missing or failed");

            factory = getFactory();

            if (factory == nullptr)
                return fail ("no plug-in factory");

            // Takes the first class in the audio effect category. The controller is listed under a
            // category of its own, so its class is reached through the component below.
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info;

                if (factory->getClassInfo (i, &info) == kResultOk
                    && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                {
                    factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
                    break;
                }
            }

            if (component == nullptr || component->initialize (&application) != kResultOk)
                return fail ("no audio component");

            // The component names the class of its controller, and the same factory creates it.
            // Both are initialised with the same host application object.
            TUID controllerId;

            if (component->getControllerClassId (controllerId) != kResultOk
                || factory->createInstance (controllerId, Vst::IEditController::iid,
                                            reinterpret_cast<void**> (&controller))
                    != kResultOk
                || controller == nullptr || controller->initialize (&application) != kResultOk)
                return fail ("no edit controller");

            // The results are checked together through the pointers, which stay null when an
            // interface is not offered.
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
            component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
            controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

            if (processor == nullptr || componentConnection == nullptr || controllerConnection == nullptr)
                return fail ("the component or controller lacks an interface");

            // Each side must know the other before messages can pass both ways, so the connection
            // is made twice. The handler goes to the controller, since restart requests come from
            // there.
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
            controller->setComponentHandler (&handler);
            return true;
        }

        // Always returns false, so that a caller can record the message and leave in one
        // statement.
        bool fail (const juce::String& message)
        {
            error = message;
            return false;
        }

        void deactivate()
        {
            if (active)
            {
                // The reverse of activate: processing stops before the component becomes inactive.
                processor->setProcessing (false);
                component->setActive (false);
                active = false;
            }
        }

        bool activate()
        {
            if (component->setActive (true) != kResultOk)
                return fail ("setActive refused");

            processor->setProcessing (true);
            active = true;
            return true;
        }

        // Takes the plug-in down in the reverse order of load. The order matters: every object
        // must be released while the module is still initialised, so ModuleExit comes last.
        void unload()
        {
            deactivate();

            // The handler is withdrawn first, so the controller no longer holds a pointer to it
            // while it is being terminated.
            if (controller != nullptr)
                controller->setComponentHandler (nullptr);

            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            // These are additional interfaces obtained through queryInterface, each with its own
            // reference. They are given back before the objects behind them are terminated.
            for (auto* unknown :
                 std::initializer_list<FUnknown*> { componentConnection, controllerConnection, processor })
                if (unknown != nullptr)
                    unknown->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }

            if (factory != nullptr)
                factory->release();

            if (moduleExit != nullptr)
                moduleExit();
        }
    };

    BareVst3Host::BareVst3Host (const juce::File& bundle)
        : impl (std::make_unique<Impl>())
    {
        // The result is not returned or thrown: a caller learns of a failed load from a non-empty
        // getError and must look there before using methods that need the component or processor.
        impl->load (bundle);
    }

    BareVst3Host::~BareVst3Host()
    {
        impl->unload();
    }

    juce::String BareVst3Host::getError() const
    {
        return impl->error;
    }

    // Finds the id by exact, case-sensitive title, taking the first match. Without a match, or
    // without a controller after a failed load, the loop ends and kNoParamId is returned.
    uint32_t BareVst3Host::findParameter (const juce::String& title) const
    {
        const auto wanted = toUtf16 (title);

        for (int32 i = 0; impl->controller != nullptr && i < impl->controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (impl->controller->getParameterInfo (i, info) == kResultOk
                && std::u16string (reinterpret_cast<const char16_t*> (info.title)) == wanted)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    // Goes by the kIsBypass flag and not by the title, so it works whatever the plug-in calls its
    // bypass.
    uint32_t BareVst3Host::findBypassParameter() const
    {
        for (int32 i = 0; impl->controller != nullptr && i < impl->controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (impl->controller->getParameterInfo (i, info) == kResultOk
                && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    double BareVst3Host::normalisedValueOf (uint32_t id, const juce::String& text) const
    {
        auto utf16 = toUtf16 (text);
        // Lies outside the normalised range of 0 to 1, so a caller can tell that the controller
        // set no value for this text.
        Vst::ParamValue value = -1.0;
        impl->controller->getParamValueByString (id, reinterpret_cast<Vst::TChar*> (utf16.data()), value);
        return value;
    }

    // Needs a successful load and may be called again with other settings. A failure leaves the
    // plug-in inactive, with the message in getError.
    bool BareVst3Host::prepare (double sampleRate, int maxBlockSize, bool offline)
    {
        auto& i = *impl;
        // VST3 allows setupProcessing and bus changes only while the component is inactive, so a
        // running plug-in is stopped first and started again after the buses are set.
        i.deactivate();

        Vst::ProcessSetup setup { offline ? Vst::kOffline : Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

        if (i.processor->setupProcessing (setup) != kResultOk)
            return i.fail ("setupProcessing refused");

        // One audio output and one event bus each way. No audio input is activated, and process
        // offers none.
        i.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        i.component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
        i.component->activateBus (Vst::kEvent, Vst::kOutput, 0, true);

        if (! i.activate())
            return false;

        i.sampleRate = sampleRate;
        // These lengths bound process: a block may have at most maxBlockSize samples, since the
        // plug-in writes straight into these buffers.
        i.left.assign ((size_t) maxBlockSize, 0.0f);
        i.right.assign ((size_t) maxBlockSize, 0.0f);
        return true;
    }

    // Switches the plug-in off and on with the setup, buses and buffers of the last prepare, as a
    // host does after a restart request.
    bool BareVst3Host::reactivate()
    {
        impl->deactivate();
        return impl->activate();
    }

    juce::MemoryBlock BareVst3Host::getState() const
    {
        MemoryStream stream;

        if (impl->component->getState (&stream) != kResultOk)
            return {};

        return { stream.bytes.data(), stream.bytes.size() };
    }

    // The fresh stream starts at position 0, so the component reads the block from its beginning.
    // Only the component receives the state; the controller is not called here.
    bool BareVst3Host::setState (const juce::MemoryBlock& state)
    {
        MemoryStream stream;
        stream.bytes.assign (static_cast<const char*> (state.getData()),
                             static_cast<const char*> (state.getData()) + state.getSize());
        return impl->component->setState (&stream) == kResultOk;
    }

    uint32_t BareVst3Host::getLatencySamples() const
    {
        return impl->processor->getLatencySamples();
    }

    bool BareVst3Host::Restart::announcesLatency() const noexcept
    {
        return (flags & Vst::kLatencyChanged) != 0;
    }

    // Blocks until at least count restart requests with the latency flag have come in, or until
    // the timeout. Either way it returns every restart so far, other kinds included, so the caller
    // must check what it got. Requests made before the call count too.
    std::vector<BareVst3Host::Restart> BareVst3Host::waitForLatencyAnnouncements (
        size_t count, std::chrono::milliseconds timeout) const
    {
        auto& handler = impl->handler;
        // Runs with the lock held, as wait_for evaluates its predicate only while it owns the
        // mutex.
        const auto enough = [&]
        {
            return (size_t) std::count_if (handler.restarts.begin(), handler.restarts.end(),
                                           [] (const auto& r) { return r.announcesLatency(); })
                >= count;
        };

        std::unique_lock held (handler.lock);
        handler.arrived.wait_for (held, timeout, enough);
        return handler.restarts;
    }

    // Runs one block and returns the notes the plug-in sent. Needs a successful prepare and no
    // more samples than it was given as the maximum. Events and changes are handed over in the
    // caller's order.
    std::vector<BareVst3Host::Note> BareVst3Host::process (int numSamples, const Transport& transport,
                                                           const std::vector<Note>& notesIn,
                                                           const std::vector<ParameterChange>& changes)
    {
        auto& i = *impl;

        EventList inputEvents, outputEvents;

        for (const auto& note : notesIn)
        {
            Vst::Event e {};
            e.sampleOffset = note.sampleOffset;
            e.type = note.isNoteOn ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;

            // Channels 1 to 16 become 0 to 15, and velocity 0 to 127 becomes 0 to 1. The two
            // structures order their fields differently: tuning comes before velocity in a note-on
            // but last in a note-off. The -1 says that the note carries no id.
            if (note.isNoteOn)
                e.noteOn = {
                    (int16) (note.channel - 1), (int16) note.pitch, 0.0f, (float) note.velocity / 127.0f, 0, -1
                };
            else
                e.noteOff = { (int16) (note.channel - 1), (int16) note.pitch, (float) note.velocity / 127.0f, -1,
                              0.0f };

            inputEvents.events.push_back (e);
        }

        ParameterChanges inputChanges, outputChanges;

        for (const auto& change : changes)
        {
            int32 index = 0, pointIndex = 0;
            inputChanges.addParameterData (change.id, index)
                ->addPoint (change.sampleOffset, change.normalisedValue, pointIndex);
        }

        Vst::ProcessContext context {};
        // The flags tell the plug-in which fields to believe. Tempo is always valid, while a
        // missing ppq clears its flag, so that the 0.0 stored below is not taken for a real
        // position.
        context.state = (uint32) Vst::ProcessContext::kTempoValid
            | (transport.playing ? (uint32) Vst::ProcessContext::kPlaying : 0u)
            | (transport.ppq.has_value() ? (uint32) Vst::ProcessContext::kProjectTimeMusicValid : 0u)
            | (transport.loop.has_value()
                   ? (uint32) (Vst::ProcessContext::kCycleActive | Vst::ProcessContext::kCycleValid)
                   : 0u);
        context.sampleRate = i.sampleRate;
        context.projectTimeSamples = i.samplesProcessed;
        context.projectTimeMusic = transport.ppq.value_or (0.0);
        context.tempo = transport.bpm;

        // The pair holds start and end in quarter notes. Without a loop both stay zero and the
        // cycle flags are off.
        if (transport.loop.has_value())
            std::tie (context.cycleStartMusic, context.cycleEndMusic) = *transport.loop;

        float* channels[] = { i.left.data(), i.right.data() };
        Vst::AudioBusBuffers output {};
        output.numChannels = 2;
        output.channelBuffers32 = channels;

        Vst::ProcessData data {};
        // Taken from the transport and not from prepare, so the caller keeps the two offline
        // settings in agreement.
        data.processMode = transport.offline ? Vst::kOffline : Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = &context;

        i.processor->process (data);
        // Advanced only after the block, so that each block sees the position of its first sample:
        // with blocks of 512 that is 0, 512, 1024.
        i.samplesProcessed += numSamples;

        std::vector<Note> out;

        // Undoes the conversion above. Rounding restores the whole number: 100 goes in as about
        // 0.787 and comes back as 100. Events other than note-on and note-off are left out, and
        // the order is the plug-in's own.
        for (const auto& e : outputEvents.events)
        {
            if (e.type == Vst::Event::kNoteOnEvent)
                out.push_back ({ e.sampleOffset, true, e.noteOn.channel + 1, e.noteOn.pitch,
                                 juce::roundToInt (e.noteOn.velocity * 127.0f) });
            else if (e.type == Vst::Event::kNoteOffEvent)
                out.push_back ({ e.sampleOffset, false, e.noteOff.channel + 1, e.noteOff.pitch,
                                 juce::roundToInt (e.noteOff.velocity * 127.0f) });
        }

        return out;
    }

    // Sets the value on the controller alone. Nothing is queued for the processor, which receives
    // parameter values through the changes passed to process.
    bool BareVst3Host::setParamNormalizedOnController (uint32_t id, double normalisedValue)
    {
        return impl->controller->setParamNormalized (id, normalisedValue) == kResultOk;
    }

    int64_t BareVst3Host::getSamplesProcessed() const noexcept
    {
        return impl->samplesProcessed;
    }
}
