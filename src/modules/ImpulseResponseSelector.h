#pragma once

#include "framework/CustomParameter.h"
#include "modules/Vwidget_ConvolutionReverb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace vardel
{
    /** Binds a combo box to a reverb module's "ImpulsePath": the box lists the responses of a
        folder (buildImpulseResponseMenu), shows the stored choice by its file name and writes
        the path of a chosen item. The reverb panel and the master effects panel share it.
        Message thread; a path written on another thread is shown from the message thread. */
    class ImpulseResponseSelector
    {
    public:
        /** Lists the factory content's "IRs" folder. */
        ImpulseResponseSelector (Vwidget& reverb, juce::ComboBox& box);
        ImpulseResponseSelector (Vwidget& reverb, juce::ComboBox& box, const juce::File& folder);
        ~ImpulseResponseSelector();

        /** Clears the box and lists the folder again. */
        void buildMenu (const juce::File& folder);
        /** Shows a stored path: its file name without extension, selecting the first item of that
            text when there is one. Sends no change. */
        void showChoice (const juce::var& storedPath);

        /** The name a stored path shows: the text after its last separator, without what follows
            the last full stop there. */
        static juce::String displayNameOf (const juce::String& storedPath);

        /** Item id to the full path of its file. */
        const std::unordered_map<int, juce::String>& getPaths() const noexcept { return pathsById; }

    private:
        void addEntries (juce::PopupMenu& menu, const std::vector<ImpulseResponseMenuEntry>& entries);
        void itemChosen();

        juce::ComboBox& box;
        CustomParameter impulsePath;
        int nextItemId = 1;
        std::unordered_map<int, juce::String> pathsById;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponseSelector)
    };
}
