#include "analysis/spectral/MagnitudeSpectrum.h"

#include <cmath>
#include <map>
#include <mutex>

namespace vardel
{
void transformToMagnitudes (const juce::dsp::FFT& fft, float* buffer, float* magnitudes) noexcept
{
    const int size = fft.getSize();
    const int count = size / 2 + 1;
    fft.performRealOnlyForwardTransform (buffer, true);

    if (size < 8)
    {
        // In place: value k is read from 2k and 2k + 1, never ahead of what was written.
        for (int k = 0; k < count; ++k)
            magnitudes[k] = std::sqrt (buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1]);
        return;
    }

    // The squares go to the buffer's unused top (the transform fills 2 * count of its
    // 2 * size values), so both passes run without overlap and vectorise (this file is
    // built without errno for the square roots).
    const float* __restrict transform = buffer;
    float* __restrict squares = buffer + 2 * count;
    for (int k = 0; k < count; ++k)
        squares[k] = transform[2 * k] * transform[2 * k] + transform[2 * k + 1] * transform[2 * k + 1];

    for (int k = 0; k < count; ++k)
        magnitudes[k] = std::sqrt (squares[k]);
}

std::shared_ptr<const juce::dsp::FFT> sharedFft (int order)
{
    // JUCE counts its transforms in statics made with the first one, and reports those still
    // alive when the statics go: one made before the map makes them go after the map.
    static const bool countersMadeFirst = [] { return juce::dsp::FFT (1).getSize() > 0; }();
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const juce::dsp::FFT>> made;
    juce::ignoreUnused (countersMadeFirst);

    const std::lock_guard<std::mutex> guard (lock);
    auto& fft = made[order];
    if (fft == nullptr)
        fft = std::make_shared<const juce::dsp::FFT> (order);
    return fft;
}
}
