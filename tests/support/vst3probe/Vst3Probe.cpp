// A small VST3 host for tests. It loads the plug-in given on the command line the way a DAW
// does and runs one check:
//
//   vardel_vst3_probe parameters <plug-in>
//       lists the parameters as the host sees them, one line each: "automatable <name>",
//       "bypass <name>" for the format's bypass switch, or "other <name>".
//   vardel_vst3_probe sound <plug-in> prepare-first|messages-first
//       prepares at 48 kHz / 512 before or after the plug-in's start-up messages, then plays
//       note 60 for 1.5 s and releases it, with the blocks on a thread of their own while this
//       thread runs the message loop; prints the peak of each output channel over the last half
//       second of the held note and over the last half second after its release. Fails unless
//       the master pair still sounds above -40 dBFS as the note is released and falls silent
//       after the note-off.
//   vardel_vst3_probe sound <plug-in> main-bus-only
//       the same with only the main buses enabled, as a host that takes a stereo output:
//       the plug-in renders its ten channels into two.
//   vardel_vst3_probe allocations <plug-in>
//       restores a state of the plug-in's own, then plays 10,000 blocks of 64 samples at 48 kHz
//       on a paced thread of their own: a held chord, notes started and released over it and
//       automation of the host's parameters. Then, twice, prepares it at a new rate (96 kHz, then
//       44.1 kHz) on the audio thread with no state restore, as a host that changes its rate,
//       and plays its first chord there while this thread runs the message loop. Counts the heap
//       allocations made during all these blocks with a frame inside the plug-in's shared object,
//       and fails unless there are none or a chord does not sound.
//   vardel_vst3_probe factory-presets <plug-in> <factory content folder>
//       restores the init preset (the plug-in's own first state), then each preset of the factory
//       package's manifest, as a host restores a session, prepared at 48 kHz with 64-sample
//       blocks, and prepares again at 512; at each it plays a four-note chord for 1.5 s and 2.5 s after its release, as fast
//       as the plug-in renders. Prints a row per preset and
//       block size (held peak, tail peak, allocations with a frame in the plug-in, median and
//       p99 block time) and fails unless every chord sounds above -40 dBFS and peaks below
//       -1 dBFS on the master pair, falls silent after its release and allocates nothing. With
//       VARDEL_PROBE_PACED=1 the blocks are paced as a sound card calls back (the times a user's
//       host sees; the chord then takes 4 s per block size and preset). VARDEL_PROBE_PRESETS=text
//       takes only the presets whose path holds the text.
//   vardel_vst3_probe timing <plug-in> <state file> [block size...]
//       restores the state file (a state block of the plug-in's own, as vardel_realtime_state_tool
//       writes it) as a host restores a session, prepared at 48 kHz with the first block size
//       (64 and 512 when none is given), and prepares again for each next size. At each it holds
//       an 8-note chord on a paced thread of its own, automating the Vehicles' "Start" where
//       the state links it to a host parameter: 3 s to settle, then 15 s of blocks timed. Prints
//       the median and p99 block time (wall clock and the thread's CPU time) and their share of
//       the block's budget. Fails when the state is not restored or the chord does not sound;
//       the times are figures, not a check. VARDEL_AUDIO_CORE puts the paced thread on a core
//       of its own. Beside the state, in the same run, the plug-in's init preset (the module
//       host alone, no engine) is timed the same way. VARDEL_PROBE_RUNS=N times each N times,
//       each run after the machine's load at its start, then the median of the runs' figures.
//       VARDEL_PROBE_BLOCK_DUMP=file writes each timed block's wall and CPU time there, and its
//       start on the monotonic clock (as perf record -k CLOCK_MONOTONIC stamps its samples).
//   vardel_vst3_probe state <plug-in>
//       reads the state, moves every parameter, sets the state back and checks that each
//       parameter reads its saved value again; then processes a few blocks and checks that a
//       second save and load round-trips.
//   vardel_vst3_probe editor <plug-in> <png>
//       opens the plug-in's editor in a window of its own as a host does, checks that it is a
//       fixed 1144 x 662, writes a picture of the display to the PNG (ImageMagick's import; a
//       window manager must run), then closes and reopens it ten times. After each close the
//       process must be back to the threads it had before the first opening, with no child
//       process left (the page views' own), within 10 s.
//   vardel_vst3_probe hold <plug-in> <seconds>
//       opens the editor and keeps it open for the seconds (prints "editor open"), for a script
//       that drives it.
//   vardel_vst3_probe crash <plug-in> <marker file> fault|abort|closed
//       before the plug-in loads, installs a crash handler of its own for each fatal signal, as a
//       host does: it appends "host <signal>" to the marker file, puts back the default action and
//       raises the signal again. Loads a second instance beside the first and closes it, then
//       plays blocks on a thread of its own, which after a few writes through a null pointer
//       (fault) or calls abort() (abort). With closed, the first instance closes too and then the
//       thread faults without it: the handler in place must be the host's own again. The process
//       ends by the signal; "FAIL: ..." and 1 when it does not.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iostream>
#include <fstream>
#include <thread>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include "support/AllocationCounter.h"
#include "support/AudioCore.h"
#include "support/HostCrashHandler.h"

//==============================================================================
// Attribution for the "allocations" check: an allocation made while counting counts for the
// plug-in when a frame of its stack lies in the plug-in's executable code. Nothing here allocates.
namespace allocations
{
    struct Range
    {
        std::uintptr_t start = 0, end = 0;
    };

    constexpr int maxRanges = 8;
    constexpr int maxFrames = 48;
    Range pluginCode[maxRanges];
    int numRanges = 0;

    // The stack of the first allocation counted for the plug-in.
    std::uintptr_t firstStack[maxFrames];
    std::atomic<int> firstStackSize { 0 };

    bool inPlugin (std::uintptr_t address)
    {
        for (int i = 0; i < numRanges; ++i)
            if (address >= pluginCode[i].start && address < pluginCode[i].end)
                return true;

        return false;
    }

    struct Walk
    {
        std::uintptr_t frames[maxFrames];
        int size = 0;
        bool hit = false;
    };

    _Unwind_Reason_Code visitFrame (_Unwind_Context* context, void* argument)
    {
        auto& walk = *static_cast<Walk*> (argument);
        const auto ip = (std::uintptr_t) _Unwind_GetIP (context);
        walk.hit = walk.hit || inPlugin (ip);

        if (walk.size < maxFrames)
            walk.frames[walk.size++] = ip;

        return _URC_NO_REASON;
    }

