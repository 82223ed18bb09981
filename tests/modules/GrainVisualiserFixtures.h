#pragma once

#include "engines/MorphaneSignals.h"
#include "modules/GrainVisualiser.h"
#include "support/TestEnvironment.h"

#include <cmath>

namespace vardel::test
{
    inline const juce::String& clusterToneFile()
    {
        static const auto path = ClusterTones::write (makeTemporaryFolder ("grainview").getChildFile ("tones.wav")).getFullPathName();
        return path;
    }

    /** Gives a Morphane the fixed three-cluster map over the three tones, its puck on cluster 0
        and grains a few at a time; set (id, value) writes a parameter that its voices take at once. */
    template <typename SetParameter>
    void setUpClusterEngine (Vwidget_Morphane& module, SetParameter&& set)
    {
        module.getSound().engine.setCorpusAnalysis (std::make_unique<ClusterAnalysis>());
        set ("Rate", 50.0f);
        set ("Popcorn", 0.0f);
        set ("Nearest", 5.0f);
        set ("PuckX", ClusterTones::centres[0][0]);
        set ("PuckY", ClusterTones::centres[0][1]);
        module.loadSamples ({ clusterToneFile() });
    }

    /** Until the engine's analysis of its sounds is current. */
    inline bool waitForClusterMap (SampleEngine& engine)
    {
        return pumpMessagesUntil ([&engine]
        {
            const auto results = engine.acquireResults();
            return results && engine.isCurrent (*results);
        }, 10000);
    }

    /** One Morphane voice over the three tones with the fixed three-cluster map, its puck on
        cluster 0, grains a few at a time. */
    struct ClusterMorphane
    {
        explicit ClusterMorphane (const juce::String& id = "Morphane0") : voices ("Morphane", 1, 48000.0, 64, id)
        {
            setUpClusterEngine (*voices.module, [this] (const char* parameterId, float value) { voices.set (parameterId, value); });
        }

        bool waitForMap() { return waitForClusterMap (voices.engine()); }

        /** About one pad timer tick of audio. */
        void play (int blocks = 30) { voices.render (0, 64 * blocks); }

        VardelSampleOscillatorSound& sound() { return voices.module->getSound(); }

        MorphaneVoices voices;
    };

    /** Where a grain of the untinted engine lands, in pixels of the 240-pixel image, seen with the
        puck at x (written out from the view's geometry, not taken from the view). */
    inline juce::Point<int> projectedPixel (float f0, float f1, float f2, float puckX)
    {
        const float r = -0.7f * (puckX - 0.5f);
        const float u = std::cos (r) * (f0 - 0.5f) - std::sin (r) * (f2 - 0.5f);
        const float w = std::sin (r) * (f0 - 0.5f) + std::cos (r) * (f2 - 0.5f);
        const float k = 1.0f - 0.2f * (w + 0.5f);
        const float x = u * k + 0.5f, y = (f1 - 0.5f) * k + 0.5f;
        return { (int) std::floor (x * 240.0f), (int) std::floor ((1.0f - y) * 240.0f) };
    }

    /** Every channel of every pixel within tolerance, leaving out a margin at the edges (where
        the rounded outline's soft pixels add up when drawn twice). */
    inline bool samePixels (const juce::Image& a, const juce::Image& b, int tolerance = 0, int margin = 0)
    {
        for (int y = margin; y < a.getHeight() - margin; ++y)
        {
            for (int x = margin; x < a.getWidth() - margin; ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                    || std::abs (p.getBlue() - q.getBlue()) > tolerance || std::abs (p.getAlpha() - q.getAlpha()) > tolerance)
                    return false;
            }
        }

        return true;
    }
}
