#pragma once

#include "support/TestCorpusAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel::test
{
    /** The file dialog JUCE put into the parent, if there is one. */
    inline juce::FileChooserDialogBox* findFileDialog (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                return box;
        return nullptr;
    }

    inline juce::FileBrowserComponent* findFileBrowser (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
                return browser;
            if (auto* inside = findFileBrowser (*child))
                return inside;
        }
        return nullptr;
    }

    /** The component just behind the dialog in its parent: where its backdrop lies. */
    inline juce::Component* componentBehind (juce::Component& dialog)
    {
        auto* parent = dialog.getParentComponent();
        const auto index = parent != nullptr ? parent->getIndexOfChildComponent (&dialog) : -1;
        return index > 0 ? parent->getChildComponent (index - 1) : nullptr;
    }

    /** What the dialog's Cancel button does: it hides the dialog, and the modal manager
        (off screen it sees no change) ends its modal state; the chooser's completion runs. */
    inline void cancelFileDialog (juce::FileChooserDialogBox& box)
    {
        box.setVisible (false);
        box.exitModalState (0);
        pumpMessagesUntil ([] { return false; }, 30);
    }

    /** Picks the file (or folder) in the dialog as the user would, then its Open or Save
        button; the chooser's completion runs. False when the dialog never offered it. */
    inline bool chooseInFileDialog (juce::FileChooserDialogBox& box, const juce::File& chosen, bool folder)
    {
        auto* browser = findFileBrowser (box);
        if (browser == nullptr)
            return false;

        // A folder is the list's root with no name typed. A list that only selects (several
        // items) drops a pending selection when it has read the new folder: the name is given
        // again until the list holds it.
        browser->setRoot (folder ? chosen : chosen.getParentDirectory());
        const auto name = folder ? juce::String() : chosen.getFileName();
        if (! pumpMessagesUntil ([&]
                                 {
                                     browser->setFileName (name);
                                     return browser->getNumSelectedFiles() > 0 && browser->getSelectedFile (0) == chosen;
                                 }, 3000))
            return false;

        box.exitModalState (1);
        pumpMessagesUntil ([] { return false; }, 30);
        return true;
    }
}
