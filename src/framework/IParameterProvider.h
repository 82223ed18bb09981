#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vardel
{
    /** The parameter manager as its clients see it: host slots by id, the state tree and the
        undo manager of its edits. */
    class IParameterProvider
    {
    public:
        /** The host slot of that id ("#000".."#999"); null when no slot has it. */
        virtual juce::RangedAudioParameter* getParameter (const juce::String& id) = 0;
        /** The PLUGIN tree. */
        virtual juce::ValueTree& getState() = 0;
        virtual juce::UndoManager* getUndoManager() = 0;
        virtual ~IParameterProvider() = default;
    };
}
