/*
 * Supplies the known material for the Morphane render tests: a file of three tones, an analysis
 * that maps it the same way on every run, and tools to read the outcome. ClusterAnalysis places
 * the segments of each tone around that tone's centre, so a puck position, a grain start and a
 * frequency all lead to the same cluster number. GrainLog recovers the starts from the active
 * grains, and toneMagnitude measures a tone in the rendered sound.
 */
#pragma once

#include "engines/EngineVoices.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/morphane/VwidgetProcessor_Morphane.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestWavFiles.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace vardel::test
{
    using MorphaneVoices = EngineVoicesOf<Vwidget_Morphane, VwidgetProcessor_Morphane>;

    /** Three tones of two seconds each at 48 kHz: 220 Hz, 1 kHz, 4 kHz. */
    struct ClusterTones
    {
        static constexpr int toneLength = 96000;
        static constexpr std::array<double, 3> frequencies { 220.0, 1000.0, 4000.0 };
        static constexpr std::array<std::array<float, 2>, 3> centres { { { 0.15f, 0.15f }, { 0.85f, 0.15f }, { 0.5f, 0.85f } } };

        static juce::File write (const juce::File& file)
        {
            return writeWav (file, 48000.0, 1, 3 * toneLength, [] (int, int i)
            {
                /* Integer division picks the tone: sample 100000 / 96000 = 1 gives 1 kHz. Each
                   frequency completes whole cycles in two seconds, so the tones meet at phase zero
                   without a jump. */
                const auto f = frequencies[(size_t) (i / toneLength)];
                return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / 48000.0));
            });
        }

        static int toneOf (int start) { return start / toneLength; }
    };

    /** A fixed grain map over ClusterTones: per tone 30 segments of 4096 samples whose points lie
        around the tone's centre. With records below 90 the index keeps all 90 points but the
        segment list only the first records. */
    class ClusterAnalysis : public VardelAudioBufferDSP::CorpusAnalysis
    {
    public:
        static constexpr int perCluster = 30;
        static constexpr int segmentLength = 4096;

        explicit ClusterAnalysis (int recordsToKeep = 3 * perCluster) : records (recordsToKeep) {}

        void analyse (VardelAudioBufferDSP& engine) override
        {
            auto next = std::make_unique<AnalysisResults>();
            auto index = std::make_shared<PointCloudIndex>();
            /* The fixed seed makes the scatter around the centres the same on every run; it spans
               0.05 to either side on both axes. */
            juce::Random random (7);

            for (int k = 0; k < 3; ++k)
            {
                for (int j = 0; j < perCluster; ++j)
                {
                    SegmentRecord record;
                    /* The last segment of a tone ends at 87000 + 4096 = 91096, below 96000, so no
                       segment reaches into the next tone. */
                    record.start = k * ClusterTones::toneLength + j * 3000;
                    record.length = (float) segmentLength;
                    record.features = { ClusterTones::centres[(size_t) k][0] + (random.nextFloat() - 0.5f) * 0.1f,
                                        ClusterTones::centres[(size_t) k][1] + (random.nextFloat() - 0.5f) * 0.1f, 0.0f, 0.0f };
                    index->addPoint (record.features[0], record.features[1], 0.0f);

                    /* Points and records are added in the same order, so point k * 30 + j belongs
                       to the record at that position. With a limit of 30, points 30 to 89 have
                       none. */
                    if ((int) next->segmentList.size() < records)
                        next->segmentList.push_back (record);
                }
            }

            index->build();
            next->lookupList = next->segmentList;
            next->displayList = next->segmentList;
            next->pointIndex = std::move (index);
            /* Counted before publishing, so that code reacting to the new results finds this run
               included. */
            ++runs;
            engine.publishCorpusResults (std::move (next));
        }

        std::atomic<int> runs { 0 };

    private:
        int records;
    };

    /** Collects the grains a voice starts, block by block. */
    struct GrainLog
    {
        /** Looks at the voice's grains after a block and records those started in it. */
        void scan (const MorphaneOscillator& oscillator)
        {
            std::map<const Grain*, float> now;

            for (const auto* grain : oscillator.getActiveGrains())
            {
                const auto seen = progress.find (grain);

                /* A grain object can be used again, so a known address is not enough: progress
                   falling from 0.9 to 0.1 means that a new grain has begun in it. */
                if (seen == progress.end() || grain->progress < seen->second)
                    starts.push_back (grain->start);

                now[grain] = grain->progress;
            }

            /* Replaced rather than merged, which forgets finished grains; one that returns at the
               same address later counts as new. */
            progress = std::move (now);
        }

        std::vector<int> starts;
        std::map<const Grain*, float> progress;
    };

    /** The magnitude of one frequency in channel 0 (Goertzel). */
    inline double toneMagnitude (const juce::AudioBuffer<float>& buffer, double frequency, double sampleRate)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        const double c = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double s0 = buffer.getSample (0, i) + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        /* Not divided by the length: a sine of amplitude 0.5 over 48000 samples gives about 12000.
           Compare only buffers of equal length. */
        return std::sqrt (s1 * s1 + s2 * s2 - c * s1 * s2);
    }
}
