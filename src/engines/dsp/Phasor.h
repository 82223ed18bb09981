#pragma once

namespace vardel
{
    /** The trigger clock of the grain oscillators: a phase in 0..1 that wraps once per cycle. */
    struct Phasor
    {
        float phase = 0.0f;
        /** Cycles per sample. */
        float increment = 0.0f;
        bool wrapped = false;

        void advance() noexcept
        {
            phase += increment;

            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                wrapped = true;
                return;
            }

            wrapped = false;

            if (phase < 0.0f)
                phase += 1.0f;
        }

        /** The next advance wraps. */
        void force() noexcept
        {
            phase = 1.0f;
            wrapped = true;
        }
    };
}
