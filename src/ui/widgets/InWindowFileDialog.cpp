/*
 * Opens JUCE's file dialog inside a window, puts a dimming backdrop behind it and keeps the host
 * informed. launch closes any earlier dialog, finds the parent, starts the chooser and then looks
 * for the dialog box that appeared among the parent's children, which frame sizes and backs. From
 * there the backdrop listens to the dialog, and its news reaches the host through shownChanged,
 * which passes on changes only. When files are chosen or the dialog is cancelled, the backdrop
 * goes first and the caller's completion runs after it.
 */
#include "ui/widgets/InWindowFileDialog.h"

namespace vardel
{
namespace
{
    /** Behind an in-window file dialog: dims the window and frames the dialog the way the
        product's alert boxes are framed; follows the dialog's bounds and visibility. */
    class DialogBackdrop : public juce::Component,
                           private juce::ComponentListener
    {
    public:
        explicit DialogBackdrop (juce::Component& dialogToFrame) : dialog (&dialogToFrame)
        {
            // Takes the clicks that miss the dialog, so that the views beneath it get none.
            setInterceptsMouseClicks (true, false);
            dialogToFrame.addComponentListener (this);
        }

        ~DialogBackdrop() override
        {
            // The dialog can be deleted before its backdrop, and then there is nothing left to
            // unregister from.
            if (auto* d = dialog.getComponent())
                d->removeComponentListener (this);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black.withAlpha (0.55f));
            auto* d = dialog.getComponent();
            if (d == nullptr)
                return;

            // One pixel larger on each side, so the outline shows around the dialog, which is
            // drawn above this component.
            const auto frame = d->getBounds().toFloat().expanded (1.0f);
            juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 18, {}).drawForRectangle (g, frame.toNearestInt());
            g.setColour (findColour (juce::AlertWindow::outlineColourId));
            g.drawRoundedRectangle (frame, 4.0f, 1.0f);
        }

        std::function<void (bool)> onShownChanged;

        void parentSizeChanged() override
        {
            if (auto* parent = getParentComponent())
                setBounds (parent->getLocalBounds());
        }

    private:
        // The frame is painted from the dialog's bounds, so it must be redrawn whenever they
        // change.
        void componentMovedOrResized (juce::Component&, bool, bool) override { repaint(); }
        void componentVisibilityChanged (juce::Component& c) override
        {
            setVisible (c.isVisible());
            if (onShownChanged)
                onShownChanged (c.isVisible());
        }

        // The chooser deletes its dialog once a file is chosen, without hiding it first: a
        // backdrop left showing would hold every click of the window.
        void componentBeingDeleted (juce::Component&) override
        {
            setVisible (false);
            if (onShownChanged)
                onShownChanged (false);
        }

        juce::Component::SafePointer<juce::Component> dialog;
    };

    // Finds the dialog box that is a child now but was not in the list taken earlier. Null when
    // the launcher added none, as with one that answers without a dialog.
    juce::FileChooserDialogBox* findNewDialog (juce::Component& parent, const juce::Array<juce::Component*>& before)
    {
        for (auto* child : parent.getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child); box != nullptr && ! before.contains (child))
                return box;
        return nullptr;
    }
}

InWindowFileDialog::~InWindowFileDialog()
{
    close();
}

FileDialogHost* InWindowFileDialog::findHost (juce::Component& owner)
{
    if (auto* own = dynamic_cast<FileDialogHost*> (&owner))
        return own;
    return owner.findParentComponentOfClass<FileDialogHost>();
}

void InWindowFileDialog::launchAsync (juce::FileChooser& fileChooser, int flags, Completion completion)
{
    fileChooser.launchAsync (flags, [done = std::move (completion)] (const juce::FileChooser& finished) { done (finished.getResults()); });
}

