#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** How a pitched export ended: error is a text for the user, empty when ok and also when the
    keep-going check stopped the work. */
struct PitchExportResult
{
    bool ok = false;
    juce::String error;
};

/** Renders the master at another pitch into output as a WAV file, like a tape played faster or
    slower: 2^(semitones / 12) times the speed, so floor(length / ratio) samples at the master's
    rate and channels (its bit depth when 8, 16, 24 or 32, else 24). Pitching up low-passes the
    source first against aliasing. Streams in blocks, so memory stays small for any length.

    output is owned by the call (nullptr is an error); keepGoing is asked before every block
    and stops the export when it answers false. Runs on the caller's thread; nothing throws. */
PitchExportResult exportPitched (const juce::File& master, std::unique_ptr<juce::OutputStream> output,
                                 int semitones, const std::function<bool()>& keepGoing);
