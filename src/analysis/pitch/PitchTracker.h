#pragma once

#include <Eigen/Core>

#include <utility>
#include <vector>

namespace vardel
{
    /** Values e of the ERB-rate scale as frequencies in Hz: 2^(e / 6.44 + 7.84) - 229. */
    Eigen::VectorXf erbsToHz (const Eigen::VectorXf& erbs);

    /** Fundamental frequency and pitch strength of a mono signal at evenly spaced time steps,
        by the prime-harmonic sawtooth-inspired method: candidates on a logarithmic grid from
        50 to 500 Hz, several power-of-two STFT windows each serving the candidates near its
        optimal pitch, loudness read at ERB-spaced frequencies, the windows' ratings blended by
        each candidate's position between them, and the best candidate of each step refined by
        a parabola on a one-cent grid. A window's frames follow each other at (1 - windowOverlap)
        of its size, and at most maxFrameHopSeconds apart; each step reads the frames whose
        centres lie around its time in the signal. One thread at a time; stops early (its
        result then dropped) when the calling thread is asked to exit. */
    class PitchTracker
    {
    public:
        /** Pitch in Hz (NaN where the strength threshold rejected a step) and strength (0 where
            no candidate was rated), one value per time step. */
        using Result = std::pair<Eigen::VectorXf, Eigen::VectorXf>;

        /** Throws std::invalid_argument for a sample rate that requireValidSampleRate refuses
            or that is too low for the smallest window, and for steps that are not positive. */
        PitchTracker (float sampleRate, float hopSeconds, float candidateStepOctaves, float erbStep,
                      float windowOverlap, float strengthThreshold);

        Result track (const std::vector<float>& signal);

        /** Candidates (1-based numbers) that window i (1-based, largest first) rates, and the
            positions (1-based) among them that get a partial weight. */
        std::pair<std::vector<int>, std::vector<int>> selectCandidates (int window) const;

        /** The loudness frequencies above a quarter of the lowest selected candidate. */
        Eigen::VectorXf selectErbFrequencies (const std::vector<int>& selected) const;

        Result refinePitch (Eigen::MatrixXf strengths) const;

        static Eigen::VectorXf polyfit (const Eigen::VectorXf& x, const Eigen::VectorXf& y, int degree);

        // The rating of candidates by a prime-harmonic kernel (one analysis window).

        /** Strength of every candidate (rows) in every frame (columns of loudness). */
        static Eigen::MatrixXf pitchStrengthAllCandidates (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& loudness,
                                                           const Eigen::VectorXf& candidates);

        /** Strengths of one candidate over the columns of normalised loudness. */
        static Eigen::VectorXf pitchStrengthOneCandidate (const Eigen::VectorXf& frequencies, const Eigen::MatrixXf& normalisedLoudness,
                                                          float candidate);

        /** The candidate's kernel over the frequencies: cosine lobes at 1, 2 and the primes
            times the candidate, weighted by 1 / sqrt (frequency), its positive part of unit
            norm; empty when fewer than 1.75 periods lie below the last frequency. */
        static Eigen::VectorXf harmonicKernel (const Eigen::VectorXf& frequencies, float candidate);

        /** Element (r, c): the Euclidean norm of column c from row r down. */
        static Eigen::MatrixXf tailNorms (const Eigen::MatrixXf& loudness);

        /** 1, 2 and the primes up to n. */
        static std::vector<int> harmonicNumbers (int n);

        /** The first row whose frequency exceeds a quarter of each candidate, scanning on from
            the previous candidate's row (which it keeps when none is found). */
        static std::vector<Eigen::Index> candidateStartRows (const Eigen::VectorXf& frequencies, const Eigen::VectorXf& candidates);

        float sampleRate;
        float hopSeconds;
        float candidateStepOctaves;
        float erbStep;
        float windowOverlap;
        float strengthThreshold;
        float minPitch = 50.0f;
        float maxPitch = 500.0f;
        /** The longest hop between the frames of any window, which the long windows of low
            pitches take in place of their overlap's: 20 ms reads a pitch step within 10 ms at
            every pitch. */
        float maxFrameHopSeconds = 0.02f;
        Eigen::VectorXf times;
        Eigen::VectorXf candidates;
        Eigen::VectorXf windowSizes;
        Eigen::VectorXf windowPositions;
        Eigen::VectorXf erbFrequencies;

    private:
        /** The strengths of window i carried to the time steps: one row per selected candidate. */
        Eigen::MatrixXf rateWindow (int window, const std::vector<float>& signal, const std::vector<int>& selected);
    };
}
