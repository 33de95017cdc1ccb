/*
 * Simulates a multi-microphone drum session from a sampled kit with velocity layers, keeping the
 * exact time of every stroke. A kit from loadKit goes to playPart, which makes a loosely timed
 * part, and then with those strokes to record, which renders each drum alone, the leakage into its
 * microphone, their sum and a loop. Both steps choose a stroke's sample through Drum::layerFor,
 * which keeps the attack time noted in a stroke in agreement with the audio. The kit must hold
 * every note played, or at() throws. Stretches of the result can be measured with peakDb.
 */
#include "LayeredKits.h"
#include "DrumRecordings.h"

#include <random>

namespace halvestra::test::kits
{
    namespace
    {
        /** A kit's loudest stroke of each drum peaks here, below full scale as a recording would. */
        constexpr float loudestPeak = 0.7f;

        float peakOf (const std::vector<float>& samples)
        {
            auto peak = 0.0f;

            for (const auto s : samples)
                peak = std::max (peak, std::abs (s));

            return peak;
        }

        /** A sample file as one channel (its channels averaged), with its rate; nothing if unreadable. */
        std::optional<std::pair<std::vector<float>, double>> readMono (const juce::File& file)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

            // An empty file counts as unreadable, so a sample that is returned has at least one
            // frame.
            if (reader == nullptr || reader->lengthInSamples <= 0)
                return {};

            const auto length = (int) reader->lengthInSamples;
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
            reader->read (&buffer, 0, length, 0, true, true);
            std::vector<float> mono ((size_t) length, 0.0f);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < length; ++i)
                    mono[(size_t) i] += buffer.getSample (channel, i) / (float) buffer.getNumChannels();

