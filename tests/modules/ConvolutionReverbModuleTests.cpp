/*
 * Exercises the convolution reverb from its path property through loading to rendering. A test
 * sets ImpulsePath on the model, the response is loaded in the background, and waitForResponse()
 * polls the engine until rendering can be judged. Around that path the tests cover mixing, tails,
 * error reports, the response menu, allocations, thread clean-up and the master reverb inside a
 * full host. A check on wet sound or tail length makes sense only once a response has arrived.
 */
#include "modules/ModuleVoice.h"
#include "modules/ModuleRegistry.h"
#include "modules/VwidgetProcessor_ConvolutionReverb.h"
#include "modules/Vwidget_ConvolutionReverb.h"

#include "core/DataFolders.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/AllocationCounter.h"
#include "support/ProcessThreads.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestSignals.h"
#include "support/TestWavFiles.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using vardel::ImpulseResponseMenuEntry;
using vardel::VwidgetProcessor_ConvolutionReverb;
using vardel::Vwidget_ConvolutionReverb;
using vardel::test::ModuleVoice;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Noise under an exponential decay that falls to about e^-5, or 0.7 percent, at the last frame;
// channels other than the first are scaled by 0.7. The generator is static, so each call advances
// it and the values depend on the order of calls. Two files written this way therefore hold
// different noise.
float roomSample (int channel, int frame, int length)
{
    static std::mt19937 random (21);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    return unit (random) * std::exp (-5.0f * (float) frame / (float) length) * (channel == 0 ? 1.0f : 0.7f);
}

/** Waits until the engine has a response of its own. */
bool waitForResponse (VwidgetProcessor_ConvolutionReverb& processor)
{
    // Polls at intervals of 5 ms, up to 2000 times, so a load that never ends fails after about 10
    // seconds and does not hang the run.
    for (int i = 0; i < 2000 && processor.getEngine().getResponseLength() == 0; ++i)
        juce::Thread::sleep (5);

    return processor.getEngine().getResponseLength() > 0;
}

// Writes the path straight into the module's state, as a change of state would. The null undo
// manager keeps it out of any undo history.
void setPath (Vwidget_ConvolutionReverb& model, const juce::String& path)
{
    auto* impulse = model.getCustomParameter ("ImpulsePath");
    impulse->node.setProperty (impulse->property, path, nullptr);
}
}

// The room response is written anew for each test: 9600 frames at 48 kHz, or 0.2 seconds, in
// stereo. folder is declared before room because the file is created inside it, and the destructor
// deletes the folder with all that a test added.
class ConvolutionReverbModule : public ::testing::Test
{
protected:
    vardel::test::ScopedStudioRoot root;
    juce::File folder = vardel::test::makeTemporaryFolder ("reverb-module");
    juce::File room = vardel::test::writeWav (folder.getChildFile ("room.wav"), rate, 2, 9600,
                                              [] (int c, int f) { return roomSample (c, f, 9600); });
    ~ConvolutionReverbModule() override { folder.deleteRecursively(); }
};

TEST_F (ConvolutionReverbModule, MixWetGainBypassAndMonoBlocks)
{
    ModuleVoice voice ("ConvolutionReverb", "ConvolutionReverb0", rate, blockSize);
    auto& processor = voice.as<VwidgetProcessor_ConvolutionReverb>();
    setPath (dynamic_cast<Vwidget_ConvolutionReverb&> (*voice.module), room.getFullPathName());
    ASSERT_TRUE (waitForResponse (processor));

    // New: fully dry.
    const auto input = vardel::test::stereoNoise (blockSize, 1);
    // process() works in place, so each step renders a copy and the input stays available for
    // comparison.
    auto dry = input;
    voice.process (dry);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (dry.getSample (c, i), input.getSample (c, i));

    voice.setAndSettle ("Mix", 0.5f);
    voice.setAndSettle ("WetGain", 30.0f);
    auto block = input;
    voice.process (block);
    // Equal-power mixing: at 0.5 both sides get the square root of 0.5, about 0.7071.
    EXPECT_NEAR (processor.getEngine().dryGain, 0.70710677f, 1.0e-6f);
    EXPECT_NEAR (processor.getEngine().wetMix, 0.70710677f, 1.0e-6f);
    // 30 dB is 10^(30 / 20), about 31.62.
    EXPECT_NEAR (processor.getEngine().wetGain, 31.622776f, 1.0e-3f);

    // Bypass passes the block unchanged and keeps the tail for later.
    voice.set ("Bypass", 1.0f);
    block = input;
    voice.process (block);
    EXPECT_TRUE (processor.isBypassed());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (block.getSample (c, i), input.getSample (c, i));

    // A mono block is left alone, the parameters with it.
    voice.set ("Bypass", 0.0f);
    juce::AudioBuffer<float> mono (1, blockSize);
    mono.copyFrom (0, 0, input, 0, 0, blockSize);
    voice.process (mono);
    // Bypass was set back to 0 just before, yet the processor still reports it as on, because the
    // mono block did not apply the parameter.
    EXPECT_TRUE (processor.isBypassed());
    EXPECT_EQ (mono.getSample (0, 10), input.getSample (0, 10));

    // Predelay 500 ms at 44.1 kHz.
    processor.prepareToPlay (44100.0, blockSize);
    voice.setAndSettle ("Predelay", 500.0f);
    auto one = input;
    voice.process (one);
    // 0.5 seconds times 44100 is 22050 samples. At the first rate it would be 24000, so this also
    // shows that the new rate is used.
    EXPECT_FLOAT_EQ (processor.getEngine().predelaySamples, 22050.0f);
}

