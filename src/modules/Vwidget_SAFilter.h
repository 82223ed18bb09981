#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Distance module of an engine tab: the distance model's gain and damping on each voice's
        block, with bypass. Its "TabIndex" names the tab that shows it ("-1" until one does). */
    class Vwidget_SAFilter : public Vwidget
    {
    public:
        explicit Vwidget_SAFilter (const juce::String& id);
        ~Vwidget_SAFilter() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_SAFilter)
    };
}
