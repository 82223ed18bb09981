#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vardel
{
/** A component that holds the in-window file dialogs of the components inside it: it gives
    the dialogs' parent and is told when one shows or goes (the editor hides its page views,
    native windows that would lie over a dialog). */
class FileDialogHost
{
public:
    virtual ~FileDialogHost() = default;

    virtual juce::Component& getFileDialogParent() = 0;
    virtual void fileDialogShownChanged (bool shown) = 0;

protected:
    /** A host that is going calls this first: the dialogs that go with it tell it nothing. */
    void stopHostingFileDialogs() { masterReference.clear(); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (FileDialogHost)
};

/** JUCE's own file dialog opened inside the window of the component that asks for it: in the
    nearest FileDialogHost around it, or else in its window's top-level component, over a dim
    backdrop, not resizable, in the alert window's colours and at most 600 x 500. One dialog
    at a time per object; its completion runs on the message thread. */
class InWindowFileDialog
{
public:
    using Completion = std::function<void (const juce::Array<juce::File>& chosen)>;
    /** Launches the chooser; tests replace it to answer without a dialog. */
    using Launcher = std::function<void (juce::FileChooser&, int flags, Completion)>;

    InWindowFileDialog() = default;
    ~InWindowFileDialog();

    /** Opens the dialog for owner (a plain desktop dialog when owner is null); the completion
        gets the chosen files, none when cancelled. */
    void launch (juce::Component* owner, const juce::String& title, const juce::File& start, const juce::String& patterns,
                 int flags, Completion completion);
    /** The same for one file: the completion gets an empty File when cancelled. */
    void launchForFile (juce::Component* owner, const juce::String& title, const juce::File& start, const juce::String& patterns,
                        int flags, std::function<void (const juce::File&)> completion);

    /** Takes the dialog out and tells its host. */
    void close();

    juce::FileChooser* getChooser() const noexcept { return chooser.get(); }
    /** The backdrop behind the showing dialog, if it was framed. */
    juce::Component* getBackdrop() const noexcept { return backdrop.get(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::File& getStart() const noexcept { return start; }

    static constexpr int defaultWidth = 600, defaultHeight = 500;

    Launcher launcher = launchAsync;
    static void launchAsync (juce::FileChooser& chooser, int flags, Completion completion);

    /** Where a dialog for owner goes: its nearest host, or else its top-level component. */
    static FileDialogHost* findHost (juce::Component& owner);

private:
    void frame (juce::Component& parent, juce::FileChooserDialogBox* box);
    void dropBackdrop();
    void shownChanged (bool shown);

    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::Component> backdrop;
    juce::WeakReference<FileDialogHost> host;
    bool hostToldShown = false;
    juce::String title;
    juce::File start;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InWindowFileDialog)
};
}