    bool madeByPlugin()
    {
        Walk walk;
        _Unwind_Backtrace (visitFrame, &walk);

        if (walk.hit && firstStackSize == 0)
        {
            std::copy (walk.frames, walk.frames + walk.size, firstStack);
            firstStackSize = walk.size;
        }

        return walk.hit;
    }

    /** Finds the executable segments of the loaded shared object whose path contains the name. */
    void findPluginCode (const juce::String& objectName)
    {
        const auto name = objectName.toStdString();
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
        {
            const auto& wanted = *static_cast<const std::string*> (data);

            if (info->dlpi_name == nullptr || std::string_view (info->dlpi_name).find (wanted) == std::string_view::npos)
                return 0;

            for (int i = 0; i < info->dlpi_phnum && numRanges < maxRanges; ++i)
            {
                const auto& header = info->dlpi_phdr[i];

                if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
                    pluginCode[numRanges++] = { info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz };
            }

            return 1;
        }, const_cast<std::string*> (&name));
    }

    void printFirstStack()
    {
        for (int i = 0; i < firstStackSize; ++i)
        {
            Dl_info info {};
            const auto ip = firstStack[i];

            if (dladdr ((void*) ip, &info) == 0)
                std::cout << "  0x" << std::hex << ip << std::dec << "\n";
            else if (info.dli_sname != nullptr)
                std::cout << "  " << info.dli_sname << "\n";
            else // an offset for addr2line
                std::cout << "  " << info.dli_fname << " +0x" << std::hex << (ip - (std::uintptr_t) info.dli_fbase) << std::dec << "\n";
        }
    }
}


namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& path)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, path);

        if (descriptions.isEmpty())
        {
            std::cerr << "no plug-in in " << path << "\n";
            return {};
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);

        if (instance == nullptr)
            std::cerr << "cannot load the plug-in: " << error << "\n";

        return instance;
    }

    void runMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    //==============================================================================
    int listParameters (juce::AudioPluginInstance& instance)
    {
        const auto* bypass = instance.getBypassParameter();

        for (auto* parameter : instance.getParameters())
        {
            const char* kind = parameter == bypass ? "bypass" : parameter->isAutomatable() ? "automatable" : "other";
            std::cout << kind << " " << parameter->getName (1024) << "\n";
        }

        return 0;
    }

    //==============================================================================
    /** Blocks at the pace of a sound card on a thread of their own; the note is played and
        released at given block numbers, and the peaks of each channel measured in two windows. */
    class AudioThread : public juce::Thread
    {
    public:
        AudioThread (juce::AudioPluginInstance& pluginToRun, int noteOnBlockIndex, int noteOffBlockIndex, int lastBlockIndex)
            : juce::Thread ("probe audio"), plugin (pluginToRun),
              noteOnBlock (noteOnBlockIndex), noteOffBlock (noteOffBlockIndex), lastBlock (lastBlockIndex),
              buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize),
              soundingPeaks ((size_t) buffer.getNumChannels(), 0.0f), tailPeaks ((size_t) buffer.getNumChannels(), 0.0f)
        {
        }

        void run() override
        {
            const auto blockMs = 1000.0 * blockSize / sampleRate;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            // Half a second before the release the note must still sound; in the last half second
            // after it, it must have fallen silent.
            const int halfSecond = (int) std::ceil (0.5 * sampleRate / blockSize);
            const int heldStart = juce::jmax (noteOnBlock, noteOffBlock - halfSecond);
            const int tailStart = lastBlock - halfSecond;

            for (int block = 0; block <= lastBlock && ! threadShouldExit(); ++block)
            {
                buffer.clear();
                midi.clear();

                if (block == noteOnBlock)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

                if (block == noteOffBlock)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

                plugin.processBlock (buffer, midi);

                auto& peaks = block >= heldStart && block < noteOffBlock ? soundingPeaks
                            : block >= tailStart ? tailPeaks : ignored;

                if (&peaks != &ignored)
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        peaks[(size_t) channel] = juce::jmax (peaks[(size_t) channel], buffer.getMagnitude (channel, 0, blockSize));

                const auto due = start + (block + 1) * blockMs;
                const auto wait = due - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }

            finished = true;
        }

        juce::AudioPluginInstance& plugin;
        const int noteOnBlock, noteOffBlock, lastBlock;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::vector<float> soundingPeaks, tailPeaks, ignored;
        std::atomic<bool> finished { false };
    };

    juce::String decibels (float gain)
    {
        return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : "-inf";
    }

    int checkSound (juce::AudioPluginInstance& instance, bool prepareFirst)
    {
        std::cout << "buses: " << instance.getBusCount (true) << " in, " << instance.getBusCount (false) << " out; channels "
                  << instance.getTotalNumInputChannels() << " in, " << instance.getTotalNumOutputChannels() << " out\n";

        // The start-up messages: the plug-in posts its first load when it is made.
        if (prepareFirst)
            instance.prepareToPlay (sampleRate, blockSize);

        runMessages (1000);

        if (! prepareFirst)
            instance.prepareToPlay (sampleRate, blockSize);

        const auto blocksPerSecond = sampleRate / blockSize;
        const int noteOn = (int) (0.2 * blocksPerSecond);
        const int noteOff = noteOn + (int) std::ceil (1.5 * blocksPerSecond);
        const int last = noteOff + (int) std::ceil (3.0 * blocksPerSecond);

        AudioThread audio (instance, noteOn, noteOff, last);
        audio.startThread();

        while (! audio.finished)
            runMessages (20);

        audio.stopThread (1000);
        instance.releaseResources();

        for (size_t channel = 0; channel < audio.soundingPeaks.size(); ++channel)
            std::cout << "channel " << channel << ": " << decibels (audio.soundingPeaks[channel]) << " before the release, "
                      << decibels (audio.tailPeaks[channel]) << " after the release\n";

        const float threshold = juce::Decibels::decibelsToGain (-40.0f);
        const auto masterPeak = juce::jmax (audio.soundingPeaks[0], audio.soundingPeaks.size() > 1 ? audio.soundingPeaks[1] : 0.0f);
        const auto tailPeak = *std::max_element (audio.tailPeaks.begin(), audio.tailPeaks.end());

        if (masterPeak <= threshold)
        {
            std::cout << "FAIL: the master pair is below -40 dBFS at the end of the held note 60\n";
            return 1;
        }

        if (tailPeak > juce::Decibels::decibelsToGain (-90.0f))
        {
            std::cout << "FAIL: the note still sounds after its release\n";
            return 1;
        }

        std::cout << "OK: note 60 sounds at " << decibels (masterPeak) << " on the master pair and falls silent\n";
        return 0;
    }

    //==============================================================================
    juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance);

    /** The allocations with a frame in the plug-in made by its processBlock, over a run of blocks. */
    struct BlockAllocations
    {
        size_t made = 0;
        int blocks = 0, firstBlock = -1;

        void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int index)
        {
            size_t count = 0;
            {
                vardel::test::AllocationCounter counter;
                plugin.processBlock (buffer, midi);
                count = counter.getCount();
            }

            if (count == 0)
                return;

            made += count;
            ++blocks;
            if (firstBlock < 0)
                firstBlock = index;
        }
    };

    /** Prints a run's allocations; 1 when the plug-in allocated or stayed silent, else 0. */
    int reportAllocations (const BlockAllocations& counts, float peak, const juce::String& run)
    {
        std::cout << "allocations with a frame in the plug-in in " << run << ": " << counts.made << " in " << counts.blocks << " blocks\n";

        if (peak <= juce::Decibels::decibelsToGain (-60.0f))
        {
            std::cout << "FAIL: the chord does not sound in " << run << "\n";
            return 1;
        }

        if (counts.made > 0)
        {
            std::cout << "FAIL: the plug-in allocates in " << run << ", first in block " << counts.firstBlock << ", from:\n";
            allocations::printFirstStack();
            allocations::firstStackSize = 0;
            return 1;
        }

        return 0;
    }

    /** 10,000 blocks of 64 samples at the pace of a sound card, with the chord, the passing notes
        and the automation; counts what the plug-in allocates in each. */
    class CountingAudioThread : public juce::Thread
    {
    public:
        static constexpr int numBlocks = 10000;
        static constexpr int block = 64;

        CountingAudioThread (juce::AudioPluginInstance& pluginToRun)
            : juce::Thread ("probe audio"), plugin (pluginToRun),
              buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block),
              automated (automatableParameters (plugin))
        {
            automated.resize (juce::jmin (automated.size(), 8));
            midi.ensureSize (1024);
        }

        void run() override
        {
            const auto blockMs = 1000.0 * block / sampleRate;
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (int index = 0; index < numBlocks && ! threadShouldExit(); ++index)
            {
                midi.clear();

                if (index == 0)
                    for (const int note : { 48, 55, 60, 64, 67, 71, 74, 79 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);

                // A passing note every 40 blocks, held for 25, at moving offsets.
                if (index % 40 == 5)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 84 + (index / 40) % 12, (juce::uint8) 100), (index * 7) % block);

                if (index % 40 == 30)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 84 + (index / 40) % 12), (index * 11) % block);

                for (int p = 0; p < automated.size(); ++p)
                    automated[p]->setValue (0.5f + 0.4f * (float) std::sin (0.01 * index + p));

                buffer.clear();
                counts.process (plugin, buffer, midi, index);
                peak = juce::jmax (peak, buffer.getMagnitude (0, 0, block));

                const auto wait = start + (index + 1) * blockMs - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }

            finished = true;
        }

        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::Array<juce::AudioProcessorParameter*> automated;
        BlockAllocations counts;
        float peak = 0.0f;
        std::atomic<bool> finished { false };
    };

    /** Prepares the plug-in at a new rate on this thread (not the message thread), with no state
        restore, then plays its first chord at that rate: eight notes held until they have
        sounded for 1.5 s (at most 10 s: the voices are made ready on a loaded message thread),
        released and 1.5 s after, in 64-sample blocks at the pace of a sound card. */
    class NewRateThread : public juce::Thread
    {
    public:
        static constexpr int block = 64;

        NewRateThread (juce::AudioPluginInstance& pluginToRun, double rateToUse)
            : juce::Thread ("probe audio"), plugin (pluginToRun), rate (rateToUse),
              buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), block)
        {
            midi.ensureSize (1024);
        }

        void run() override
        {
            plugin.releaseResources();
            plugin.prepareToPlay (rate, block);

            const auto blockMs = 1000.0 * block / rate;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            constexpr int chord[] { 48, 55, 60, 64, 67, 71, 74, 79 };

            const int sounding = (int) (1.5 * rate / block), longestHold = (int) (10.0 * rate / block);
            int firstSound = -1, release = longestHold, index = 0;

            for (; index < release + sounding && ! threadShouldExit(); ++index)
            {
                midi.clear();

                for (const int note : chord)
                    if (index == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
                    else if (index == release)
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                buffer.clear();
                counts.process (plugin, buffer, midi, index);

                if (index < release)
                {
                    const auto level = juce::jmax (buffer.getMagnitude (0, 0, block), buffer.getMagnitude (1, 0, block));
                    peak = juce::jmax (peak, level);

                    if (firstSound < 0 && level > 0.0f)
                    {
                        firstSound = index;
                        release = juce::jmin (longestHold, index + sounding);
                    }
                }

                const auto wait = start + (index + 1) * blockMs - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }

            numBlocks = index;
            silentBlocks = firstSound < 0 ? release : firstSound;
            finished = true;
        }

        juce::AudioPluginInstance& plugin;
        const double rate;
        int numBlocks = 0, silentBlocks = 0;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        BlockAllocations counts;
        float peak = 0.0f;
        std::atomic<bool> finished { false };
    };

    int checkAllocations (juce::AudioPluginInstance& instance, const juce::String& pluginPath)
    {
        const auto bundle = juce::File (pluginPath);
        allocations::findPluginCode (bundle.getFullPathName());

        if (allocations::numRanges == 0)
        {
            std::cout << "FAIL: the plug-in's code is not found among the loaded objects\n";
            return 1;
        }

        instance.prepareToPlay (sampleRate, CountingAudioThread::block);
        runMessages (1000);

        // A state of its own set back, as a host restores a session before playing.
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        instance.setStateInformation (state.getData(), (int) state.getSize());
        runMessages (500);

        vardel::test::AllocationCounter::setFilter (allocations::madeByPlugin);
        CountingAudioThread audio (instance);
        audio.startThread (juce::Thread::Priority::highest);

        while (! audio.finished)
            runMessages (20);

        audio.stopThread (1000);

        std::cout << "blocks: " << CountingAudioThread::numBlocks << " of " << CountingAudioThread::block << " samples, "
                  << audio.automated.size() << " parameters automated, peak " << decibels (audio.peak) << "\n";
        auto failures = reportAllocations (audio.counts, audio.peak, "the 10,000 blocks after the state restore");

        // A host that changes its rate prepares again from its own thread, restores nothing and
        // plays on; the plug-in makes its voices ready on its message thread meanwhile.
        for (const double rate : { 96000.0, 44100.0 })
        {
            NewRateThread newRate (instance, rate);
            newRate.startThread (juce::Thread::Priority::highest);

            while (! newRate.finished)
                runMessages (20);

            newRate.stopThread (1000);
            std::cout << "prepared at " << rate << " Hz on the audio thread, first chord: " << newRate.numBlocks << " blocks, "
                      << newRate.silentBlocks << " before it sounded, peak " << decibels (newRate.peak) << "\n";
            failures += reportAllocations (newRate.counts, newRate.peak, "the first chord after preparing at " + juce::String (rate) + " Hz");
        }

        instance.releaseResources();

        if (failures > 0)
            return 1;

        std::cout << "OK: no allocation by the plug-in in any block, after the state restore and after each new rate\n";
        return 0;
    }

    //==============================================================================
    /** The value below which the given share of the values lies. */
    double percentileOf (std::vector<double> values, double share)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[(size_t) juce::jlimit (0, (int) values.size() - 1, (int) std::ceil (share * (double) values.size()) - 1)];
    }

    /** Blocks due one block's time apart from the first, as a sound card calls back: waits
        until the next is due (at once when the last ran late). */
    class DevicePace
    {
    public:
        DevicePace (int blockSize, double rate) : blockMs (1000.0 * blockSize / rate) {}

        void waitForBlock (int index) const
        {
            const auto wait = start + index * blockMs - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }

    private:
        const double blockMs;
        const double start = juce::Time::getMillisecondCounterHiRes();
    };

    bool pacedByEnvironment()
    {
        const auto* paced = std::getenv ("VARDEL_PROBE_PACED");
        return paced != nullptr && juce::String (paced).getIntValue() != 0;
    }

    /** The machine's load averages (1, 5 and 15 minutes) as /proc/loadavg gives them. */
    juce::String machineLoad()
    {
        return juce::StringArray::fromTokens (juce::File ("/proc/loadavg").loadFileAsString(), " ", {})
            .joinIntoString (" ", 0, 3);
    }

    /** One held four-note chord and its release, rendered without pacing: the peaks of the
        master pair while held and over the last half second, the plug-in's allocations and the
        time of each block. */
    class ChordThread : public juce::Thread
    {
    public:
        ChordThread (juce::AudioPluginInstance& pluginToRun, int blockSizeToUse)
            : juce::Thread ("probe audio"), plugin (pluginToRun), size (blockSizeToUse),
              buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), size)
        {
            midi.ensureSize (1024);
            blockMicroseconds.reserve ((size_t) (heldBlocks() + tailBlocks()));
        }

        int heldBlocks() const { return 72000 / size; }
        int tailBlocks() const { return 120000 / size; }

        void run() override
        {
            const int quietFrom = heldBlocks() + tailBlocks() - 24000 / size;
            const DevicePace pace (size, sampleRate);

            for (int block = 0; block < heldBlocks() + tailBlocks() && ! threadShouldExit(); ++block)
            {
                if (paced)
                    pace.waitForBlock (block);

                midi.clear();
                for (const int note : { 48, 55, 60, 64 })
                    if (block == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    else if (block == heldBlocks())
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                buffer.clear();
                const auto started = juce::Time::getHighResolutionTicks();
                {
                    vardel::test::AllocationCounter counter;
                    plugin.processBlock (buffer, midi);
                    allocationsMade += counter.getCount();
                }
                blockMicroseconds.push_back (1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started));

                const auto peak = juce::jmax (buffer.getMagnitude (0, 0, size), buffer.getMagnitude (1, 0, size));
                if (block < heldBlocks())
                    heldPeak = juce::jmax (heldPeak, peak);
                else if (block >= quietFrom)
                    tailPeak = juce::jmax (tailPeak, peak);
            }

            finished = true;
        }

        /** The block time below which the given share of blocks lies. */
        double percentile (double share) const { return percentileOf (blockMicroseconds, share); }

        juce::AudioPluginInstance& plugin;
        const int size;
        const bool paced = pacedByEnvironment();
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::vector<double> blockMicroseconds;
        size_t allocationsMade = 0;
        float heldPeak = 0.0f, tailPeak = 0.0f;
        std::atomic<bool> finished { false };
    };

    /** A preset file's tree as the plug-in's own host state block. */
    juce::MemoryBlock pluginBlockOf (const juce::File& preset)
    {
        juce::MemoryBlock block;
        const auto xml = juce::parseXML (preset);
        if (xml == nullptr)
            return block;

        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);   // "VC2!"
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    }

    /** A plug-in block in the form this host's VST3 instance stores a session: the component's
        state under "IComponent". */
    juce::MemoryBlock hostStateOf (const juce::MemoryBlock& pluginBlock)
    {
        juce::MemoryBlock state;
        if (pluginBlock.isEmpty())
            return state;

        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (head, state);
        return state;
    }

    /** The XML text of the plug-in block inside a session state of this host. */
    juce::String pluginTextOf (const juce::MemoryBlock& hostState)
    {
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock block;
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr
            || ! block.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()) || block.getSize() < 9)
            return {};

        const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) juce::jmin (length, block.getSize() - 8));
    }

    /** The module ids of a state's XML text, in order. */
    juce::StringArray moduleIdsOf (const juce::String& xmlText)
    {
        juce::StringArray ids;
        if (const auto xml = juce::parseXML (xmlText))
            if (auto* modules = xml->getChildByName ("VWIDGETS"))
                for (auto* module : modules->getChildWithTagNameIterator ("VWIDGET"))
                    ids.add (module->getStringAttribute ("id"));
        return ids;
    }

    int checkFactoryPresets (juce::AudioPluginInstance& instance, const juce::String& pluginPath, const juce::File& content)
    {
        allocations::findPluginCode (juce::File (pluginPath).getFullPathName());
        if (allocations::numRanges == 0)
        {
            std::cout << "FAIL: the plug-in's code is not found among the loaded objects\n";
            return 1;
        }

        juce::StringArray presets;
        const auto manifest = juce::JSON::parse (content.getChildFile ("manifest.json"));
        const auto listed = manifest["resources"][0]["presets"];
        if (const auto* list = listed.getArray())
            for (const auto& path : *list)
                presets.add (path.toString());

        if (presets.isEmpty())
        {
            std::cout << "FAIL: no presets in " << content.getChildFile ("manifest.json").getFullPathName() << "\n";
            return 1;
        }

        // A look at some of them: the presets whose path holds the text.
        if (const auto* only = std::getenv ("VARDEL_PROBE_PRESETS"))
            presets.strings.removeIf ([only] (const juce::String& path) { return ! path.containsIgnoreCase (only); });

        instance.prepareToPlay (sampleRate, 512);
        runMessages (1000);
        vardel::test::AllocationCounter::setFilter (allocations::madeByPlugin);

        int failures = 0;
        std::cout << "preset\tblock\theld peak\ttail peak\tallocations\tmedian us\tp99 us\tp99 of budget\n";

        // The init preset the plug-in starts with comes first, as the measure beside the others.
        presets.insert (0, "init");
        juce::MemoryBlock initState;
        instance.getStateInformation (initState);

        for (const auto& relative : presets)
        {
            const auto isInit = relative == "init";
            const auto state = isInit ? initState : hostStateOf (pluginBlockOf (content.getChildFile ("Presets/main").getChildFile (relative)));
            if (state.isEmpty())
            {
                std::cout << "FAIL: " << relative << " is no preset file\n";
                ++failures;
                continue;
            }

            for (const int size : { 64, 512 })
            {
                instance.releaseResources();
                instance.prepareToPlay (sampleRate, size);

                // As a host restores a session once it has prepared (then the samples load and are
                // analysed); at 512 the host only prepares again, as when its settings change.
                if (size == 64)
                {
                    instance.setStateInformation (state.getData(), (int) state.getSize());
                    runMessages (3000);

                    juce::MemoryBlock restored;
                    instance.getStateInformation (restored);
                    if (moduleIdsOf (pluginTextOf (restored)) != moduleIdsOf (pluginTextOf (state)))
                    {
                        std::cout << "FAIL: " << relative << " was not restored: the plug-in holds "
                                  << moduleIdsOf (pluginTextOf (restored)).joinIntoString (", ") << std::endl;
                        ++failures;
                        break;
                    }
                }

                ChordThread audio (instance, size);
                audio.startThread (juce::Thread::Priority::highest);
                while (! audio.finished)
                    runMessages (20);
                audio.stopThread (1000);

                const auto budget = 1.0e6 * size / sampleRate;
                const auto p99 = audio.percentile (0.99);
                std::cout << relative << "\t" << size << "\t" << decibels (audio.heldPeak) << "\t" << decibels (audio.tailPeak) << "\t"
                          << audio.allocationsMade << "\t" << juce::String (audio.percentile (0.5), 1) << "\t" << juce::String (p99, 1)
                          << "\t" << juce::String (100.0 * p99 / budget, 1) << " %" << std::endl;

                const auto failed = [&] (const char* what) { std::cout << "FAIL: " << relative << " at " << size << ": " << what << std::endl; ++failures; };
                // The init preset is the measure beside the factory presets: their levels are not its to meet.
                if (! isInit && audio.heldPeak <= juce::Decibels::decibelsToGain (-40.0f))
                    failed ("the held chord is below -40 dBFS on the master pair");
                if (! isInit && audio.heldPeak >= juce::Decibels::decibelsToGain (-1.0f))
                    failed ("the held chord peaks at -1 dBFS or above");
                if (audio.tailPeak > juce::Decibels::decibelsToGain (-80.0f))
                    failed ("the chord still sounds after its release");
                if (audio.allocationsMade > 0)
                {
                    failed ("the plug-in allocates in its blocks, first from:");
                    allocations::printFirstStack();
                }
            }
        }

        instance.releaseResources();
        if (failures > 0)
            return 1;

        std::cout << "OK: " << presets.size() - 1 << " factory presets restored and played at 64 and 512 samples\n";
        return 0;
    }

    //==============================================================================
    double threadCpuMicroseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    /** An 8-note chord held at the pace of a sound card with the host automating parameters:
        the first seconds settle, the blocks after them are timed (wall clock and the thread's
        CPU time). */
    class TimingThread : public juce::Thread
    {
    public:
        TimingThread (juce::AudioPluginInstance& pluginToRun, int blockSizeToUse, const juce::Array<juce::AudioProcessorParameter*>& toAutomate)
            : juce::Thread ("probe audio"), plugin (pluginToRun), size (blockSizeToUse),
              buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), size),
              automated (toAutomate), peaks ((size_t) (buffer.getNumChannels() + 1) / 2, 0.0f)
        {
            midi.ensureSize (1024);
            wallMicroseconds.reserve ((size_t) timedBlocks());
            cpuMicroseconds.reserve ((size_t) timedBlocks());
            startMicroseconds.reserve ((size_t) timedBlocks());
        }

        int settleBlocks() const { return (int) (settleSeconds * sampleRate) / size; }
        int timedBlocks() const { return (int) (timedSeconds * sampleRate) / size; }

        void run() override
        {
            const vardel::test::ScopedAudioCore core;
            const DevicePace pace (size, sampleRate);

            for (int index = 0; index < settleBlocks() + timedBlocks() && ! threadShouldExit(); ++index)
            {
                midi.clear();
                if (index == 0)
                    for (int note = 0; note < 8; ++note)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * note, 0.8f), 0);

                // Up and down once every four seconds.
                const auto phase = (float) ((index * size) % 192000) / 192000.0f;
                for (auto* parameter : automated)
                    parameter->setValue (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase);

                buffer.clear();
                const auto cpuStart = threadCpuMicroseconds();
                const auto wallStart = juce::Time::getHighResolutionTicks();
                plugin.processBlock (buffer, midi);
                const auto wall = 1.0e6 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - wallStart);
                const auto cpu = threadCpuMicroseconds() - cpuStart;

                if (index >= settleBlocks())
                {
                    wallMicroseconds.push_back (wall);
                    cpuMicroseconds.push_back (cpu);
                    startMicroseconds.push_back (wallStart);
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        peaks[(size_t) channel / 2] = juce::jmax (peaks[(size_t) channel / 2], buffer.getMagnitude (channel, 0, size));
                }

                pace.waitForBlock (index + 1);
            }

            finished = true;
        }

        static constexpr double settleSeconds = 3.0, timedSeconds = 15.0;
        juce::AudioPluginInstance& plugin;
        const int size;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        juce::Array<juce::AudioProcessorParameter*> automated;
        std::vector<double> wallMicroseconds, cpuMicroseconds;
        std::vector<juce::int64> startMicroseconds;  // on the monotonic clock, as a profiler's
        std::vector<float> peaks;  // of each channel pair, the master pair first
        std::atomic<bool> finished { false };
    };

    /** Times the chord on the instance as it is, runs times: a row per run after the load at
        its start, then with several runs the median of their figures. Counts a failure when the
        chord must sound and does not. */
    int timeRuns (juce::AudioPluginInstance& instance, const juce::String& label, int size, int runs,
                  const juce::Array<juce::AudioProcessorParameter*>& automated, bool mustSound)
    {
        const auto budget = 1.0e6 * size / sampleRate;
        std::vector<double> medians, p99s;
        int failures = 0;

        for (int run = 0; run < runs; ++run)
        {
            std::cout << "  load at the start of " << label << " at " << size << (runs > 1 ? ", run " + juce::String (run + 1) : juce::String())
                      << ": " << machineLoad() << std::endl;

            TimingThread audio (instance, size, automated);
            audio.startThread (juce::Thread::Priority::highest);
            while (! audio.finished)
                runMessages (20);
            audio.stopThread (1000);

            if (const auto* dump = std::getenv ("VARDEL_PROBE_BLOCK_DUMP"))
            {
                std::ofstream out (dump);
                for (size_t b = 0; b < audio.wallMicroseconds.size(); ++b)
                    out << audio.wallMicroseconds[b] << "\t" << audio.cpuMicroseconds[b] << "\t" << audio.startMicroseconds[b] << "\n";
            }

            const auto median = percentileOf (audio.wallMicroseconds, 0.5), p99 = percentileOf (audio.wallMicroseconds, 0.99);
            medians.push_back (median);
            p99s.push_back (p99);
            std::cout << label << "\t" << size << "\t" << juce::String (median, 1) << "\t" << juce::String (p99, 1) << "\t"
                      << juce::String (100.0 * median / budget, 1) << " %\t" << juce::String (100.0 * p99 / budget, 1) << " %\t"
                      << juce::String (percentileOf (audio.cpuMicroseconds, 0.5), 1) << "\t" << juce::String (percentileOf (audio.cpuMicroseconds, 0.99), 1)
                      << "\t" << decibels (audio.peaks[0]) << " (" << audio.timedBlocks() << " blocks timed, " << automated.size() << " parameters automated)" << std::endl;

            juce::StringArray buses;
            for (size_t pair = 1; pair < audio.peaks.size(); ++pair)
                buses.add (decibels (audio.peaks[pair]));
            std::cout << "  peaks of the other output pairs: " << buses.joinIntoString (", ") << std::endl;

            if (mustSound && audio.peaks[0] <= juce::Decibels::decibelsToGain (-60.0f))
            {
                std::cout << "FAIL: the chord does not sound at " << size << " samples\n";
                ++failures;
            }
        }

        if (runs > 1)
        {
            const auto median = percentileOf (medians, 0.5), p99 = percentileOf (p99s, 0.5);
            std::cout << label << "\t" << size << "\t" << juce::String (median, 1) << "\t" << juce::String (p99, 1) << "\t"
                      << juce::String (100.0 * median / budget, 1) << " %\t" << juce::String (100.0 * p99 / budget, 1)
                      << " %\t(median of " << runs << " runs)" << std::endl;
        }

        return failures;
    }

    /** Restores a state block of the plug-in as a host restores a session, prepared at 48 kHz
        with the first block size, and plays the chord at each block size in turn (prepared
        again for each), printing the block times against the budget; first the plug-in's init
        preset at each size, the same way, as the measure beside it. */
    int timeState (juce::AudioPluginInstance& instance, const juce::File& stateFile, const juce::Array<int>& sizes)
    {
        juce::MemoryBlock pluginBlock;
        if (! stateFile.loadFileAsData (pluginBlock) || juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize()) == nullptr)
        {
            std::cout << "FAIL: " << stateFile.getFullPathName() << " holds no state of the plug-in\n";
            return 1;
        }

        const auto state = hostStateOf (pluginBlock);
        const auto wanted = moduleIdsOf (pluginTextOf (state));
        const auto* runsSetting = std::getenv ("VARDEL_PROBE_RUNS");
        const int runs = runsSetting != nullptr ? juce::jlimit (1, 20, juce::String (runsSetting).getIntValue()) : 1;
        int failures = 0;
        std::cout << "state\tblock\tmedian us\tp99 us\tmedian of budget\tp99 of budget\tcpu median us\tcpu p99 us\tpeak\n";

        for (const auto size : sizes)
        {
            instance.releaseResources();
            instance.prepareToPlay (sampleRate, size);
            runMessages (1000);
            timeRuns (instance, "init preset (the module host alone)", size, runs, {}, false);
        }

        for (const auto size : sizes)
        {
            instance.releaseResources();
            instance.prepareToPlay (sampleRate, size);

            if (size == sizes.getFirst())
            {
                instance.setStateInformation (state.getData(), (int) state.getSize());
                runMessages (5000);  // the samples load and are analysed

                juce::MemoryBlock restored;
                instance.getStateInformation (restored);
                if (moduleIdsOf (pluginTextOf (restored)) != wanted)
                {
                    std::cout << "FAIL: the state was not restored: the plug-in holds " << moduleIdsOf (pluginTextOf (restored)).joinIntoString (", ")
                              << " in place of " << wanted.joinIntoString (", ") << std::endl;
                    return 1;
                }
            }
            else
            {
                runMessages (1000);
            }

            // The Vehicles' "Start" where the state links it to a host parameter.
            juce::Array<juce::AudioProcessorParameter*> starts;
            for (auto* parameter : automatableParameters (instance))
                if (parameter->getName (128).contains ("Vehicle") && parameter->getName (128).endsWith (" Start"))
                    starts.add (parameter);

            failures += timeRuns (instance, stateFile.getFileName(), size, runs, starts, true);
        }

        instance.releaseResources();
        return failures > 0 ? 1 : 0;
    }

    //==============================================================================
    /** The parameters a host automates: the format's own switches (bypass, MIDI controllers)
        are left out. */
    juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;

        for (auto* parameter : instance.getParameters())
            if (parameter->isAutomatable() && parameter != instance.getBypassParameter())
                result.add (parameter);

        return result;
    }

    std::vector<float> readValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        std::vector<float> values;

        for (auto* parameter : parameters)
            values.push_back (parameter->getValue());

        return values;
    }

    /** A free slot ("#NNN") must read its saved value; a linked one may read it as its module
        parameter snaps it (the same text). */
    int countMismatches (const juce::Array<juce::AudioProcessorParameter*>& parameters, const std::vector<float>& expected,
                         bool allowSnapping, const char* when)
    {
        int mismatches = 0;

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            const auto value = parameter->getValue();
            const auto saved = expected[(size_t) i];
            const bool free = parameter->getName (64).startsWith ("#");
            const bool same = std::abs (value - saved) <= 1.0e-4f
                           || (allowSnapping && ! free && parameter->getText (value, 64) == parameter->getText (saved, 64));

            if (! same && ++mismatches <= 5)
                std::cout << "parameter " << i << " (" << parameter->getName (64) << ") reads " << value
                          << ", saved " << saved << " " << when << "\n";
        }

        return mismatches;
    }

    int checkState (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        runMessages (1000);

        const auto parameters = automatableParameters (instance);
        juce::Random random (1234);

        auto moveAll = [&]
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());

            runMessages (200);
        };

        auto restore = [&] (const juce::MemoryBlock& block)
        {
            moveAll();
            instance.setStateInformation (block.getData(), (int) block.getSize());
            runMessages (500);
        };

        // Saved values away from the defaults, so that a reset to the defaults cannot pass.
        moveAll();
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        const auto saved = readValues (parameters);

        restore (state);
        int mismatches = countMismatches (parameters, saved, true, "after the state was set back");
        const auto restored = readValues (parameters);

        // Processing in between, then a round trip of the restored state gives the same values.
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
            instance.processBlock (buffer, midi);

        juce::MemoryBlock second;
        instance.getStateInformation (second);
        restore (second);
        mismatches += countMismatches (parameters, restored, false, "after a second round trip");

        instance.releaseResources();

        if (mismatches > 0)
        {
            std::cout << "FAIL: " << mismatches << " parameter values not restored (" << parameters.size() << " parameters)\n";
            return 1;
        }

        std::cout << "OK: " << parameters.size() << " parameters read their saved values after two round trips ("
                  << state.getSize() << " and " << second.getSize() << " bytes)\n";
        return 0;
    }
}

