#pragma once

#include "ExternalPrograms.h"
#include "support/TestEnvironment.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vardel::test
{
    inline const juce::String sptkProgram = "/usr/bin/sptk";
    inline const juce::String espeakProgram = "/usr/bin/espeak-ng";

    /** SPTK's SWIPE' pitch track, one value per frame of `hop` samples from sample 0 (0 where
        unvoiced), 50 to 500 Hz; empty when SPTK fails. */
    inline std::vector<float> sptkPitchTrack (const std::vector<float>& samples, double sampleRate, int hop = 1103)
    {
        const auto folder = makeTemporaryFolder ("sptk");
        const auto input = folder.getChildFile ("samples.raw");
        input.replaceWithData (samples.data(), samples.size() * sizeof (float));

        juce::MemoryBlock output;
        const bool ran = runProgram ({ sptkProgram, "pitch", "-a", "1", "-s", juce::String (sampleRate / 1000.0), "-p",
                                       juce::String (hop), "-L", "50", "-H", "500", "-o", "1", input.getFullPathName() },
                                     output);
        folder.deleteRecursively();
        if (! ran)
        {
            ADD_FAILURE() << "SPTK failed";
            return {};
        }

        const auto* values = static_cast<const float*> (output.getData());
        return std::vector<float> (values, values + output.getSize() / sizeof (float));
    }

    /** What espeak-ng says in a voice, raised from its own rate to 48 kHz; empty when it fails. */
    inline MonoAudio speech (const juce::String& voice, const juce::String& text)
    {
        const auto folder = makeTemporaryFolder ("espeak");
        const auto file = folder.getChildFile ("speech.wav");
        juce::MemoryBlock output;
        const bool ran = runProgram ({ espeakProgram, "-v", voice, "-w", file.getFullPathName(), text }, output);
        const auto spoken = ran ? readMono (file) : MonoAudio {};
        folder.deleteRecursively();
        if (spoken.samples.empty())
        {
            ADD_FAILURE() << "espeak-ng failed for voice " << voice;
            return {};
        }

        // The interpolator reads a few samples ahead of each output sample: the last ones are left out.
        MonoAudio audio { {}, 48000.0 };
        const double ratio = spoken.sampleRate / audio.sampleRate;
        audio.samples.resize ((size_t) std::max (0.0, (double) spoken.samples.size() / ratio - 256.0));
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, spoken.samples.data(), audio.samples.data(), (int) audio.samples.size());
        return audio;
    }

    /** Voices of different sex, register and language, and a text with long voiced stretches. */
    inline const juce::StringArray speechVoices { "en-us", "en-us+f3", "de+m3", "fr+f2", "en+m7" };
    inline const juce::String speechText = "We were away in May, and all along the river the evening was warm and mellow. "
                                           "Nobody knew where the old road would lead.";

    /** Frames compared and frames more than 50 cents apart. */
    struct PitchAgreement
    {
        int compared = 0;
        int gross = 0;

        void add (float ours, float theirs)
        {
            ++compared;
            if (std::abs (1200.0 * std::log2 (ours / theirs)) > 50.0)
                ++gross;
        }

        double grossPercent() const { return compared > 0 ? 100.0 * gross / compared : 100.0; }
    };

    /** SWIPE' on a grid of about a millisecond, read at any time (0 where unvoiced or outside). */
    struct ReferenceTrack
    {
        std::vector<float> values;
        int hop = 1;
        double sampleRate = 1.0;

        float at (double seconds) const
        {
            const auto frame = (long) std::lround (seconds * sampleRate / hop);
            return frame >= 0 && frame < (long) values.size() ? values[(size_t) frame] : 0.0f;
        }
    };

    inline ReferenceTrack sptkReferenceTrack (const std::vector<float>& samples, double sampleRate)
    {
        const int hop = (int) std::lround (sampleRate / 1000.0);
        return { sptkPitchTrack (samples, sampleRate, hop), hop, sampleRate };
    }

    inline bool canMakeSpokenReferences()
    {
        return isExecutable (sptkProgram) && isExecutable (espeakProgram);
    }

    struct SpokenReference
    {
        juce::String voice;
        MonoAudio audio;
        ReferenceTrack reference;
    };

    /** The text in every voice with SWIPE's track of it; a failure is reported and leaves it out. */
    inline std::vector<SpokenReference> spokenReferences()
    {
        std::vector<SpokenReference> spoken;
        for (const auto& voice : speechVoices)
        {
            auto audio = speech (voice, speechText);
            if (audio.samples.empty())
                continue;
            auto reference = sptkReferenceTrack (audio.samples, audio.sampleRate);
            if (! reference.values.empty())
                spoken.push_back ({ voice, std::move (audio), std::move (reference) });
        }
        EXPECT_EQ (spoken.size(), (size_t) speechVoices.size());
        return spoken;
    }

    /** A track's agreement with the reference over the steps both call voiced, at SWIPE's own
        voicing threshold of 0.3. */
    inline PitchAgreement agreementOfTrack (const Eigen::VectorXf& times, const Eigen::VectorXf& pitch,
                                            const Eigen::VectorXf& strength, const ReferenceTrack& reference)
    {
        PitchAgreement agreement;
        for (Eigen::Index t = 0; t < pitch.size(); ++t)
        {
            const float theirs = reference.at (times[t]);
            if (strength[t] > 0.3f && theirs > 0.0f)
                agreement.add (pitch[t], theirs);
        }
        return agreement;
    }
}
