#include "app/VardelStudioAudioProcessor.h"
#include "panels/VwidgetGUI.h"
#include "editor/ambience/EditorAmbienceFixture.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestWavFiles.h"
#include "support/ThemedSnapshots.h"
#include "views/EditModeComponent.h"
#include "views/SharedModeComponent.h"

#include <random>

using namespace vardel;
using namespace vardel::test;

namespace
{
    const juce::StringArray labels { "Rain", "Wind", "Traffic", "Birds" };

    /** The editor's ambience side loading into the product processor, as the editor binds it,
        with the edit mode's engine tabs and the shared area made before the load. */
    struct GeneratedPresetViews : EditorAmbienceFixture
    {
        GeneratedPresetViews()
        {
            // The product processor suspends analytics until a session starts.
            juce::Analytics::getInstance()->setSuspended (false);
            pumpMessagesUntil ([this] { return ! processor.isStartupLoadPending(); }, 5000);
        }

        void SetUp() override
        {
            EditorAmbienceFixture::SetUp();
            ambience->loadState = [this] (const juce::ValueTree& state, const juce::String& name) { processor.setState (state, name); };
        }

        /** A plan of four recordings of its own (noise bursts at four rates); layers 2 and 4 play as samplers. */
        ml::AmbienceResult plan()
        {
            ml::AmbienceResult result;
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            for (int i = 0; i < 4; ++i)
            {
                const auto period = 12000 / (i + 1);
                const auto file = writeWav (rig.root.getRoot().getChildFile ("sounds").getChildFile (labels[i] + ".wav"), 48000.0, 2, 96000,
                                            [&] (int, int frame)
                                            {
                                                const auto decay = std::exp (-6.0f * (float) (frame % period) / (float) period);
                                                return 0.8f * decay * noise (random);
                                            });
                result.layers[(size_t) i] = { file.getFullPathName(), labels[i], i % 2 == 1 ? "sampler" : "granular" };
            }
            return result;
        }

        juce::ValueTree customData() { return processor.getParameterManager().getState().getChildWithName ("CUSTOMDATA"); }

        VardelStudioAudioProcessor processor;
        juce::Value mode { processor.getEditorModeValue() };
    };
}

// The loaded "AI" preset as the user sees it: each engine tab under its label, and the two pads
// with their axis labels in the perform area.
TEST_F (GeneratedPresetViews, TheAIPresetsEngineTabsAndPads)
{
    EditModeComponent editView { processor, customData() };
    editView.setSize (1144, 614);
    SharedModeComponent area (processor, mode, processor.getRecorder());
    area.setSize (1144, 662);

    ambience->loadAmbienceTemplatePreset ("a rainy city street with birds", plan());
    ASSERT_EQ (count ("aagSetOpen"), 1) << eventNames();

    auto& tabs = editView.getEngineTabs();
    const auto engineId = [] (int tab) { return "Tab" + juce::String (tab + 1) + "CoreEngine0"; };
    pumpMessagesUntil ([&]
    {
        for (int tab = 0; tab < 4; ++tab)
            if (tabs.getLayout (tab)->getPanel (engineId (tab)) == nullptr)
                return false;
        return true;
    }, 5000);
    EXPECT_EQ (tabs.getTabNames(), labels);
    for (int tab = 0; tab < 4; ++tab)
    {
        const auto id = engineId (tab);
        ASSERT_NE (processor.getVwidget (id), nullptr) << id;
        EXPECT_EQ (tabs.getTabOf (id), tab) << id;
        EXPECT_NE (tabs.getLayout (tab)->getPanel (id), nullptr) << id;

        tabs.setCurrentTabIndex (tab);
        {
            // The waveform takes its sound in only while showing.
            DesktopMouse desktop (editView);
            DesktopMouse::pump (200);
        }
        const auto images = writeThemedSnapshots (editView, "ambience-ai-engine-tab-" + juce::String (tab + 1));
        ASSERT_EQ (images.size(), 2);
    }

    mode = 0;
    runMessages (100);
    // The pads take the template's slots, side by side.
    auto* left = area.getPanel ("XYPad_0");
    auto* right = area.getPanel ("XYPad_1");
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    const auto leftBounds = area.getLocalArea (left, left->getLocalBounds());
    const auto rightBounds = area.getLocalArea (right, right->getLocalBounds());
    EXPECT_FALSE (leftBounds.intersects (rightBounds)) << leftBounds.toString() << " / " << rightBounds.toString();
    EXPECT_LT (leftBounds.getRight(), rightBounds.getX());
    EXPECT_EQ (leftBounds.getY(), rightBounds.getY());
    const auto images = writeThemedSnapshots (area, "ambience-ai-perform-pads");
    ASSERT_EQ (images.size(), 2);
}
