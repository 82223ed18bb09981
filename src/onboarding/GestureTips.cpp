/*
 * Holds the built-in gesture tips and the two tests that decide whether one fits a preset.
 * matchesWords compares a tip's keywords with the preset's words, and selectPadIds compares its
 * pad selection with the pad types found on screen. QuickTipManager tries the tips in table order
 * and needs both tests to pass, so an empty ID list means the tip does not suit the layout.
 */
#include "onboarding/GestureTips.h"

#include "constants/ModuleTypes.h"
#include "onboarding/QuickTipSettings.h"

namespace vardel::QuickTips
{
namespace
{
    juce::String kickerFor (const char* word)
    {
        // The separator is written as UTF-8 bytes and needs CharPointer_UTF8, since juce::String
        // expects a plain char literal to be ASCII.
        return juce::String ("QUICK TIP ") + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " " + word;
    }

    GestureTip makeTip (int nameIndex, juce::StringArray keywords, int padSelection, int gesture, const char* kickerWord,
                        const char* title, const char* text, int placement)
    {
        // The name comes from its position in getQuickTipNames(), so index 1 gives "Whoosh". It
        // also forms the key of the seen setting, so the two orders must stay in step.
        return { getQuickTipNames()[nameIndex], std::move (keywords), padSelection, gesture, kickerFor (kickerWord),
                 title, text, placement };
    }
}

bool GestureTip::matchesWords (const juce::StringArray& words) const
{
    // Whole words are compared: "Footsteps" matches "footsteps", but "footsteps2" does not.
    for (const auto& word : words)
        if (keywords.contains (word, true))
            return true;

    return false;
}

const std::vector<GestureTip>& gestureTips()
{
    // The table lives until the program ends, so QuickTipManager can keep plain pointers to its
    // tips.
    static const std::vector<GestureTip> tips {
        makeTip (0, { "footsteps", "footstep" }, firstFourZonePad, 1, "FOOTSTEPS", "Click to take a step",
                 "Every click plays a new footstep. Click around the pad to walk across its different surfaces.", 8),
        makeTip (1, { "whoosh", "whooshes" }, firstPlainPadWithoutPeak, 2, "WHOOSH", "Draw the whoosh",
                 "Click and drag. Moving up fades the whoosh in; moving across raises its pitch and speed.", 8),
        makeTip (2, { "cloth" }, firstPlainPadWithoutPeak, 3, "CLOTH", "Perform the movement",
                 "Click and hold, then move up and down like you're drawing, to perform the movement of the cloth.", 8),
        makeTip (3, { "ambiences", "ambience" }, firstTwoPlainPads, 4, "AMBIENCES", "Mix the scene as it plays",
                 "The scene plays on its own. Slowly move both pads to blend its layers, and shape the scene to your picture.", 3),
    };
    return tips;
}

juce::StringArray selectPadIds (int padSelection, const std::vector<PadModule>& candidates)
{
    if (candidates.empty())
        return {};

    switch (padSelection)
    {
        case firstFourZonePad:
            if (candidates[0].typeName == types::XYPad4Zone)
                return { candidates[0].moduleId };
            return {};

        case firstPlainPadWithoutPeak:
            // One XYPadPeak anywhere rules the tip out, even when the first pad is a plain XYPad.
            for (const auto& candidate : candidates)
                if (candidate.typeName == types::XYPadPeak)
                    return {};
            if (candidates[0].typeName == types::XYPad)
                return { candidates[0].moduleId };
            return {};

        case firstTwoPlainPads:
            // The size is tested before indexing; a third pad of any type makes no difference.
            if (candidates.size() >= 2 && candidates[0].typeName == types::XYPad && candidates[1].typeName == types::XYPad)
                return { candidates[0].moduleId, candidates[1].moduleId };
            return {};

        default:
            return {};
    }
}
}
