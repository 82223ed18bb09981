#pragma once

namespace vardel::note_flags
{
    /** The note words the module host hands to voices: a MIDI note in the low seven bits, with
        flags above it. */
    constexpr int noteMask = 0x7F;
    /** Started by the host's autoplay synthesiser (voice 8). */
    constexpr int autoplay = 0x80;
    /** With autoplay: the autoplay voice is asked to stop. */
    constexpr int stopRequest = 0x100;
    /** With autoplay: the autoplay voice is asked to reset. */
    constexpr int resetRequest = 0x200;
    /** The release trigger that the synthesiser starts for each note-off of a note 0..127. */
    constexpr int releaseTrigger = 0x400;

    /** The note an XY pad plays, and the note a trigger button's note is played as. */
    constexpr int playedTriggerNote = 60;
    /** Trigger button k (from 1) sends note firstTriggerNote + k. */
    constexpr int firstTriggerNote = 59;

    /** The words the host's autoplay switch sends: 188 starts, 956 stops and resets. */
    constexpr int autoplayStart = autoplay | playedTriggerNote;
    constexpr int autoplayStop = autoplay | stopRequest | resetRequest | playedTriggerNote;

    static_assert (autoplayStart == 188 && autoplayStop == 956);
}
