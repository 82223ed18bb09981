#include "editor/EditorMenuFixture.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
    /** The events the views sent whose line starts with that name. */
    juce::StringArray linesOf (const FakeViewFactory& factory, const juce::String& name)
    {
        juce::StringArray lines;
        for (const auto& line : factory.events)
            if (line == name || line.startsWith (name + " "))
                lines.add (line);
        return lines;
    }

    /** A shown editor over the real menu hooks, with no welcome walkthrough over the pages. */
    class EditorFileDrop : public MenuEditor
    {
    protected:
        void SetUp() override
        {
            MenuEditor::SetUp();
            SettingsStore::getInstance().setValue (juce::Identifier (settings_keys::show_welcome_screen), false);
        }
    };
}

// Another program's drop comes to the editor's window, as the window's own drop: over the
// preset-browser page it is offered to that page with the page's own coordinates, over the
// current-preset page nothing takes it.
TEST_F (EditorFileDrop, FilesDroppedOnThePresetBrowserPageAreOfferedToThatPage)
{
    ASSERT_TRUE (waitForStartupLoad (*processor));
    auto& e = open (false);
    e.addToDesktop (0);
    e.setVisible (true);
    bothPagesReady();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* browser = e.getPresetBrowserView();
    auto* current = e.getCurrentPresetView();
    ASSERT_TRUE (browser->isVisible() && ! browser->getBounds().isEmpty());
    ASSERT_TRUE (current->isVisible() && ! current->getBounds().isEmpty());

    const auto drop = [&] (juce::Point<int> at)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = { "/tmp/Harbour at dusk.png" };
        info.position = at;
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
        pumpMessagesUntil ([] { return false; }, 100);
    };

    drop (e.getLocalArea (current, current->getLocalBounds()).getCentre());
    EXPECT_TRUE (linesOf (factory, "filesDropped").isEmpty()) << factory.events.joinIntoString ("\n");

    const juce::Point<int> inPage { 30, 45 };
    drop (e.getLocalPoint (browser, inPage));
    const auto offers = linesOf (factory, "filesDropped");
    ASSERT_EQ (offers.size(), 1) << factory.events.joinIntoString ("\n");
    const auto detail = juce::JSON::parse (offers[0].fromFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ ((int) detail["x"], inPage.x);
    EXPECT_EQ ((int) detail["y"], inPage.y);
}
