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
#include <juce_dsp/juce_dsp.h>

#include <algorithm>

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

/** The engine's firing rate (Hz) in each quarter second of the mix: the spacing of its
    harmonics below 2 kHz, the first strong peak of the magnitude spectrum's autocorrelation. */
std::vector<double> quarterSecondFundamentals (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int window = (int) (sampleRate / 4.0);
    juce::dsp::FFT fft (15);
    const double binWidth = sampleRate / fft.getSize();
    const int bins = (int) (2000.0 / binWidth), lowestLag = (int) (12.0 / binWidth), highestLag = (int) (200.0 / binWidth);
    std::vector<float> frame ((size_t) fft.getSize() * 2);
    std::vector<double> spectrum ((size_t) bins), correlation ((size_t) highestLag + 1);
    std::vector<double> fundamentals;

    for (int start = 0; start + window <= buffer.getNumSamples(); start += window)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < window; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                sum += buffer.getSample (c, start + i);
            frame[(size_t) i] = sum * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (window - 1)));
        }
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        double mean = 0.0;
        for (int k = 0; k < bins; ++k)
            mean += frame[(size_t) k] / bins;
        for (int k = 0; k < bins; ++k)
            spectrum[(size_t) k] = frame[(size_t) k] - mean;
        for (int lag = 1; lag <= highestLag; ++lag)
        {
            double sum = 0.0;
            for (int k = 0; k + lag < bins; ++k)
                sum += spectrum[(size_t) k] * spectrum[(size_t) (k + lag)];
            correlation[(size_t) lag] = sum;
        }

        std::vector<int> peaks;
        for (int lag = lowestLag; lag < highestLag; ++lag)
            if (correlation[(size_t) lag] > correlation[(size_t) lag - 1] && correlation[(size_t) lag] >= correlation[(size_t) lag + 1])
                peaks.push_back (lag);
        double best = 0.0;
        for (auto lag : peaks)
            best = std::max (best, correlation[(size_t) lag]);
        const auto first = std::find_if (peaks.begin(), peaks.end(), [&] (int lag) { return best > 0.0 && correlation[(size_t) lag] >= 0.8 * best; });
        fundamentals.push_back (first != peaks.end() ? *first * binWidth : 0.0);
    }
    return fundamentals;
}

/** The largest factor by which the values climb or fall in one steady run: each step the same
    way as the run and under a quarter of the value. */
double largestSteadySweep (const std::vector<double>& values)
{
    double largest = 1.0;
    for (const int direction : { 1, -1 })
    {
        size_t runStart = 0;
        for (size_t i = 1; i < values.size(); ++i)
        {
            const auto step = values[i] - values[i - 1];
            const bool steady = values[i - 1] > 0.0 && values[i] > 0.0 && step * direction >= 0.0
                                && std::abs (step) < 0.25 * values[i - 1];
            if (! steady)
                runStart = i;
            else
                largest = std::max (largest, std::max (values[i], values[runStart]) / std::min (values[i], values[runStart]));
        }
    }
    return largest;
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

    // A Vehicle render lasts long enough to hear its rpm sweep up and down.
    const auto category = relative.upToFirstOccurrenceOf ("/", false, false);
    const auto seconds = category == "Vehicle" ? 10.0 : 6.0;
    std::atomic<int> verdict { -1 };
    processor->performOfflineRendering (seconds, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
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

    if (category == "Vehicle")
    {
        // The rpm sweeps: somewhere in the render the firing rate climbs or falls steadily to
        // at least one and a half times where it began.
        const auto rates = quarterSecondFundamentals (rendered, reader->sampleRate);
        juce::String track;
        for (auto rate : rates)
            track << juce::String (rate, 1) << " ";
        EXPECT_GT (largestSteadySweep (rates), 1.5) << relative << ": the rpm does not sweep (firing rates " << track << "Hz)";
    }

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