namespace
{
    int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    /** The names of this process's threads, sorted. */
    juce::StringArray threadNames()
    {
        juce::StringArray names;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            names.add (task.getChildFile ("comm").loadFileAsString().trim());
        names.sort (false);
        return names;
    }

    /** Processes whose parent is this one, from /proc/<pid>/stat ("pid (name) state ppid ..."). */
    int countChildProcesses()
    {
        const auto self = juce::String (getpid());
        int children = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 1 && fields[1] == self)
                ++children;
        }

        return children;
    }

    /** The host's window around a plug-in editor. */
    class EditorWindow : public juce::DocumentWindow
    {
    public:
        explicit EditorWindow (juce::AudioProcessorEditor* editor)
            : juce::DocumentWindow ("probe", juce::Colours::black, 0, true)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (editor, true);
            setVisible (true);
        }
    };

    int checkEditor (juce::AudioPluginInstance& instance, const juce::File& picture, int reopenings)
    {
        auto failures = 0;
        // A host's message loop runs before it opens an editor: JUCE's timer thread starts with it.
        runMessages (500);
        const auto threadsAtStart = countThreads();
        const auto namesAtStart = threadNames();
        std::cout << "threads before the first opening: " << threadsAtStart << std::endl;

        for (int opening = 0; opening <= reopenings; ++opening)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            auto* editor = instance.createEditorIfNeeded();

            if (editor == nullptr)
            {
                std::cout << "FAIL: no editor at opening " << opening << "\n";
                return 1;
            }

            const auto built = juce::Time::getMillisecondCounterHiRes() - started;
            auto window = std::make_unique<EditorWindow> (editor);
            runMessages (opening == 0 ? 3000 : 300);

            if (editor->getWidth() != 1144 || editor->getHeight() != 662 || editor->isResizable())
            {
                std::cout << "FAIL: opening " << opening << " gave " << editor->getWidth() << " x " << editor->getHeight()
                          << (editor->isResizable() ? ", resizable" : "") << "\n";
                ++failures;
            }

            if (opening == 0)
            {
                // The plug-in's view is a window of its own inside the host's: the picture is
                // taken from the display, as a user sees it.
                picture.deleteFile();
                juce::ChildProcess import;
                const auto taken = import.start (juce::StringArray { "import", "-window", "root", picture.getFullPathName() })
                                && import.waitForProcessToFinish (20000) && import.getExitCode() == 0 && picture.existsAsFile();
                if (! taken)
                {
                    std::cout << "FAIL: cannot write " << picture.getFullPathName() << std::endl;
                    ++failures;
                }
            }

            std::cout << "opening " << opening << ": editor built in " << juce::roundToInt (built) << " ms, "
                      << countThreads() << " threads while open" << std::endl;
            window.reset();

            // The page views' threads and child processes end once their views have gone.
            const auto closed = juce::Time::getMillisecondCounterHiRes();
            auto threads = countThreads();
            auto children = countChildProcesses();

            while ((threads > threadsAtStart || children > 0) && juce::Time::getMillisecondCounterHiRes() - closed < 10000)
            {
                runMessages (50);
                threads = countThreads();
                children = countChildProcesses();
            }

            const auto settled = juce::Time::getMillisecondCounterHiRes() - closed;
            std::cout << "closed " << opening << ": " << threads << " threads, " << children << " child processes after "
                      << juce::roundToInt (settled) << " ms" << std::endl;

            if (threads > threadsAtStart || children > 0)
            {
                std::cout << "FAIL: after closing opening " << opening << " the process keeps " << threads << " threads (" << threadsAtStart
                          << " at the start) and " << children << " child processes; threads at the start: "
                          << namesAtStart.joinIntoString (", ") << "; now: " << threadNames().joinIntoString (", ") << std::endl;
                ++failures;
            }
        }

        if (failures > 0)
            return 1;

        std::cout << "OK: the editor opened " << reopenings + 1 << " times at a fixed 1144 x 662, and each close left "
                  << threadsAtStart << " threads and no child process\n";
        return 0;
    }

    /** Keeps the editor open for the seconds, for a script that drives it with the real pointer. */
    int holdEditor (juce::AudioPluginInstance& instance, int seconds)
    {
        runMessages (500);
        auto* editor = instance.createEditorIfNeeded();
        if (editor == nullptr)
        {
            std::cout << "FAIL: no editor" << std::endl;
            return 1;
        }

        auto window = std::make_unique<EditorWindow> (editor);
        std::cout << "editor open" << std::endl;
        runMessages (seconds * 1000);
        window.reset();
        return 0;
    }
}

