#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vardel::test
{
    /** Small files that cost a careless reader a crash, minutes or gigabytes. */
    namespace hostile_pictures
    {
        /** An SVG whose <use> draws itself. */
        juce::MemoryBlock svgUseLoop();
        /** An SVG of that many <g> inside each other. */
        juce::MemoryBlock svgNestedGroups (int depth);
        /** An SVG whose <image> carries a PNG cut in half in a data: address. */
        juce::MemoryBlock svgImageOfCutPng();
        /** An SVG whose <image> of a tiny PNG is drawn 40000 x 40000. */
        juce::MemoryBlock svgBigImage();

        /** A progressive JPEG made by libjpeg with a scan of the DC and then one scan per AC
            coefficient of each component, stopped at that many scans (at most 190). */
        juce::MemoryBlock progressiveJpeg (int side, int scans);
        /** A progressive JPEG with libjpeg's own scan script (ten scans). */
        juce::MemoryBlock simpleProgressiveJpeg (int side);

        /** An animated WebP put together by hand: a canvas of that size and the given frames,
            each a 1 x 1 lossless picture at that place of the canvas. */
        juce::MemoryBlock webpAnimation (int canvasWidth, int canvasHeight, int frames, juce::Point<int> place = {});

        /** The first half of a PNG. */
        juce::MemoryBlock cutPng();
    }
}
