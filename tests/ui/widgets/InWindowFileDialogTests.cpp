/*
 * Checks a file dialog that opens as a child of an existing window, with a backdrop behind it, and
 * not as a window of its own. A launch looks for the nearest FileDialogHost above the owner, or
 * else takes the owner's top-level component, puts backdrop and box there and tells the host if
 * there is one. Choosing or cancelling runs the completion and removes both. The helpers record
 * what the host and the completion were told, so the order and number of calls can be compared.
 */
#include "ui/widgets/InWindowFileDialog.h"

#include "support/InWindowDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using vardel::FileDialogHost;
using vardel::InWindowFileDialog;

namespace
{
    struct Host : juce::Component, FileDialogHost
    {
        juce::Component& getFileDialogParent() override { return *this; }
        void fileDialogShownChanged (bool shown) override { told.push_back (shown); }
        std::vector<bool> told;
    };

    // result has no value until the completion runs, so a cancelled dialog, which gives an empty
    // array, can be told from one that never answered.
    struct Opened
    {
        std::optional<juce::Array<juce::File>> result;
        int calls = 0;
    };

    // The completion keeps a reference to opened, so each test declares its Opened before the
    // dialog, to outlive it.
    InWindowFileDialog::Completion recordInto (Opened& opened)
    {
        return [&opened] (const juce::Array<juce::File>& chosen)
        {
            opened.result = chosen;
            ++opened.calls;
        };
    }

    constexpr int openFile = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
}

TEST (InWindowFileDialog, OpensInTheNearestHostFramedAndNoLargerThanIt)
{
    struct Case { int width, height; juce::Rectangle<int> expected; };
    // A box of 600 by 500 centred in 1200 by 900 starts at (600 / 2, 400 / 2), which is (300,
    // 200). It does not fit into 500 by 400, where a margin of 12 on each side leaves 476 by 376.
    const Case cases[] = {
        { 1200, 900, { 300, 200, 600, 500 } },   // the dialog's own size, centred
        { 500, 400, { 12, 12, 476, 376 } },      // a small window: the window less a margin
    };

    for (const auto& c : cases)
    {
        Host host;
        host.setSize (c.width, c.height);
        host.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::darkslateblue);
        // owner sits two levels below the host, so the search has to climb past panel, which hosts
        // nothing.
        juce::Component panel, owner;
        host.addAndMakeVisible (panel);
        panel.addAndMakeVisible (owner);

        Opened opened;
        InWindowFileDialog dialog;
        const auto folder = vardel::test::makeTemporaryFolder ("in-window-dialog");
        dialog.launch (&owner, "Pick one", folder, "*.wav", openFile, recordInto (opened));

        auto* box = vardel::test::findFileDialog (host);
        ASSERT_NE (box, nullptr) << c.width;
        EXPECT_FALSE (box->isOnDesktop());
        EXPECT_FALSE (box->isResizable());
        EXPECT_EQ (box->getBounds(), c.expected);
        EXPECT_EQ (box->getBackgroundColour(), juce::Colours::darkslateblue);
        EXPECT_EQ (box->getName(), "Pick one");

        auto* backdrop = vardel::test::componentBehind (*box);
        ASSERT_NE (backdrop, nullptr);
        EXPECT_EQ (backdrop, dialog.getBackdrop());
        EXPECT_EQ (backdrop->getBounds(), host.getLocalBounds());
        EXPECT_TRUE (backdrop->isVisible());
        EXPECT_EQ (host.told, std::vector<bool> { true });

        // A window that shrinks keeps the backdrop over all of it.
        host.setSize (c.width - 100, c.height - 100);
        EXPECT_EQ (backdrop->getBounds(), host.getLocalBounds());

        // Cancelling counts as an answer: the completion runs once, with no files, and the host
        // hears that the dialog is gone.
        vardel::test::cancelFileDialog (*box);
        EXPECT_EQ (host.told, (std::vector<bool> { true, false }));
        EXPECT_EQ (opened.calls, 1);
        ASSERT_TRUE (opened.result.has_value());
        EXPECT_TRUE (opened.result->isEmpty());
        EXPECT_EQ (vardel::test::findFileDialog (host), nullptr);
        EXPECT_EQ (dialog.getBackdrop(), nullptr);
    }
}

