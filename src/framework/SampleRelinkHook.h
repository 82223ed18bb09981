#pragma once

#include "framework/PresetEventHook.h"

class SampleRelinks;

namespace vardel
{
    /** Redirects the engines' sample paths through the relink table. Does nothing, not even a
        walk over the modules, while the table is empty. */
    class SampleRelinkHook : public PresetEventHook
    {
    public:
        /** The table is not owned; null means the process-wide one. */
        explicit SampleRelinkHook (SampleRelinks* relinks = nullptr);

        /** Reads the table again when its file changed, then relinks every engine. */
        void applyToState (Context& context, Result& result) override;
        /** Relinks one engine with the table as it is. */
        void applyToVwidget (juce::ValueTree& vwidgetNode, Result& result) override;

    private:
        SampleRelinks& getRelinks() const;

        SampleRelinks* const relinks;
    };

    /** Rewrites the SAMPLE paths and the "SamplePaths" lines that the table relinks. Returns how
        many paths changed; a path that only needed converting to this machine's form stays. */
    int relinkModuleSamples (const juce::ValueTree& vwidgetNode, SampleRelinks& relinks);
}
