#pragma once

#include "onboarding/GestureTips.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace vardel::Walkthrough
{
    /** One step of the welcome walkthrough. */
    struct WelcomeStep
    {
        juce::String stepName;
        juce::String componentId;
        juce::String instruction;
        int bubblePlacement = 0;
        bool mandatory = false;
        bool requiresDragAndDrop = false;
    };

    /** A "Walkthrough" tree at step 0 with one "Step" child per record, all six properties set. */
    juce::ValueTree makeStepTree (const std::vector<WelcomeStep>& steps);

    /** The welcome walkthrough: four steps, and a fifth on the sounds tab when asked for. */
    juce::ValueTree createWelcomeSteps (bool includeSoundsStep);

    /** The one-step tree of a gesture tip: the first pad is the target, the others highlights;
        the step ends when its target goes. */
    juce::ValueTree makeQuickTipTree (const QuickTips::GestureTip& tip, const juce::StringArray& padIds);
}