TEST (InWindowFileDialog, WithoutAHostItOpensInTheOwnersTopLevelComponentAndHandsOnTheChoice)
{
    juce::Component window, owner;
    window.setSize (900, 700);
    window.addAndMakeVisible (owner);

    const auto folder = vardel::test::makeTemporaryFolder ("in-window-dialog");
    const auto wanted = folder.getChildFile ("Rain.wav");
    ASSERT_TRUE (wanted.replaceWithText ("not audio, but a file"));

    // A path that is never chosen, so a callback that did not run cannot pass for one that did.
    juce::File chosen ("/never/told");
    InWindowFileDialog dialog;
    dialog.launchForFile (&owner, "Select file", folder, "*.wav", openFile, [&] (const juce::File& file) { chosen = file; });

    auto* box = vardel::test::findFileDialog (window);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (vardel::test::findFileDialog (owner), nullptr);
    EXPECT_NE (dialog.getBackdrop(), nullptr);
    EXPECT_EQ (vardel::test::componentBehind (*box), dialog.getBackdrop());

    ASSERT_TRUE (vardel::test::chooseInFileDialog (*box, wanted, false));
    EXPECT_EQ (chosen, wanted);
    // A dialog the chooser deleted leaves no backdrop holding the window's clicks.
    EXPECT_EQ (vardel::test::findFileDialog (window), nullptr);
    EXPECT_EQ (dialog.getBackdrop(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (InWindowFileDialog, ANewDialogReplacesTheOpenOneAndAHostThatStoppedHostingIsNotTold)
{
    struct LeavingHost : Host
    {
        void leave() { stopHostingFileDialogs(); }
    };

    LeavingHost host;
    host.setSize (800, 600);
    juce::Component owner;
    host.addAndMakeVisible (owner);

    Opened first, second;
    InWindowFileDialog dialog;
    dialog.launch (&owner, "First", {}, "*", openFile, recordInto (first));
    dialog.launch (&owner, "Second", {}, "*", openFile, recordInto (second));

    // Counts the boxes by hand, because a search returning one box would not reveal a second one
    // left behind.
    int boxes = 0;
    for (auto* child : host.getChildren())
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
        {
            ++boxes;
            EXPECT_EQ (box->getName(), "Second");
        }
    EXPECT_EQ (boxes, 1);
    // The second launch closes the first dialog before it opens its own, so the host hears shown,
    // hidden, shown.
    EXPECT_EQ (host.told, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (dialog.getTitle(), "Second");

    // After this, close() still removes the box but must not call the host, so told keeps its
    // three entries.
    host.leave();
    dialog.close();
    EXPECT_EQ (host.told, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (vardel::test::findFileDialog (host), nullptr);
}

TEST (InWindowFileDialog, ComesOverAViewThatIsAlwaysOnTopOfItsHost)
{
    // The editor's settings view is kept on top of the editor; a folder chooser opened from it
    // must come over it, backdrop and all, or it opens out of sight.
    Host host;
    host.setSize (1000, 700);
    // getComponentAt skips invisible components, and a plain JUCE component starts out invisible.
    host.setVisible (true);
    juce::Component settings, owner;
    // JUCE keeps always-on-top children in front of ordinary siblings, so being added later is not
    // enough to put the dialog above this view.
    settings.setAlwaysOnTop (true);
    host.addAndMakeVisible (settings);
    settings.setBounds (host.getLocalBounds());
    settings.addAndMakeVisible (owner);

    Opened opened;
    InWindowFileDialog dialog;
    dialog.launch (&owner, "Choose", vardel::test::makeTemporaryFolder ("in-window-dialog"), {}, openFile, recordInto (opened));

    auto* box = vardel::test::findFileDialog (host);
    ASSERT_NE (box, nullptr);
    const auto* atCentre = host.getComponentAt (box->getBounds().getCentre());
    EXPECT_TRUE (atCentre == box || box->isParentOf (atCentre));
    ASSERT_NE (dialog.getBackdrop(), nullptr);
    // (5, 5) lies outside the box, so the backdrop must be what is hit there, not settings.
    // Children with a higher index are further in front.
    EXPECT_EQ (host.getComponentAt (5, 5), dialog.getBackdrop());
    EXPECT_GT (host.getIndexOfChildComponent (dialog.getBackdrop()), host.getIndexOfChildComponent (&settings));

    vardel::test::cancelFileDialog (*box);
    EXPECT_EQ (host.getComponentAt (5, 5), &settings);
}
