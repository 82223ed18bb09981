// An 8-note chord through the product processor at 48 kHz in 64-sample blocks, held and
// released, with each engine alone on a tab and with all four on the four tabs and the master
// filter, drive and reverb on. The master pair is compared with renderings stored in
// tests/engines/references: a change to a render path that alters the sound fails here.
// VARDEL_WRITE_RENDER_REFERENCES=1 writes the stored renderings anew.

#include "app/VardelStudioAudioProcessor.h"
#include "core/DataFolders.h"
#include "framework/VParameter.h"
#include "support/HostThread.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"
#include "EngineModules.h"
#include "VehicleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// JUCE's entry point for creating the plugin. The caller owns the processor it returns, which
// render() puts into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace vardel;
using namespace vardel::test;

namespace
{
constexpr double sampleRate = 48000.0;
// 300 blocks of 64 frames are 19200 frames, or 0.4 seconds, and 38400 floats for the pair.
// Changing these numbers makes the stored renderings the wrong size.
constexpr int blockSize = 64, heldBlocks = 200, releasedBlocks = 100;

enum class Kind { granular, vehicle, morphane, sampler };

struct Sounds
{
    juce::StringArray noise, engine, hits, tone;
};

/** Sounds of the four kinds of material, made the same on every run. */
Sounds writeSounds (const juce::File& folder)
{
    Sounds sounds;
    // Fixed seeds keep the material identical between runs, which an exact comparison depends on.
    // The reverb response has a generator of its own, so its values do not depend on how many the
    // noise has drawn.
    juce::Random random (7);
    sounds.noise.add (writeWav (folder.getChildFile ("noise.wav"), sampleRate, 2, 96000, [&random] (int, int)
    {
        return 0.4f * (random.nextFloat() * 2.0f - 1.0f);
    }).getFullPathName());
    sounds.engine.add (writePulses (folder.getChildFile ("engine.wav"), sampleRate, 3.0, 30.0, 90.0).getFullPathName());

    for (int k = 0; k < 4; ++k)
    {
        // The four hits sound at 400, 800, 1200 and 1600 Hz and fade by exp (-6t), to about 5
        // percent after half a second.
        const auto frequency = 400.0 * (k + 1);
        sounds.hits.add (writeWav (folder.getChildFile ("hit" + juce::String (k) + ".wav"), sampleRate, 1, 48000, [frequency] (int, int i)
        {
            const auto t = i / sampleRate;
            return (float) (0.5 * std::exp (-t * 6.0) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t));
        }).getFullPathName());
    }

    // The master reverb's response, where the factory package would put it.
    getSamplesPathFile().getParentDirectory().createDirectory();
    // Must be written before the processor is created, which the test ensures by calling
    // writeSounds ahead of render.
    getSamplesPathFile().replaceWithText (folder.getFullPathName());
    juce::Random tail (11);
    writeWav (folder.getChildFile ("Factory Assets/IRs/D_Equipment/Classic Hall.wav"), sampleRate, 2, 14400, [&tail] (int, int i)
    {
        return (float) (0.5 * std::exp (-i / 2400.0)) * (tail.nextFloat() * 2.0f - 1.0f);
    });

    sounds.tone.add (writeWav (folder.getChildFile ("tone.wav"), sampleRate, 2, 96000, [] (int channel, int i)
    {
        const auto t = i / sampleRate;
        // The left channel carries 110 Hz and the right 112 Hz, so swapping or merging the
        // channels changes the rendering.
        return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 2.0 * channel) * t)
                        + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t));
    }).getFullPathName());
    return sounds;
}

struct EngineSetting
{
    const char* type;
    std::vector<std::pair<const char*, float>> parameters;
};