//==============================================================================
// The "crash" check: a host's own crash handler, which must still run when the plug-in crashes.
namespace crash
{
    volatile std::uintptr_t nowhere = 0;

    __attribute__ ((noinline, no_sanitize ("address", "undefined"))) void writeThroughNull()
    {
        *reinterpret_cast<volatile int*> (nowhere) = 1;
    }

    /** A few blocks of the plug-in on a thread of its own, then the crash on that thread. */
    class CrashingAudioThread : public juce::Thread
    {
    public:
        CrashingAudioThread (juce::AudioPluginInstance* pluginToRun, bool abortInstead)
            : juce::Thread ("probe audio"), plugin (pluginToRun), useAbort (abortInstead) {}

        void run() override
        {
            if (plugin != nullptr)
            {
                juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

                for (int block = 0; block < 20; ++block)
                {
                    buffer.clear();
                    plugin->processBlock (buffer, midi);
                    midi.clear();
                }
            }

            if (useAbort)
                std::abort();

            writeThroughNull();
        }

    private:
        juce::AudioPluginInstance* plugin;
        const bool useAbort;
    };

    int run (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& pluginPath, const juce::String& how)
    {
        if (how != "closed" && vardel::test::host_crash_handler::isInPlace())
        {
            std::cout << "FAIL: the plug-in installed no crash handler of its own" << std::endl;
            return 1;
        }

        // A second instance that comes and goes must leave the first one's handlers in place.
        loadPlugin (pluginPath).reset();

        if (how == "closed")
        {
            instance.reset();
            runMessages (200);

            if (! vardel::test::host_crash_handler::isInPlace())
            {
                std::cout << "FAIL: the host's handlers are not back after the plug-in closed" << std::endl;
                return 1;
            }
        }
        else
        {
            instance->prepareToPlay (sampleRate, blockSize);
            runMessages (500);
        }

        std::cout << "crashing" << std::endl;
        CrashingAudioThread audio (instance.get(), how == "abort");
        audio.startThread();
        audio.waitForThreadToExit (-1);

        std::cout << "FAIL: the process lived on" << std::endl;
        return 1;
    }
}

