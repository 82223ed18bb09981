#pragma once

#include "core/FrameworkExceptions.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace vardel
{
    /** Keeps the current preset (its name and file), loads preset files into the module host
        asynchronously, and tells its change listeners when the current preset changes.

        A load is applied on the message thread through applyState, which the module host
        installs; the preset becomes current only when applyState reports the state accepted, so
        a file that fails to read or a state the host refuses leaves the current preset and the
        sound as they were. Every operation belongs to the message thread. */
    class PresetManager : public juce::ChangeBroadcaster
    {
    public:
        /** Applies a loaded tree under the preset's name; true when the state was accepted. */
        using ApplyState = std::function<bool (const juce::ValueTree& tree, const juce::String& presetName)>;

        /** Sets up the preset and template folders, except inside the plug-in validator;
            a folder problem is printed and otherwise ignored. */
        PresetManager();
        ~PresetManager() override;

        /** Posts a load of the file, read when the load is applied. */
        void setCurrentPreset (const juce::File& file);
        /** Posts a load of an already read tree that came from the file. */
        void setCurrentPreset (const juce::File& file, const juce::ValueTree& tree);
        /** Reads and applies the file at once, as a posted load would when delivered (for a
            caller that already runs from a posted message and must not be overtaken). */
        void applyPresetNow (const juce::File& file);

        /** Reads the file, checks its version (showing the version alert and returning false for a
            refused preset), brings its Morphane record up to date and posts its load. Throws
            vardel::PresetException when the file cannot be read. */
        bool loadPresetFile (const juce::File& file, const juce::String& programVersion);

        /** The sound was saved as the file: it becomes the current preset under its name. */
        void presetSaved (const juce::File& file, const juce::String& presetName);

        /** The module host names an accepted state: a new name becomes current and is announced. */
        void triggerStateChanged (const juce::String& presetName);

        const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
        const juce::File& getCurrentPresetFile() const noexcept { return currentPresetFile; }

        /** The file whose state is being applied at this moment (during applyState), otherwise
            no file. */
        const juce::File& getPresetFileBeingApplied() const noexcept { return fileBeingApplied; }

        /** Installed once by the module host; loads are posted only while it is set. */
        ApplyState applyState;

    private:
        using Loader = std::function<juce::ValueTree()>;

        void postLoad (const juce::File& file, Loader loader);
        void applyLoad (const juce::File& file, const Loader& loader, double postedAt);

        juce::String currentPresetName;
        juce::File currentPresetFile;
        juce::File fileBeingApplied;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
        JUCE_DECLARE_NON_COPYABLE (PresetManager)
    };
}
