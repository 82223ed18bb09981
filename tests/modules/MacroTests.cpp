/*
 * Checks that macro values reach the destinations they are routed to as soon as a parameter moves,
 * with no audio processed. A test creates the macro module, takes its processor, adds a modulation
 * to a Destination and then sets the parameter; the destination's attachment is told to jump, and
 * the value it reports is compared. The slider tests also follow its label from an edit to the
 * listeners and through a saved state.
 */
#include "constants/StateIds.h"
#include "modules/ModuleRegistry.h"
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_MacroControls.h"
#include "modules/VwidgetProcessor_MacroSlider.h"
#include "modules/Vwidget_MacroSlider.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

using vardel::test::linearSpecs;
using vardel::test::TestProcessor;
using vardel::test::TestVwidget;

namespace
{
/** A destination module whose one parameter "A" reports every delivered value. */
struct Destination
{
    // The callback keeps a pointer to this object, so a Destination must stay where it was built.
    Destination()
        : module ("Test", "Dest0", linearSpecs ({ "A" }), [this] (vardel::Vwidget& owner)
          {
              return std::make_unique<TestProcessor> (owner, std::vector<vardel::VwidgetProcessor::ParameterCallbackSpec> {
                  { "A", [this] (float v) { delivered.push_back (v); }, 0 } });
          })
    {
        module.placeInVoices (1);
        module.processorAt (0).prepareToPlay (48000.0, 64);
        // Drops whatever was delivered while the voice was prepared, so the list starts with the
        // test's own values.
        delivered.clear();
    }

    /** What the destination's attachment would take over now, without processing audio. */
    float currentTarget()
    {
        // Jumping makes the attachment report its target at once through the callback; the value
        // read below is that report, so the list must not be empty by then.
        module.processorAt (0).getAttachment ("A")->jumpToTarget();
        return delivered.back();
    }

    // Declared before the module, so it exists before the callback can run and is destroyed after
    // it.
    std::vector<float> delivered;
    TestVwidget module;
};

struct LabelRecorder : vardel::Vwidget_MacroSlider::LabelListener
{
    void labelChanged (vardel::Vwidget_MacroSlider& source, const juce::String& text) override
    {
        sources.push_back (&source);
        texts.add (text);
    }

    // Runs parallel to the texts: entry i of both lists comes from the same call.
    std::vector<vardel::Vwidget_MacroSlider*> sources;
    juce::StringArray texts;
};
}

TEST (MacroControls, ThreeMacrosAsValueModulatorsInOrder)
{
    vardel::test::ModuleVoice voice ("MacroControls", "MacroControls0");
    auto& processor = voice.as<vardel::VwidgetProcessor_MacroControls>();
    ASSERT_EQ (processor.getNumModulators(), 3);

    for (int i = 0; i < 3; ++i)
    {
        // A macro offers one value instead of one per sample, so it can be read without a block
        // having run.
        const auto* modulator = processor.getModulator (i);
        EXPECT_FALSE (modulator->perSample);
        EXPECT_EQ (modulator->numValues, 1);
        EXPECT_EQ (modulator->readFirstValue(), 0.0f);
    }

    // Values start at 0, not at the parameters, until a parameter changes.
    voice.set ("Macro1", 0.75f);
    EXPECT_EQ (processor.getModulator (0)->readFirstValue(), 0.0f);
    EXPECT_EQ (processor.getModulator (1)->readFirstValue(), 0.75f);
    EXPECT_EQ (processor.getMacroValue (1), 0.75f);
    EXPECT_EQ (processor.getModulator (2)->readFirstValue(), 0.0f);
    EXPECT_FALSE (processor.isActive());
}