int main (int argc, char** argv)
{
    const juce::String check = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();
    const bool known = (check == "parameters" && argc == 3) || (check == "timing" && argc >= 4) || (check == "factory-presets" && argc == 4) || (check == "state" && argc == 3) || (check == "allocations" && argc == 3)
                    || (check == "editor" && (argc == 4 || argc == 5)) || (check == "hold" && argc == 4)
                    || (check == "crash" && argc == 5 && juce::StringArray { "fault", "abort", "closed" }.contains (argv[4]))
                    || (check == "sound" && argc == 4 && (juce::String (argv[3]) == "prepare-first" || juce::String (argv[3]) == "messages-first"
                                                       || juce::String (argv[3]) == "main-bus-only"));

    if (! known)
    {
        std::cerr << "usage: vardel_vst3_probe parameters|state|allocations <plug-in.vst3>\n"
                     "       vardel_vst3_probe sound <plug-in.vst3> prepare-first|messages-first|main-bus-only\n"
                     "       vardel_vst3_probe factory-presets <plug-in.vst3> <factory content folder>\n"
                     "       vardel_vst3_probe timing <plug-in.vst3> <state file> [block size...]\n"
                     "       vardel_vst3_probe editor <plug-in.vst3> <picture.png> [reopenings, 10]\n"
                     "       vardel_vst3_probe hold <plug-in.vst3> <seconds>\n"
                     "       vardel_vst3_probe crash <plug-in.vst3> <marker file> fault|abort|closed\n";
        return 2;
    }

    // A host's crash handler is there before any plug-in loads.
    if (check == "crash")
        vardel::test::host_crash_handler::install (argv[3]);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto instance = loadPlugin (juce::String::fromUTF8 (argv[2]));

    if (instance == nullptr)
        return 1;

    if (check == "crash")
        return crash::run (std::move (instance), juce::String::fromUTF8 (argv[2]), argv[4]);

    if (check == "parameters")
        return listParameters (*instance);

    if (check == "state")
        return checkState (*instance);

    if (check == "editor")
        return checkEditor (*instance, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])),
                            argc == 5 ? juce::String (argv[4]).getIntValue() : 10);

    if (check == "hold")
        return holdEditor (*instance, juce::jlimit (1, 3600, juce::String (argv[3]).getIntValue()));

    if (check == "allocations")
        return checkAllocations (*instance, juce::String::fromUTF8 (argv[2]));

    if (check == "timing")
    {
        juce::Array<int> sizes;
        for (int i = 4; i < argc; ++i)
            sizes.add (juce::jlimit (16, 8192, juce::String (argv[i]).getIntValue()));

        return timeState (*instance, juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3])),
                          sizes.isEmpty() ? juce::Array<int> { 64, 512 } : sizes);
    }

    if (check == "factory-presets")
        return checkFactoryPresets (*instance, juce::String::fromUTF8 (argv[2]), juce::File (juce::String::fromUTF8 (argv[3])));

    const juce::String order (argv[3]);

    if (order == "main-bus-only" && ! instance->disableNonMainBuses())
    {
        std::cout << "FAIL: the plug-in refused a layout of its main buses only\n";
        return 1;
    }

    return checkSound (*instance, order != "messages-first");
}