// Granular and sampler share the CoreEngine type and differ in which level is up: one sits at -12
// while the other is at -96. A Kind without a case of its own ends up with the sampler setting.
EngineSetting settingOf (Kind kind)
{
    switch (kind)
    {
        case Kind::granular:
            return { "CoreEngine", { { "Mode", 0.5f }, { "Rate", 30.0f }, { "Size", 20.0f }, { "StartRand", 0.3f },
                                     { "GranularLevel", -12.0f }, { "SamplerLevel", -96.0f } } };
        case Kind::vehicle:
            return { "Vehicle", { { "Level", -12.0f }, { "VehicleLevel", -12.0f } } };
        case Kind::morphane:
            return { "Morphane", { { "GranularLevel", -14.0f }, { "Level", 0.0f }, { "Popcorn", 0.0f }, { "Size", 200.0f } } };
        case Kind::sampler:
            break;
    }

    return { "CoreEngine", { { "SamplerLevel", -12.0f }, { "GranularLevel", -96.0f } } };
}

// Returns a reference into the given Sounds, which must outlive its use.
const juce::StringArray& samplesOf (const Sounds& sounds, Kind kind)
{
    switch (kind)
    {
        case Kind::granular: return sounds.noise;
        case Kind::vehicle: return sounds.engine;
        case Kind::morphane: return sounds.hits;
        case Kind::sampler: break;
    }

    return sounds.tone;
}

struct RenderCase
{
    // Serves as both the reference file's name and the test's name, so it may hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<Kind> tabs;
    bool masterEffects;
};

/** The master pair, interleaved, of the chord held for heldBlocks and released for releasedBlocks. */
std::vector<float> render (const RenderCase& renderCase, const Sounds& sounds)
{
    std::unique_ptr<VardelStudioAudioProcessor> processor (static_cast<VardelStudioAudioProcessor*> (createPluginFilter()));
    // The modules are added only after the startup load, so that it cannot interfere with them.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isStartupLoadPending(); }, 20000));
    processor->prepareToPlay (sampleRate, blockSize);

    juce::Array<Vwidget*> vehicles;

    for (size_t tab = 0; tab < renderCase.tabs.size(); ++tab)
    {
        const auto kind = renderCase.tabs[tab];
        const auto setting = settingOf (kind);
        auto* module = processor->createVwidget (setting.type, "Tab" + juce::String ((int) tab + 1));

        if (module == nullptr)
        {
            ADD_FAILURE() << setting.type << " could not be made";
            // The empty result also fails the caller's size check, so nothing is compared or
            // stored for this case.
            return {};
        }

        for (const auto& [id, value] : setting.parameters)
            module->getParameter (id)->setDenormalisedValue (value);

        withEngine (module, [&] (auto& engine) { engine.loadSamples (samplesOf (sounds, kind)); });

        if (kind == Kind::vehicle)
            vehicles.add (module);
    }

    if (renderCase.masterEffects)
    {
        processor->getVwidget ("Master")->getParameter ("FXActivation")->setDenormalisedValue (1.0f);
        processor->getVwidget ("MasterFXMacroSlider")->getParameter ("MasterFXMacroSlider")->setDenormalisedValue (0.7f);
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return enginesAnalysed (*processor); }, 60000)) << renderCase.name << ": never analysed";
    // The condition is never true, so this pumps messages for the full 1.5 seconds.
    pumpMessagesUntil ([] { return false; }, 1500);  // the reverb's response and the sample loads

    std::vector<float> out;
    out.reserve ((size_t) (2 * blockSize * (heldBlocks + releasedBlocks)));

    runOnHostThread ([&]
    {
        // Sized for all of the processor's outputs, although only the first two channels are kept.
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < heldBlocks + releasedBlocks; ++block)
        {
            // The buffer is passed to the processor by reference and reused, so old events have to
            // go before the next block.
            midi.clear();

            for (int note = 0; note < 8; ++note)
                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * note, 0.8f), 0);
                else if (block == heldBlocks)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 3 * note), 0);

            // "Start" sweeps as host automation would move it.
            const auto phase = (float) block / (float) heldBlocks;
            // Start climbs from 0 to 100 while the chord is held and then stays there: block 100
            // gives 50, and block 250 gives a phase of 1.25, capped to 1.
            for (auto* vehicle : vehicles)
                vehicle->getParameter ("Start")->setDenormalisedValue (100.0f * juce::jmin (phase, 1.0f));

            buffer.clear();
            processor->processBlock (buffer, midi);

            // Frame i ends up at elements 2i and 2i + 1 of its block, which is why the failure
            // message halves an index to name a frame.
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    out.push_back (buffer.getSample (c, i));
        }
    }, 120000);

    return out;
}

