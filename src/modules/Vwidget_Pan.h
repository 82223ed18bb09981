/*
 * Declares the pan model, which describes one parameter and builds the processor and panel for it.
 */
#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Equal-power stereo pan: -100 fully left, 0 centre, 100 fully right. */
    class Vwidget_Pan : public Vwidget
    {
    public:
        explicit Vwidget_Pan (const juce::String& id);
        ~Vwidget_Pan() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        /* The caller owns the result, and each call makes a separate processor for the same model. */
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Pan)
    };
}
