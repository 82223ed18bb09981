/*
 * Builds the trees that describe a walkthrough: a root that holds the current step index, starting
 * at 0, and a child for each step. The welcome steps are first listed as plain records and then
 * converted by makeStepTree, while a quick tip writes its single step directly because it needs
 * properties the records lack. Keys come from the shared catalogue, so whoever reads a tree must
 * use the same ones.
 */
#include "onboarding/WalkthroughSteps.h"

#include "constants/ComponentIds.h"
#include "constants/KeyCatalogues.h"
#include "constants/ModuleTypes.h"

namespace vardel::Walkthrough
{
juce::ValueTree makeStepTree (const std::vector<WelcomeStep>& steps)
{
    const auto& keys = constants::keyCatalogues();
    juce::ValueTree tree (keys.walkthroughType);
    tree.setProperty (keys.stepIndexKey, 0, nullptr);

    // Children keep the order of the vector, so step index 2 means the third record. An empty
    // vector gives a root without children.
    for (const auto& step : steps)
    {
        juce::ValueTree child (keys.stepType);
        child.setProperty (keys.stepNameKey, step.stepName, nullptr);
        child.setProperty (keys.componentIdKey, step.componentId, nullptr);
        child.setProperty (keys.stepInstructionKey, step.instruction, nullptr);
        child.setProperty (keys.bubblePlacementKey, step.bubblePlacement, nullptr);
        child.setProperty (keys.isMandatoryKey, step.mandatory, nullptr);
        child.setProperty (keys.requiresDragAndDropKey, step.requiresDragAndDrop, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::ValueTree createWelcomeSteps (bool includeSoundsStep)
{
    const auto& ids = constants::componentIds();

    // The braces fill WelcomeStep by position, so its fields cannot be reordered without changing
    // these rows. The last two are mandatory and requiresDragAndDrop.
    std::vector<WelcomeStep> steps {
        { "Use XY pad", types::XYPad, "Click in the XY area to trigger a sound effect", 8, true, false },
        { "Drag Recording", ids.recorderContainerArea,
          "Click and drag your recording out of this window to your desktop or the timeline of your editor/DAW", 4, true, true },
        { "Drag Stems", ids.stemDndButton, "Click & Drag Stems to your timeline or desktop", 4, false, false },
        { "Change Preset", ids.presetBrowserWebView, "Browse over 400 presets and select one for your sound design needs", 8, false, false },
    };

    // Appended last, so the four steps before it keep indices 0 to 3 either way.
    if (includeSoundsStep)
        steps.push_back ({ "Explore Sounds", ids.presetBrowserSoundsTab,
                           "Explore the library of sounds available, preview and drag to timeline", 2, false, false });

    return makeStepTree (steps);
}

juce::ValueTree makeQuickTipTree (const QuickTips::GestureTip& tip, const juce::StringArray& padIds)
{
    const auto& keys = constants::keyCatalogues();
    juce::ValueTree tree (keys.walkthroughType);
    tree.setProperty (keys.stepIndexKey, 0, nullptr);

    juce::Array<juce::var> highlights;
    // Starts at 1 because pad 0 is the target: ids A, B, C give target A and highlights B and C.
    for (int i = 1; i < padIds.size(); ++i)
        highlights.add (padIds[i]);

    juce::ValueTree step (keys.stepType);
    step.setProperty (keys.stepNameKey, tip.title, nullptr);
    step.setProperty (keys.componentIdKey, padIds.isEmpty() ? juce::String() : padIds[0], nullptr);
    step.setProperty (keys.stepInstructionKey, tip.text, nullptr);
    step.setProperty (keys.bubblePlacementKey, tip.placement, nullptr);
    step.setProperty (keys.isQuickTipKey, true, nullptr);
    step.setProperty (keys.kickerKey, tip.kicker, nullptr);
    step.setProperty (keys.gestureKey, tip.gesture, nullptr);
    step.setProperty (keys.highlightIdsKey, highlights, nullptr);
    step.setProperty (keys.clickAdvancesKey, false, nullptr);
    step.setProperty (keys.endsWithTargetKey, true, nullptr);
    tree.appendChild (step, nullptr);

    return tree;
}
}
