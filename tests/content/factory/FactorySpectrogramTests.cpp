// One preset of each factory category rendered by the product's offline renderer, its mix kept
// with a spectrogram (sox) among the test artefacts for listening and looking.

#include "FactoryContentSupport.h"

#include "app/VardelStudioAudioProcessor.h"
#include "core/PresetFile.h"
#include "framework/VParameter.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "support/Snapshots.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace vardel::test;

namespace
{
std::vector<juce::String> firstPresetOfEachCategory()
{
    std::vector<juce::String> firsts;
    juce::StringArray seen;
    for (const auto& path : factoryPresetPaths())
        if (seen.addIfNotAlreadyThere (path.upToFirstOccurrenceOf ("/", false, false)))
            firsts.push_back (path);
    return firsts;
}

class FactorySpectrogram : public ::testing::TestWithParam<juce::String>
{
protected:
    const ScopedStudioRoot root;
};
}

TEST_P (FactorySpectrogram, ARenderedPresetSoundsAndLeavesItsSpectrogram)
{
    const auto relative = GetParam();
    useFactoryAssetsOf (factoryContentFolder());
    SettingsStore::getInstance().setValue (settings_keys::enable_stems, false);

    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000));
    processor->prepareToPlay (48000.0, 512);
    const auto file = factoryPresetFolderOf (factoryContentFolder()).getChildFile (relative);
    ASSERT_TRUE (processor->setState (loadPresetXml (file), file.getFileNameWithoutExtension()));
    pumpMessagesUntil ([] { return false; }, 3000);  // samples load and are analysed

    // The renderer plays what autoplay plays: every engine takes part.
    for (auto* module : processor->getVwidgets())
        if (auto* autoplay = module->getParameter ("Autoplay"); autoplay != nullptr && module->getId().startsWith ("Tab"))
            autoplay->setDenormalisedValue (1.0f);

    std::atomic<int> verdict { -1 };
    processor->performOfflineRendering (6.0, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return verdict.load() >= 0 && ! processor->isOfflineRendering(); }, 120000));
    ASSERT_EQ (verdict.load(), 1);
    // The recorder hears of the finished files through the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->getRecorder().getRenderedFiles().empty(); }, 5000));
    const auto mix = processor->getRecorder().getRenderedFiles()[0];

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (mix.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> rendered ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
    EXPECT_GT (juce::Decibels::gainToDecibels (rendered.getMagnitude (0, rendered.getNumSamples())), -40.0f) << relative;

    const auto category = relative.upToFirstOccurrenceOf ("/", false, false);
    const auto folder = snapshotFolder().getChildFile ("factory");
    folder.createDirectory();
    const auto kept = folder.getChildFile (category + ".wav");
    ASSERT_TRUE (mix.copyFileTo (kept));
    const auto png = folder.getChildFile (category + ".png");
    png.deleteFile();

    // An engine's firing lies low: its picture shows the lowest 2 kHz.
    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (juce::StringArray { "/usr/bin/sox", kept.getFullPathName(), "-n", "remix", "1", "rate",
                                                category == "Vehicle" ? "4k" : "24k", "spectrogram",
                                                "-x", "800", "-y", "257", "-z", "90", "-t", relative, "-o", png.getFullPathName() }));
    sox.readAllProcessOutput();
    EXPECT_EQ (sox.getExitCode(), 0u);
    EXPECT_TRUE (png.existsAsFile()) << png.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (OnePerCategory, FactorySpectrogram, ::testing::ValuesIn (firstPresetOfEachCategory()),
                          [] (const auto& info) { return info.param.upToFirstOccurrenceOf ("/", false, false).toStdString(); });