void InWindowFileDialog::launch (juce::Component* owner, const juce::String& titleToUse, const juce::File& startToUse,
                                 const juce::String& patterns, int flags, Completion completion)
{
    // Comes before host is replaced, so that the former host is the one told that its dialog went.
    close();
    title = titleToUse;
    start = startToUse;

    auto* foundHost = owner != nullptr ? findHost (*owner) : nullptr;
    host = foundHost;
    // A host decides the parent itself; without one it is the owner's top-level component. With no
    // owner the parent stays null and the dialog is not framed.
    auto* parent = foundHost != nullptr ? &foundHost->getFileDialogParent() : owner != nullptr ? owner->getTopLevelComponent() : nullptr;

    // Taken before the launch, so that a dialog box already open in the same parent is not
    // mistaken for the new one.
    juce::Array<juce::Component*> before;
    if (parent != nullptr)
        before = parent->getChildren();

    // JUCE's own dialog with a parent: it takes the window's look and stays inside it.
    chooser = std::make_unique<juce::FileChooser> (title, start, patterns, false, false, parent);
    // The frame goes before the completion runs: what it opens next shows unhidden.
    launcher (*chooser, flags, [weak = juce::WeakReference<InWindowFileDialog> (this), done = std::move (completion)] (const juce::Array<juce::File>& chosen)
    {
        // This object may be gone by the time the chooser answers. The weak reference then skips
        // the backdrop, and the completion still gets its files.
        if (auto* dialog = weak.get())
            dialog->dropBackdrop();
        done (chosen);
    });

    if (parent != nullptr)
        frame (*parent, findNewDialog (*parent, before));
}

void InWindowFileDialog::launchForFile (juce::Component* owner, const juce::String& titleToUse, const juce::File& startToUse,
                                        const juce::String& patterns, int flags, std::function<void (const juce::File&)> completion)
{
    launch (owner, titleToUse, startToUse, patterns, flags, [done = std::move (completion)] (const juce::Array<juce::File>& chosen)
    {
        done (chosen.isEmpty() ? juce::File() : chosen.getFirst());
    });
}

void InWindowFileDialog::frame (juce::Component& parent, juce::FileChooserDialogBox* box)
{
    if (box == nullptr)
        return;

    // Over every view of the window, those kept on top of it too (the editor's settings).
    box->setAlwaysOnTop (true);
    box->toFront (false);
    box->setResizable (false, false);
    box->setBackgroundColour (parent.findColour (juce::AlertWindow::backgroundColourId));
    auto area = parent.getLocalBounds();
    // Leaves a margin of 12 on each side where there is room. A parent of 800 x 600 leaves 776 x
    // 576, so the dialog gets its full 600 x 500; one of 500 x 400 gives a dialog of 476 x 376.
    if (area.getWidth() > 24 && area.getHeight() > 24)
        area = area.reduced (12);
    box->setBounds (area.withSizeKeepingCentre (juce::jmin (defaultWidth, area.getWidth()), juce::jmin (defaultHeight, area.getHeight())));

    auto newBackdrop = std::make_unique<DialogBackdrop> (*box);
    // Capturing this relies on the backdrop being owned here and dropped in close, which the
    // destructor calls.
    newBackdrop->onShownChanged = [this] (bool shown) { shownChanged (shown); };
    newBackdrop->setBounds (parent.getLocalBounds());
    newBackdrop->setAlwaysOnTop (true);
    parent.addAndMakeVisible (*newBackdrop);
    // Both are kept on top of the other views, so their own order has to be set: the dialog above,
    // the backdrop right behind.
    newBackdrop->toBehind (box);
    backdrop = std::move (newBackdrop);
    shownChanged (true);
}

void InWindowFileDialog::shownChanged (bool shown)
{
    // Hiding, deletion and dropBackdrop can each report the same end of a dialog; the host hears
    // of it once.
    if (shown == hostToldShown)
        return;

    // Set before the host is called, so that a call coming back from the host already sees the new
    // state.
    hostToldShown = shown;
    if (auto* h = host.get())
        h->fileDialogShownChanged (shown);
}

void InWindowFileDialog::dropBackdrop()
{
    backdrop.reset();
    shownChanged (false);
}

void InWindowFileDialog::close()
{
    // The backdrop goes first and stops listening while the dialog still exists, so destroying the
    // chooser does not call back into it.
    dropBackdrop();
    chooser.reset();
}
}