juce::File referenceFile (const char* name)
{
    return juce::File (VARDEL_RENDER_REFERENCES).getChildFile (juce::String (name) + ".f32");
}

std::vector<float> readReference (const juce::File& file)
{
    juce::MemoryBlock data;
    std::vector<float> values;

    if (! file.loadFileAsData (data))
        return values;

    // The stream reads from data without copying it, so data has to stay alive and unchanged
    // during the loop.
    juce::MemoryInputStream in (data, false);
    values.reserve (data.getSize() / 4);

    while (! in.isExhausted())
        values.push_back (in.readFloat());

    return values;
}

void writeReference (const juce::File& file, const std::vector<float>& values)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file writes at its end, so without this the new rendering
    // would follow the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);

    for (auto v : values)
        out.writeFloat (v);
}

class RenderReference : public ::testing::TestWithParam<RenderCase>
{
protected:
    // Built before the test body and destroyed after it, so the processor's whole life inside
    // render falls within this scope.
    const ScopedStudioRoot root;
};
}

TEST_P (RenderReference, TheChordSoundsAsTheStoredRendering)
{
    const auto& renderCase = GetParam();
    const auto folder = makeTemporaryFolder ("render-reference");
    const auto sounds = writeSounds (folder);
    const auto rendered = render (renderCase, sounds);
    ASSERT_EQ (rendered.size(), (size_t) (2 * blockSize * (heldBlocks + releasedBlocks)));

    double energy = 0.0;
    for (auto v : rendered)
        energy += (double) v * v;
    // Keeps a silent rendering from being stored or matched, and keeps the division by energy
    // below away from zero.
    ASSERT_GT (energy, 1.0) << renderCase.name << " is silent";

    const auto file = referenceFile (renderCase.name);

    // Stored before the reference is read, so a writing run then compares the rendering with what
    // came back from the file.
    if (juce::SystemStats::getEnvironmentVariable ("VARDEL_WRITE_RENDER_REFERENCES", {}) == "1")
        writeReference (file, rendered);

    const auto reference = readReference (file);
    ASSERT_EQ (reference.size(), rendered.size()) << file.getFullPathName();

    // Starts past the last index, so jmin keeps the lowest index that differs.
    size_t differing = 0, first = rendered.size();
    double difference = 0.0;

    // Compares the bits, not the values: 0.0 and -0.0 count as different, and there is no
    // tolerance.
    for (size_t i = 0; i < rendered.size(); ++i)
        if (std::memcmp (&rendered[i], &reference[i], sizeof (float)) != 0)
        {
            first = juce::jmin (first, i);
            ++differing;
            difference += ((double) rendered[i] - reference[i]) * ((double) rendered[i] - reference[i]);
        }

    // The floor of 1.0e-30 keeps the logarithm finite if the squared difference is zero. With an
    // energy of 100 and a squared difference of 0.0001 the message says -60 dB.
    EXPECT_EQ (differing, 0u) << renderCase.name << ": " << differing << " samples differ from frame " << first / 2
                              << ", the difference at " << 10.0 * std::log10 (juce::jmax (1.0e-30, difference) / energy)
                              << " dB of the rendering";
}

// Single engines show which render path has changed; the four-tab case adds their mix and the
// master effects.
INSTANTIATE_TEST_SUITE_P (EachEngineAndFourTabs, RenderReference,
    ::testing::Values (RenderCase { "granular", { Kind::granular }, false },
                       RenderCase { "vehicle", { Kind::vehicle }, false },
                       RenderCase { "morphane", { Kind::morphane }, false },
                       RenderCase { "sampler", { Kind::sampler }, false },
                       RenderCase { "fourTabs", { Kind::granular, Kind::vehicle, Kind::morphane, Kind::sampler }, true }),
    [] (const auto& info) { return std::string (info.param.name); });
