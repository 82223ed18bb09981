#pragma once

#include <functional>

namespace vardel
{
    class VwidgetAudioProcessor;

    /** The parts the module host plays with of modules it does not know by type: the modules
        that take one of these roles derive from it, and the host finds them with dynamic_cast
        when it adds and removes them. Each hook is set by the host while the module belongs to
        it and cleared before the module leaves. */

    /** A module that can solo itself (the engines). */
    class SoloingModule
    {
    public:
        virtual ~SoloingModule() = default;

        /** Called on the thread that changed "Solo": true when the solo engaged, false when it
            was released. */
        std::function<void (bool engaged)> onSoloChanged;
    };

    /** A module that plays notes when it is pressed (the trigger button). */
    class NoteTriggerModule
    {
    public:
        virtual ~NoteTriggerModule() = default;

        /** Called on the thread that changed the trigger; modeIndex is the index of its note
            mode, or -1. */
        std::function<void (float value, int modeIndex)> onTriggerChanged;
    };

    /** A module that needs its host while it belongs to one (the XY pads). */
    class HostAwareModule
    {
    public:
        virtual ~HostAwareModule() = default;

        /** The module host while the module belongs to it, null otherwise. */
        VwidgetAudioProcessor* host = nullptr;
    };
}
