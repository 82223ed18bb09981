#pragma once

#include "framework/Vwidget.h"

#include <gtest/gtest.h>

#include <vector>

namespace vardel::test
{
    /** One expected parameter specification: the name is the id. */
    struct SpecRow
    {
        const char* id;
        float start, end, interval, skew, defaultValue;
        bool symmetric = false;
    };

    /** The module's specifications are exactly the rows, in order. */
    inline void expectSpecifications (Vwidget& module, const std::vector<SpecRow>& rows)
    {
        const auto specs = module.getParameterSpecs();
        ASSERT_EQ (specs.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto& spec = specs[i];
            SCOPED_TRACE (juce::String ((int) i + 1) + " " + row.id);
            EXPECT_EQ (spec.id, row.id);
            EXPECT_EQ (spec.name, row.id);
            EXPECT_FLOAT_EQ (spec.range.start, row.start);
            EXPECT_FLOAT_EQ (spec.range.end, row.end);
            EXPECT_FLOAT_EQ (spec.range.interval, row.interval);
            EXPECT_FLOAT_EQ (spec.range.skew, row.skew);
            EXPECT_EQ (spec.range.symmetricSkew, row.symmetric);
            EXPECT_FLOAT_EQ (spec.defaultValue, row.defaultValue);
        }
    }

    /** With "Autoplay" on, an engine voice ignores a stop request (0x100) and obeys a reset
        request (0x200). */
    template <typename Voices>
    void expectAutoplayIgnoresStopAndObeysReset (Voices& voices, int voice, int autoplayNote)
    {
        voices.set ("Autoplay", 1.0f);
        voices.module->startNote (voice, autoplayNote, 1.0f);
        voices.module->startNote (voice, autoplayNote | 0x100, 1.0f);
        EXPECT_TRUE (voices.voice (voice).getOscillator().isNoteHeld());
        voices.module->startNote (voice, autoplayNote | 0x200, 1.0f);
        EXPECT_FALSE (voices.voice (voice).getOscillator().isNoteHeld());
    }
}
