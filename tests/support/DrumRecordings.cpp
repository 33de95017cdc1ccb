/*
 * Builds drum recordings whose hit times are known exactly, out of three one-shot samples. The
 * samples come from loadKit and the hits from playGroove; renderStems lays one over the other in a
 * noisy buffer per drum, which mixdown and writeWav turn into a loop or a file. Note numbers key
 * the maps throughout, so a hit's note has to be in both the curves and the kit, or at() throws.
 * Give playGroove the kit's own rate, so that its rounded times fall on whole samples of the
 * stems.
 */
#include "DrumRecordings.h"
#include "model/DelayModel.h"

#include <random>

namespace halvestra::test::drums
{
    juce::File kitFolder()
    {
        return juce::File ("/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit");
    }

    namespace
    {
        // Works in two passes, since both the trim and the scaling need the peak of the averaged
        // signal. An unreadable file gives an empty sample, which loadKit takes as a reason to
        // return no kit.
        Sample readSample (const juce::String& name)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const auto file = kitFolder().getChildFile (name);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

            if (reader == nullptr)
                return {};

            const auto length = (int) reader->lengthInSamples;
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
            reader->read (&buffer, 0, length, 0, true, true);

            Sample sample;
            sample.sampleRate = reader->sampleRate;
            auto peak = 0.0f;

            for (int i = 0; i < length; ++i)
            {
                auto sum = 0.0f;

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    sum += buffer.getSample (channel, i) / (float) buffer.getNumChannels();

                sample.samples.push_back (sum);
                peak = std::max (peak, std::abs (sum));
            }

            // With a peak of 0.5, all before the first sample of magnitude 0.05 goes. Index 0 is
            // then the attack, so a hit's time needs no offset when rendered.
            const auto attack = std::find_if (sample.samples.begin(), sample.samples.end(),
                                              [peak] (float s) { return std::abs (s) >= 0.1f * peak; });
            sample.samples.erase (sample.samples.begin(), attack);

            // Every drum now peaks at 1, which leaves the level of a hit to renderStems alone.
            for (auto& s : sample.samples)
                s /= peak;

            return sample;
        }
    }

    namespace
    {
        // The ratio counts input samples per output sample: 44100 to 22050 Hz gives 2, so 1000
        // samples become 500. The source reads `in` without copying it, so the buffer has to
        // outlive the resampler.
        Sample resampled (const Sample& sample, double rate)
        {
            juce::AudioBuffer<float> in (1, (int) sample.samples.size());
            in.copyFrom (0, 0, sample.samples.data(), in.getNumSamples());
            juce::MemoryAudioSource source (in, false);
            const auto ratio = sample.sampleRate / rate;
            juce::ResamplingAudioSource resampler (&source, false, 1);
            resampler.setResamplingRatio (ratio);
            resampler.prepareToPlay (1024, rate);

            juce::AudioBuffer<float> out (1, (int) std::ceil ((double) in.getNumSamples() / ratio));
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
            return { std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples()), rate };
        }
    }

    std::map<int, Sample> loadKit (std::optional<double> sampleRate)
    {
        std::map<int, Sample> kit { { kick, readSample ("bassdrum-4mics-br-stereo-normal3.flac") },
                                    { snare, readSample ("snare-opaque-normal-mic-normal_shot2.flac") },
                                    { hat, readSample ("hihat-closed-1.flac") } };

        // One missing drum empties the whole kit, so callers need only test for an empty map.
        for (const auto& [note, sample] : kit)
            if (sample.samples.empty())
                return {};

        if (sampleRate.has_value())
            for (auto& [note, sample] : kit)
                sample = resampled (sample, *sampleRate);

        return kit;
    }

    std::vector<PlayedHit> playGroove (const std::map<int, GuiParams>& curves, double bpm, double startSeconds,
                                       int bars, double sampleRate, unsigned seed)
    {
        // (eighth within the bar, note)
        const std::vector<std::pair<int, int>> pattern { { 0, kick }, { 0, hat },  { 1, hat },   { 2, snare },
                                                         { 2, hat },  { 3, kick }, { 3, hat },   { 4, kick },
                                                         { 4, hat },  { 5, hat },  { 6, snare }, { 6, hat },
                                                         { 7, hat } };
        std::mt19937 generator (seed);
        std::uniform_int_distribution<int> velocity (20, 127);
        std::vector<PlayedHit> hits;
        // An eighth lasts half a beat: 0.25 s at 120 bpm, so a bar of eight takes 2 s.
        const auto eighth = 30.0 / bpm;

        for (int bar = 0; bar < bars; ++bar)
        {
            for (const auto& [step, note] : pattern)
            {
                // Drawn per hit, not per step, so a kick and a hat on the same eighth differ in
                // velocity and delay. Reordering the pattern changes which hit gets which draw.
                const auto v = velocity (generator);
                const auto onLine = startSeconds + (bar * 8 + step) * eighth;
                const auto seconds = onLine + breakpointDelayMs (v, curves.at (note)) / 1000.0;
                // Rounded to the sample grid, as 0.25001 s at 48000 Hz becomes sample 12000, or
                // 0.25 s. Hits stay in pattern order, which the delays may make differ from time
                // order.
                hits.push_back ({ note, v, std::round (seconds * sampleRate) / sampleRate });
            }
        }

        return hits;
    }

    double gainFor (int velocity)
    {
        // Velocity 127 gives 0 dB, 64 gives -12 dB (a gain of about 0.25) and 1 gives -24 dB.
        return juce::Decibels::decibelsToGain (-24.0 * (127 - velocity) / 126.0);
    }

    std::map<int, std::vector<float>> renderStems (const std::map<int, Sample>& kit, const std::vector<PlayedHit>& hits,
                                                   double seconds, double bleed, double noise, unsigned seed)
    {
        const auto rate = kit.begin()->second.sampleRate;
        const auto length = (size_t) (seconds * rate);
        std::map<int, std::vector<float>> stems;
        std::mt19937 generator (seed);
        std::normal_distribution<float> hiss (0.0f, (float) noise);

        for (const auto& [note, sample] : kit)
        {
            auto& stem = stems[note];
            stem.resize (length);

            for (auto& s : stem)
                s = hiss (generator);
        }

        for (const auto& hit : hits)
        {
            const auto start = (size_t) std::llround (hit.seconds * rate);
            const auto& sample = kit.at (hit.note).samples;

            // Each hit goes into every stem, at full level in its own and scaled by `bleed` in the
            // rest. At velocity 64 and a bleed of 0.1 the gains are about 0.176 and 0.0176.
            for (auto& [note, stem] : stems)
            {
                const auto gain = (float) (gainFor (hit.velocity) * 0.7 * (note == hit.note ? 1.0 : bleed));

                for (size_t i = 0; i < sample.size() && start + i < length; ++i)
                    stem[start + i] += gain * sample[i];
            }
        }

        return stems;
    }

    std::vector<float> mixdown (const std::map<int, std::vector<float>>& stems)
    {
        // Takes its length from the first stem, so there must be at least one and the others must
        // be as long. Dividing by their number keeps the mix from peaking above the loudest stem.
        std::vector<float> mix (stems.begin()->second.size());

        for (const auto& [note, stem] : stems)
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] += stem[i] / (float) stems.size();

        return mix;
    }

    bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate)
    {
        // JUCE's output stream appends to an existing file, so an old one has to go first.
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));

        if (writer == nullptr)
            return false;

        // The writer owns the stream once it exists, so the pointer lets go only after the null
        // check; on failure it still frees the stream. The writer's destructor completes the WAV
        // header on return.
        stream.release();
        const float* channels[] { samples.data() };
        return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }
}
