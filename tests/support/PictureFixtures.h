#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vardel::test
{
    /** Pictures written the way other programs write them, for the image tests. */
    namespace pictures
    {
        /** A picture of that size with a gradient (so that it is no single colour). */
        juce::Image gradient (int width, int height);

        juce::MemoryBlock png (const juce::Image& image);
        juce::MemoryBlock jpeg (const juce::Image& image);
        /** A one-colour GIF made by giflib's encoder. */
        juce::MemoryBlock gif (int width, int height);
        /** A GIF whose image data ends after its first pixel. */
        juce::MemoryBlock gifEndingEarly (int width, int height);
        /** A lossless WebP made by libwebp's encoder. */
        juce::MemoryBlock webp (const juce::Image& image);
        /** An animated WebP of the frames (all of one size), each shown for frameMs, made by
            libwebp's animation encoder. */
        juce::MemoryBlock animatedWebp (const juce::Array<juce::Image>& frames, int frameMs = 100);
        /** A grey PNG of that size made of zeros, deflated: a few hundred kB that unpack to width x height bytes. */
        juce::MemoryBlock zeroPng (int width, int height);

        /** The width and height a PNG's header gives. */
        std::optional<juce::Rectangle<int>> pngSize (const juce::MemoryBlock& bytes);
    }
}
