#pragma once

#include "engines/EngineVoices.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "engines/vehicle/VwidgetProcessor_Vehicle.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestWavFiles.h"

#include <cmath>
#include <vector>

namespace vardel::test
{
    using VehicleVoices = EngineVoicesOf<Vwidget_Vehicle, VwidgetProcessor_Vehicle>;

    /** An engine's firing pulses: each a one-sample rise to 0.6, decaying in 4 ms with a 300 Hz
        ring, at a firing rate that goes linearly from startHz to endHz over the file. */
    inline std::vector<float> firingPulses (double sampleRate, double seconds, double startHz, double endHz)
    {
        const auto n = (int) (sampleRate * seconds);
        std::vector<float> samples ((size_t) n, 0.0f);
        double phase = 1.0;

        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            phase += (startHz + (endHz - startHz) * t / seconds) / sampleRate;

            if (phase < 1.0)
                continue;

            phase -= 1.0;

            for (int j = 0; i + j < n && j < (int) (sampleRate * 0.03); ++j)
            {
                const double u = j / sampleRate;
                samples[(size_t) (i + j)] += (float) (0.6 * std::exp (-u / 0.004) * std::cos (2.0 * juce::MathConstants<double>::pi * 300.0 * u));
            }
        }

        return samples;
    }

    inline juce::File writePulses (const juce::File& file, double sampleRate, double seconds, double startHz, double endHz,
                                   float scale = 1.0f)
    {
        const auto samples = firingPulses (sampleRate, seconds, startHz, endHz);
        return writeWav (file, sampleRate, 2, (int) samples.size(), [&] (int, int i) { return samples[(size_t) i] * scale; });
    }

    /** Waits (running the message loop) until the engine holds complete results of its samples. */
    inline bool waitForCurrentResults (SampleEngine& engine, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&engine]
        {
            const auto results = engine.acquireResults();
            return results && engine.isCurrent (*results);
        }, timeoutMs);
    }

    /** The voice's sound: a prepared Vehicle at 48 kHz with LevelMod 1, its samples loaded and
        analysed, and Smoothing 0 so that "Start" settles within a few hundred milliseconds. */
    struct PlayingVehicle
    {
        explicit PlayingVehicle (const juce::StringArray& files, int numVoices = 1)
            : voices ("Vehicle", numVoices, 48000.0, 64, "Vehicle0")
        {
            voices.set ("Smoothing", 0.0f);
            voices.module->loadSamples (files);
            analysed = waitForCurrentResults (voices.engine());
        }

        void noteOn (int voice = 0) { voices.noteOn (voice, 60); }

        VehicleVoices voices;
        bool analysed = false;
    };

    /** The repetition frequency of channel 0 found by autocorrelation, between 20 and 240 Hz. */
    inline double periodicityHz (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        const auto* x = buffer.getReadPointer (0);
        const int n = buffer.getNumSamples();
        const int minLag = (int) (sampleRate / 240.0), maxLag = (int) (sampleRate / 20.0);
        std::vector<double> r ((size_t) maxLag + 2, 0.0);

        for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        {
            double sum = 0.0;

            for (int i = 0; i + lag < n; ++i)
                sum += (double) x[i] * x[i + lag];

            r[(size_t) lag] = sum / (n - lag);
        }

        double best = 0.0;

        for (int lag = minLag; lag <= maxLag; ++lag)
            best = std::max (best, r[(size_t) lag]);

        // The first lag close to the best one is the period, not a multiple of it.
        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            const auto v = r[(size_t) lag];

            if (v >= 0.9 * best && v >= r[(size_t) lag - 1] && v >= r[(size_t) lag + 1])
            {
                const auto a = r[(size_t) lag - 1], c = r[(size_t) lag + 1];
                const auto denominator = a - 2.0 * v + c;
                const auto offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
                return sampleRate / (lag + offset);
            }
        }

        return 0.0;
    }
}
