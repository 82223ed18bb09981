#pragma once

#include "framework/NoteFlags.h"

namespace vardel
{
    /** Which note words start, stop or reset an engine module's voices. Voice 8 is the
        autoplay voice; the flags are those the module host adds to the MIDI note. */
    struct EngineNoteGate
    {
        static constexpr int autoplayVoice = 8;
        static constexpr int autoplayFlag = note_flags::autoplay;
        static constexpr int stopRequestFlag = note_flags::stopRequest;
        static constexpr int resetRequestFlag = note_flags::resetRequest;
        static constexpr int releaseTriggerFlag = note_flags::releaseTrigger;
        static constexpr int firstTriggerNote = note_flags::firstTriggerNote;
        static constexpr int playedTriggerNote = note_flags::playedTriggerNote;

        enum class Action { none, trigger, stop, reset };

        struct Decision
        {
            Action action = Action::none;
            /** The note word to start with (trigger only). */
            int noteFlags = 0;
        };

        /** releaseMode: 1 plays only release-trigger words, 0 only the others, -1 ignores
            release-trigger words. triggerIndex 0 passes every note; k passes only note 59 + k,
            played as note 60. */
        static Decision decide (int voiceIndex, int noteFlags, bool autoplayOn, int releaseMode, int triggerIndex) noexcept
        {
            if (voiceIndex == autoplayVoice)
            {
                if ((noteFlags & resetRequestFlag) != 0)
                    return { Action::reset };

                if ((noteFlags & stopRequestFlag) != 0)
                    return { autoplayOn ? Action::none : Action::stop };

                return autoplayOn ? Decision { Action::trigger, noteFlags } : Decision {};
            }

            if (autoplayOn)
                return {};

            const bool isReleaseTrigger = (noteFlags & releaseTriggerFlag) != 0;

            if (releaseMode < 0 ? isReleaseTrigger : isReleaseTrigger != (releaseMode == 1))
                return {};

            if (triggerIndex == 0)
                return { Action::trigger, noteFlags };

            if ((noteFlags & note_flags::noteMask) == firstTriggerNote + triggerIndex)
                return { Action::trigger, playedTriggerNote };

            return {};
        }
    };
}