TEST (MacroControls, MovingAMacroUpdatesItsRoutedDestinationsWithoutAudio)
{
    auto macros = vardel::ModuleRegistry::create ("MacroControls", "MacroControls0");
    // Kept in a local for the whole test, as it holds the values that the modulations read.
    auto processor = macros->takePendingProcessor();
    Destination first, second;

    // Routes modulator 2 at half depth, while the second destination takes modulator 0 at full
    // depth. Each must follow its own macro only.
    first.module.addModulation ("A", *macros, 2, 0.5f, 1);
    second.module.addModulation ("A", *macros, 0, 1.0f, 1);

    macros->getParameter ("Macro2")->setDenormalisedValue (1.0f);
    // 1.0 at depth 0.5 gives 0.5, and the later 0.2 gives 0.1. The second destination stays at 0
    // because its macro has not moved yet.
    EXPECT_NEAR (first.currentTarget(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (second.currentTarget(), 0.0f, 1.0e-6f);

    macros->getParameter ("Macro0")->setDenormalisedValue (0.4f);
    EXPECT_NEAR (second.currentTarget(), 0.4f, 1.0e-6f);

    macros->getParameter ("Macro2")->setDenormalisedValue (0.2f);
    EXPECT_NEAR (first.currentTarget(), 0.1f, 1.0e-6f);
}

TEST (MacroSlider, ItsParameterIsItsIdAndItShowsAsMacro)
{
    auto module = vardel::ModuleRegistry::create ("MacroSlider", "MasterFXMacroSlider");
    EXPECT_EQ (module->getType(), "Macro");
    // The state keeps the name the registry creates the module by, although getType answers
    // "Macro".
    EXPECT_EQ (module->getState()[vardel::ids::type].toString(), "MacroSlider");
    ASSERT_NE (module->getParameter ("MasterFXMacroSlider"), nullptr);
    EXPECT_EQ (module->getParameter ("MasterFXMacroSlider")->getDenormalisedValue(), 0.5f);
    EXPECT_EQ (module->getCustomParameter ("editableLabel")->getValue().toString(), "Macro Label");

    auto processor = module->takePendingProcessor();
    auto& slider = dynamic_cast<vardel::VwidgetProcessor_MacroSlider&> (*processor);
    ASSERT_EQ (slider.getNumModulators(), 1);
    // The parameter already stands at 0.5, but the modulator stays at 0 until the parameter first
    // changes.
    EXPECT_EQ (slider.getValue(), 0.0f);

    Destination destination;
    destination.module.addModulation ("A", *module, 0, 1.0f, 1);
    module->getParameter ("MasterFXMacroSlider")->setDenormalisedValue (0.3f);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.3f);
    EXPECT_NEAR (destination.currentTarget(), 0.3f, 1.0e-6f);
}

TEST (MacroSlider, LabelEditsReachListenersAndSurviveARestore)
{
    auto module = vardel::ModuleRegistry::create ("MacroSlider", "MacroSlider0");
    auto& model = dynamic_cast<vardel::Vwidget_MacroSlider&> (*module);
    LabelRecorder recorder;
    model.labelListeners.add (&recorder);

    auto* label = module->getCustomParameter ("editableLabel");
    // Edits the state property directly, the way a bound label would. The listener has been called
    // by the next line, and exactly once.
    label->node.setProperty (label->property, "Intensity", label->undoManager);
    EXPECT_EQ (recorder.texts, juce::StringArray ("Intensity"));
    EXPECT_EQ (recorder.sources, std::vector<vardel::Vwidget_MacroSlider*> { &model });

    module->getParameter ("MacroSlider0")->setDenormalisedValue (0.9f);
    // Brings the 0.9 into the state before it is saved; the label was edited there already.
    module->writeParametersToState();
    // Going through XML turns every property into text, so the restore also has to read the number
    // back from a string.
    const auto saved = juce::ValueTree::fromXml (module->getState().toXmlString());

    // The same id is needed, since the slider's parameter is named after it.
    auto restored = vardel::ModuleRegistry::create ("MacroSlider", "MacroSlider0");
    vardel::test::FakeVwidgetHost host;
    restored->restoreState (saved, host);
    EXPECT_EQ (restored->getCustomParameter ("editableLabel")->getValue().toString(), "Intensity");
    EXPECT_FLOAT_EQ (restored->getParameter ("MacroSlider0")->getDenormalisedValue(), 0.9f);
}
