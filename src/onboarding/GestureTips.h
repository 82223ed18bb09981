#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vardel::QuickTips
{
    /** Which pads of a preset a tip points at. */
    enum PadSelection
    {
        firstFourZonePad = 0,
        firstPlainPadWithoutPeak = 1,
        firstTwoPlainPads = 2
    };

    /** One built-in tip: how to play the pads of one kind of preset. */
    struct GestureTip
    {
        juce::String name;
        juce::StringArray keywords;
        int padSelection = 0;
        int gesture = 0;
        /** "QUICK TIP · " followed by the kind's word. */
        juce::String kicker;
        juce::String title;
        juce::String text;
        /** Bubble placement flags (1 above, 2 below, 4 left, 8 right). */
        int placement = 0;

        /** True when any word equals a keyword, ignoring case. */
        bool matchesWords (const juce::StringArray& words) const;
    };

    /** An XY pad module of the current preset. */
    struct PadModule
    {
        juce::String moduleId;
        juce::String typeName;
    };

    /** The four tips, in the order they are tried; built on first use. */
    const std::vector<GestureTip>& gestureTips();

    /** The module IDs the tip points at (the first is the target), possibly none. */
    juce::StringArray selectPadIds (int padSelection, const std::vector<PadModule>& candidates);
}