            return std::make_pair (std::move (mono), reader->sampleRate);
        }

        const juce::XmlElement* instrumentNamed (const juce::XmlElement& kit, const juce::String& start)
        {
            // Matches by prefix and takes the first in document order, so "Snare" also finds a
            // "Snare Rim" listed earlier. The pointer refers into `kit` and is valid only while
            // that tree lives.
            if (const auto* list = kit.getChildByName ("instrumentList"))
                for (const auto* instrument : list->getChildWithTagNameIterator ("instrument"))
                    if (instrument->getChildElementAllSubText ("name", {}).startsWith (start))
                        return instrument;

            return nullptr;
        }

        /** An instrument's layers: directly under it, or (in later kits) under its components. */
        std::vector<const juce::XmlElement*> layersOf (const juce::XmlElement& instrument)
        {
            std::vector<const juce::XmlElement*> layers;

            for (const auto* child : instrument.getChildIterator())
            {
                // Descends into every element that is not a layer, so the depth of nesting does
                // not matter, and the layers come out in document order.
                if (child->hasTagName ("layer"))
                    layers.push_back (child);
                else
                    for (const auto* layer : layersOf (*child))
                        layers.push_back (layer);
            }

            return layers;
        }

        // `rate` is both input and output: zero or less means not known yet, the first sample read
        // sets it, and later ones must match it within 0.5 Hz. A single unreadable or mismatched
        // layer rejects the drum.
        std::optional<Drum> readDrum (const juce::File& folder, const juce::XmlElement& instrument, double& rate)
        {
            Drum drum;

            for (const auto* xml : layersOf (instrument))
            {
                auto sample = readMono (folder.getChildFile (xml->getChildElementAllSubText ("filename", {})));

                if (! sample.has_value() || (rate > 0.0 && std::abs (sample->second - rate) > 0.5))
                    return {};

                rate = sample->second;
                Layer layer;
                // Bounds are shares of the velocity range. A layer that names none covers 0 to 1,
                // so a drum with one plain layer answers to every velocity.
                layer.low = xml->getChildElementAllSubText ("min", "0").getDoubleValue();
                layer.high = xml->getChildElementAllSubText ("max", "1").getDoubleValue();
                const auto gain = (float) xml->getChildElementAllSubText ("gain", "1").getDoubleValue();
                layer.samples = std::move (sample->first);

                for (auto& s : layer.samples)
                    s *= gain;

                // Measured against the layer's own peak, so the scaling of the whole drum below
                // does not move it.
                layer.attack = attackOf (layer.samples);
                drum.layers.push_back (std::move (layer));
            }

            // Has to come before layerFor, which falls back on the last layer and so needs at
            // least one.
            if (drum.layers.empty())
                return {};

            // The loudest stroke peaks at loudestPeak.
            const auto scale = loudestPeak / std::max (1.0e-6f, peakOf (drum.layerFor (127).samples));

            // One factor for all layers keeps their balance: if the layer for velocity 127 peaks
            // at 0.35 the factor is 2, and a soft layer peaking at 0.1 ends at 0.2.
            for (auto& layer : drum.layers)
                for (auto& s : layer.samples)
                    s *= scale;

            return drum;
        }

        double secondsOf (double ms)
        {
            return ms / 1000.0;
        }
    }

    size_t attackOf (const std::vector<float>& samples)
    {
        // For samples 0, 0.1, -0.3, 0.8 the threshold is 0.2 and the attack is index 2. An empty
        // or silent buffer gives 0.
        const auto threshold = 0.25f * peakOf (samples);
        return (size_t) (std::find_if (samples.begin(), samples.end(),
                                       [threshold] (float s) { return std::abs (s) >= threshold; })
                         - samples.begin());
    }

    const Layer& Drum::layerFor (int velocity) const
    {
        // Velocity 64 is a share of about 0.504. Both bounds are inclusive, so where two layers
        // meet the one listed first wins, and a velocity in a gap between layers gets the last
        // one. The reference is into this drum's own list.
        const auto share = velocity / 127.0;

        for (const auto& layer : layers)
            if (share >= layer.low && share <= layer.high)
                return layer;

        return layers.back();
    }

    std::optional<Kit> loadKit (const juce::String& folder, const std::map<int, juce::String>& instruments)
    {
        // Looks beside the folder of the plain drum kit, so `folder` is a name within the same
        // directory of kits.
        const auto kitFolder = drums::kitFolder().getParentDirectory().getChildFile (folder);
        const auto xml = juce::XmlDocument::parse (kitFolder.getChildFile ("drumkit.xml"));

        if (xml == nullptr)
            return {};

        Kit kit;
        kit.name = folder;

        for (const auto& [note, name] : instruments)
        {
            const auto* instrument = instrumentNamed (*xml, name);
            // Passing the kit's rate by reference carries it from drum to drum, so samples of
            // differing rates cannot end up in one kit. Any instrument missing or unreadable fails
            // the whole load.
            auto drum = instrument != nullptr ? readDrum (kitFolder, *instrument, kit.sampleRate) : std::nullopt;

            if (! drum.has_value())
                return {};

            kit.drums[note] = std::move (*drum);
        }

        return kit;
    }

    std::vector<Stroke> playPart (const Kit& kit, int hat, int bars, double bpm, double startSeconds, unsigned seed)
    {
        std::mt19937 generator (seed);
        const auto between = [&generator] (int low, int high)
        { return std::uniform_int_distribution<int> (low, high) (generator); };
        const auto chance = [&generator] (double p)
        { return std::uniform_real_distribution<double> (0.0, 1.0) (generator) < p; };
        std::normal_distribution<double> looseness (0.0, secondsOf (3.0));
        // A quarter of a beat: 0.125 s at 120 bpm, so sixteen steps make a bar of 2 s.
        const auto sixteenth = 15.0 / bpm;
        std::vector<Stroke> strokes;

        const auto play = [&] (int note, int velocity, double seconds)
        {
            const auto rate = kit.sampleRate;
            // Put on a whole sample, so that record finds the same position again. The attack is
            // then counted from there: 480 samples at 48000 Hz put it 10 ms after the start.
            const auto start = std::round (seconds * rate) / rate;
            const auto& layer = kit.drums.at (note).layerFor (velocity);
            strokes.push_back ({ note, velocity, start, start + (double) layer.attack / rate });
        };

        for (int bar = 0; bar < bars; ++bar)
        {
            for (int step = 0; step < 16; ++step)
            {
                const auto onLine = startSeconds + (bar * 16 + step) * sixteenth;
                // Each call draws a new offset, with a spread of 3 ms and a limit of 8 ms either
                // way, so drums on the same step do not land together exactly.
                const auto loose = [&] { return onLine + std::clamp (looseness (generator), -0.008, 0.008); };

                // Hats fall on the eighths, with those on the beat struck harder.
                if (step % 2 == 0)
                    play (hat, step % 4 == 0 ? between (85, 120) : between (50, 85), loose());

                // Kicks on beats 1 and 3 are certain. The others are chance additions, so bars
                // differ from one another.
                if (step == 0 || step == 8)
                    play (kick, between (95, 127), loose());
                else if ((step == 6 || step == 10) && chance (0.5))
                    play (kick, between (60, 100), loose());
                else if ((step == 3 || step == 13) && chance (0.3))
                    play (kick, between (50, 90), loose());

                if (step == 4 || step == 12)
                {
                    // Drawn once and kept, because the grace notes are timed backwards from it; a
                    // second draw would change the gaps.
                    const auto main = loose();

                    // A flam's grace note, or a drag's two, 15 to 40 ms apart.
                    if (chance (0.3))
                    {
                        play (snare, between (20, 35), main - secondsOf (between (15, 40)));
                    }
                    else if (chance (0.3))
                    {
                        // Worked backwards: a main stroke at 1.000 s with gaps of 30 and 20 ms
                        // puts the second grace note at 0.970 s and the first at 0.950 s. Tried
                        // only when no flam was chosen, a drag has a chance of 0.7 x 0.3 = 0.21.
                        const auto second = main - secondsOf (between (15, 40));
                        play (snare, between (20, 35), second - secondsOf (between (15, 40)));
                        play (snare, between (20, 35), second);
                    }

                    play (snare, between (95, 127), main);
                }
                else if ((step == 2 || step == 7 || step == 9 || step == 15) && chance (0.4))
                {
                    // Quiet strokes between the backbeats, at velocities up to 35 against 95 or
                    // more for the main ones.
                    play (snare, between (15, 35), loose());
                }
            }
        }

        // Strokes were added step by step, hat first, while looseness and grace notes shift their
        // starts. The stable sort puts them in time order and leaves equal starts as they were
        // added.
        std::stable_sort (strokes.begin(), strokes.end(),
                          [] (const Stroke& a, const Stroke& b) { return a.startSeconds < b.startSeconds; });
        return strokes;
    }

    Session record (const Kit& kit, const std::vector<Stroke>& strokes, double seconds, double bleedDb, double noiseDb,
                    unsigned seed)
    {
        Session session;
        session.sampleRate = kit.sampleRate;
        const auto length = (size_t) (seconds * kit.sampleRate);

        // Covers every drum of the kit, so one that is never struck still gets a silent track of
        // full length.
        for (const auto& [note, drum] : kit.drums)
            session.alone[note].assign (length, 0.0f);

        for (const auto& stroke : strokes)
        {
            const auto& layer = kit.drums.at (stroke.note).layerFor (stroke.velocity);
            const auto start = (size_t) std::llround (stroke.startSeconds * kit.sampleRate);
            // Linear in velocity and on top of the layer's own loudness: 64 gives about 0.504,
            // some 6 dB below 127. Overlapping strokes of a drum add up, and a tail past the end
            // is cut.
            const auto gain = (float) stroke.velocity / 127.0f;
            auto& alone = session.alone[stroke.note];

            for (size_t i = 0; i < layer.samples.size() && start + i < length; ++i)
                alone[start + i] += gain * layer.samples[i];
        }

        std::mt19937 generator (seed);
        // The level in decibels becomes the standard deviation: -60 dB gives 0.001.
        std::normal_distribution<float> hiss (0.0f, (float) juce::Decibels::decibelsToGain (noiseDb));
        session.loop.assign (length, 0.0f);

        // Runs only after all strokes are in, since each drum's leakage is taken from the finished
        // tracks of all the others.
        for (const auto& [note, alone] : session.alone)
        {
            auto& leaked = session.leaked[note];
            leaked.resize (length);

            for (auto& s : leaked)
                s = hiss (generator);

            for (const auto& [other, sound] : session.alone)
            {
                if (other == note)
                    continue;

                // The snare reaches the closed and pedal hats' microphones 6 dB louder than other
                // bleed: at a bleedDb of -30 that is -24 dB, a gain of about 0.063.
                const auto extra = other == snare && (note == closedHat || note == pedalHat) ? 6.0 : 0.0;
                const auto gain = (float) juce::Decibels::decibelsToGain (bleedDb + extra);

                for (size_t i = 0; i < length; ++i)
                    leaked[i] += gain * sound[i];
            }

            auto& stem = session.stems[note];
            stem.resize (length);

            for (size_t i = 0; i < length; ++i)
            {
                stem[i] = alone[i] + leaked[i];
                // The loop averages the drums alone, so it has neither bleed nor hiss.
                session.loop[i] += alone[i] / (float) session.alone.size();
            }
        }

        return session;
    }

    double peakDb (const std::vector<float>& samples, double sampleRate, double fromSeconds, double toSeconds)
    {
        // Clamped at zero before the conversion to an unsigned index. The end is exclusive and
        // limited to the buffer, so a window outside it is empty.
        const auto from = (size_t) std::max (0.0, fromSeconds * sampleRate);
        const auto to = std::min (samples.size(), (size_t) std::max (0.0, toSeconds * sampleRate));
        auto peak = 1.0e-9f;

        for (auto i = from; i < to; ++i)
            peak = std::max (peak, std::abs (samples[i]));

        // Silence or an empty window reads about -180 dB, from the starting peak of 1e-9. The
        // floor of -200 replaces JUCE's default of -100, which would hide quieter levels.
        return juce::Decibels::gainToDecibels ((double) peak, -200.0);
    }
}