TEST_F (ConvolutionReverbModule, AVoiceLastsAsLongAsItsTailAndResetStartsTheNextNoteClean)
{
    ModuleVoice voice ("ConvolutionReverb", "ConvolutionReverb0", rate, blockSize);
    auto& processor = voice.as<VwidgetProcessor_ConvolutionReverb>();
    setPath (dynamic_cast<Vwidget_ConvolutionReverb&> (*voice.module), room.getFullPathName());
    ASSERT_TRUE (waitForResponse (processor));
    // Fully wet, so what is heard after the input ends is the tail alone.
    voice.setAndSettle ("Mix", 1.0f);
    EXPECT_FALSE (processor.isActive());

    auto sound = vardel::test::stereoNoise (blockSize, 2);
    voice.process (sound);
    EXPECT_TRUE (processor.isActive());

    int silentBlocks = 0;

    // The limit of 1000 blocks ends the loop even if the processor never becomes inactive; the
    // check after it then fails.
    while (processor.isActive() && silentBlocks < 1000)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        voice.process (silence);
        ++silentBlocks;
    }

    // The response is 9600 samples: the tail decays below -90 dBFS, then one response length more.
    EXPECT_FALSE (processor.isActive());
    // With blocks of 256 the voice has to last at least 38 silent blocks (9728 samples) and at
    // most 114 (29184 samples). Ending earlier would cut the tail, ending later would keep
    // finished voices busy.
    EXPECT_GT (silentBlocks * blockSize, 9600);
    EXPECT_LT (silentBlocks * blockSize, 3 * 9600 + 2 * blockSize);

    // A reset in the middle of a tail: the next block carries nothing of it.
    auto again = vardel::test::stereoNoise (blockSize, 3);
    voice.process (again);
    processor.reset();
    EXPECT_FALSE (processor.isActive());
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    voice.process (silence);
    // Exact zero and not merely quiet: any remainder of the old tail would show here.
    EXPECT_EQ (silence.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (ConvolutionReverbModule, AFailedLoadIsReportedOncePerPathAndKeptForThePanel)
{
    auto sink = std::make_shared<LocalErrorReportSink>();
    // The sink is replaced for this test and the previous one is put back at the end, after the
    // inner block has destroyed the model and its voices.
    const auto previous = ErrorReportSink::install (sink);

    {
        const auto model = vardel::ModuleRegistry::create ("ConvolutionReverb", "ConvolutionReverb0");
        auto& reverb = dynamic_cast<Vwidget_ConvolutionReverb&> (*model);
        std::vector<std::unique_ptr<vardel::VwidgetProcessor>> voices;
        // The model already has one processor waiting, so with the three made below four voices
        // load the same path and fail alike.
        voices.push_back (model->takePendingProcessor());

        for (int i = 0; i < 3; ++i)
            voices.push_back (model->createProcessor());

        for (auto& v : voices)
            v->prepareToPlay (rate, blockSize);

        const auto missing = folder.getChildFile ("gone.wav").getFullPathName();
        setPath (reverb, missing);

        // Waits up to 2 seconds for the first failure to reach the model.
        for (int i = 0; i < 400 && reverb.getLastLoadError().isEmpty(); ++i)
            juce::Thread::sleep (5);

        // Gives the remaining voices time to fail too. Without this pause a second report could
        // arrive after the count was checked.
        juce::Thread::sleep (100);
        EXPECT_TRUE (reverb.getLastLoadError().contains (missing)) << reverb.getLastLoadError();
        EXPECT_EQ (sink->getLines ("ConvolutionReverb").size(), 1) << sink->getLines ("ConvolutionReverb").joinIntoString ("\n");

        setPath (reverb, room.getFullPathName());

        for (auto& v : voices)
            ASSERT_TRUE (waitForResponse (dynamic_cast<VwidgetProcessor_ConvolutionReverb&> (*v)));

        // The error may be cleared a little after the responses arrive, so this is polled as well.
        for (int i = 0; i < 400 && reverb.getLastLoadError().isNotEmpty(); ++i)
            juce::Thread::sleep (5);

        EXPECT_TRUE (reverb.getLastLoadError().isEmpty());
    }

    ErrorReportSink::install (previous);
}

TEST_F (ConvolutionReverbModule, TheMenuListsOneSubMenuPerFolderAndOnlyWavAndAifFiles)
{
    const auto irs = folder.getChildFile ("IRs");

    // The names are chosen for the edges: an upper-case extension, the .aiff extension that is not
    // accepted, a folder within a folder, and a file at the top level that belongs to no sub-menu.
    for (const auto* name : { "Halls/A.wav", "Halls/b.WAV", "Halls/c.aiff", "Plates/A.wav", "Plates/Small/x.aif", "top.wav" })
        vardel::test::writeWav (irs.getChildFile (name), rate, 1, 10, [] (int, int) { return 0.1f; });

    const auto menu = vardel::buildImpulseResponseMenu (irs);
    ASSERT_EQ (menu.size(), 2u);
    EXPECT_EQ (menu[0].text, "Halls  >");
    EXPECT_EQ (menu[1].text, "Plates  >");

    ASSERT_EQ (menu[0].subMenu.size(), 2u);
    EXPECT_EQ (menu[0].subMenu[0].text, "A");
    // Item ids run on across the whole menu in the order of display: Halls has 1 and 2, Plates/A
    // gets 3 and the file in Plates/Small gets 4. Folders take no number.
    EXPECT_EQ (menu[0].subMenu[0].itemId, 1);
    EXPECT_EQ (menu[0].subMenu[1].text, "b");
    EXPECT_EQ (menu[0].subMenu[1].path, irs.getChildFile ("Halls/b.WAV").getFullPathName());

    // Files first, then sub-folders.
    ASSERT_EQ (menu[1].subMenu.size(), 2u);
    EXPECT_EQ (menu[1].subMenu[0].text, "A");
    EXPECT_EQ (menu[1].subMenu[0].itemId, 3);
    EXPECT_EQ (menu[1].subMenu[1].text, "Small  >");
    ASSERT_EQ (menu[1].subMenu[1].subMenu.size(), 1u);
    EXPECT_EQ (menu[1].subMenu[1].subMenu[0].itemId, 4);

    // A folder that does not exist gives an empty menu and no error.
    EXPECT_TRUE (vardel::buildImpulseResponseMenu (folder.getChildFile ("none")).empty());
    EXPECT_EQ (vardel::getImpulseResponseFolder(), joinPath (getFactoryAssetsFolder().getFullPathName(), "IRs"));
}

TEST_F (ConvolutionReverbModule, RenderingWithAResponseAllocatesNothing)
{
    ModuleVoice voice ("ConvolutionReverb", "ConvolutionReverb0", rate, blockSize);
    auto& processor = voice.as<VwidgetProcessor_ConvolutionReverb>();
    setPath (dynamic_cast<Vwidget_ConvolutionReverb&> (*voice.module), room.getFullPathName());
    ASSERT_TRUE (waitForResponse (processor));
    voice.set ("Mix", 0.7f);
    voice.set ("Predelay", 40.0f);

    auto buffer = vardel::test::stereoNoise (blockSize, 4);
    juce::MidiBuffer midi;
    voice.processor->process (buffer, midi); // takes the convolver over

    // The count is copied out before the counter goes out of scope, and compared only afterwards,
    // so that the work of the check itself is not counted.
    size_t allocations = 0;
    {
        const vardel::test::AllocationCounter counter;

        for (int block = 0; block < 200; ++block)
            voice.processor->process (buffer, midi);

        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
}

TEST_F (ConvolutionReverbModule, ThreadsEndWithTheirEngines)
{
    // Taken before the first engine exists, as the reference for the count at the end.
    const auto baseline = vardel::test::countThreadsOfThisProcess();

    for (int round = 0; round < 100; ++round)
    {
        ModuleVoice voice ("ConvolutionReverb", "ConvolutionReverb0", rate, blockSize);
        setPath (dynamic_cast<Vwidget_ConvolutionReverb&> (*voice.module), room.getFullPathName());

        // Every tenth round waits for the response and ends with a loaded engine. The others
        // destroy the voice at once, quite possibly in the middle of a load, which is the harder
        // case for ending a thread.
        if (round % 10 == 0)
        {
            ASSERT_TRUE (waitForResponse (voice.as<VwidgetProcessor_ConvolutionReverb>()));
        }
    }

    EXPECT_LE (vardel::test::settledThreadCount (baseline), baseline);
}

TEST_F (ConvolutionReverbModule, PathChangesWhileRenderingConcurrency)
{
    // Differs from the room in length and channel count (mono with 20000 frames against stereo
    // with 9600), so each switch changes the shape of the response too.
    const auto other = vardel::test::writeWav (folder.getChildFile ("plate.wav"), rate, 1, 20000,
                                               [] (int c, int f) { return roomSample (c, f, 20000); });
    ModuleVoice voice ("ConvolutionReverb", "ConvolutionReverb0", rate, blockSize);
    auto& model = dynamic_cast<Vwidget_ConvolutionReverb&> (*voice.module);
    setPath (model, room.getFullPathName());
    voice.set ("Mix", 0.8f);

    // Both flags are shared between the two threads and therefore atomic. A single bad sample
    // makes finite false for good.
    std::atomic<bool> running { true }, finite { true };
    std::thread audio ([&]
    {
        auto buffer = vardel::test::stereoNoise (blockSize, 5);
        juce::MidiBuffer midi;

        while (running)
        {
            voice.processor->process (buffer, midi);
            finite = finite && std::isfinite (buffer.getSample (0, 0)) && std::isfinite (buffer.getSample (1, blockSize - 1));
            // The output is fed back in as the next input. Halving it on each pass works against a
            // build-up that could overflow through feedback alone.
            buffer.applyGain (0.5f);
        }
    });

    // Twenty changes, 15 ms apart, give about 0.3 seconds of switching between the two files while
    // the other thread keeps rendering.
    for (int i = 0; i < 20; ++i)
    {
        setPath (model, (i % 2 == 0 ? other : room).getFullPathName());
        juce::Thread::sleep (15);
    }

    // The thread has to be joined before the voice it renders goes out of scope, and before the
    // result is read.
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}

TEST_F (ConvolutionReverbModule, TheMasterReverbRunsOnceActivatedAndItsMacroRaisesTheMix)
{
    // The path that the master reverb uses by default. The file is written before the host is
    // built, so that the host finds it when it starts loading.
    const juce::File hall (joinPath (vardel::getImpulseResponseFolder(), "D_Equipment", "Classic Hall.wav"));
    vardel::test::writeWav (hall, rate, 2, 4800, [] (int c, int f) { return roomSample (c, f, 4800); });

    vardel::test::TestModuleHost host;
    auto* reverb = host.getVwidget ("MasterFXConvolutionReverb");
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->getCustomParameter ("ImpulsePath")->getValue().toString(), hall.getFullPathName());

    host.prepareToPlay (rate, 512);
    auto& processor = dynamic_cast<VwidgetProcessor_ConvolutionReverb&> (*reverb->processors.getFirst());
    ASSERT_TRUE (waitForResponse (processor));

    host.getMasterOutput()->getParameter ("FXActivation")->setDenormalisedValue (0.51f);
    host.getVwidget ("MasterFXMacroSlider")->getParameter ("MasterFXMacroSlider")->setDenormalisedValue (1.0f);

    juce::AudioBuffer<float> buffer (10, 512);
    juce::MidiBuffer midi;

    // 20 blocks of 512 are 10240 samples, about 0.2 seconds, which gives the macro time to reach
    // the mix.
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        host.processBlock (buffer, midi);
    }

    EXPECT_GT (processor.getEngine().wetMix, 0.5f);
}

TEST_F (ConvolutionReverbModule, APresetsOwnReverbSurvivesSaveAndLoad)
{
    juce::MemoryBlock saved;
    juce::String id;

    {
        vardel::test::TestModuleHost host;
        auto* reverb = host.createVwidget (vardel::types::ConvolutionReverb, "Tab1");
        ASSERT_NE (reverb, nullptr);
        // The host assigns the id, so it is remembered here to find the same module after loading.
        id = reverb->getId();
        setPath (dynamic_cast<Vwidget_ConvolutionReverb&> (*reverb), room.getFullPathName());
        host.getStateInformation (saved);
    }

    vardel::test::TestModuleHost restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    auto* reverb = restored.getVwidget (id);
    ASSERT_NE (reverb, nullptr) << id;
    EXPECT_EQ (reverb->getCustomParameter ("ImpulsePath")->getValue().toString(), room.getFullPathName());
    // The master reverb has to exist beside the restored one; loading a preset's own reverb must
    // not replace it.
    EXPECT_NE (restored.getVwidget ("MasterFXConvolutionReverb"), nullptr);
}
