/*
 * Checks the component that holds the perform, edit and library views as tabs without a visible
 * tab bar and shows the one chosen by the editor's mode value. The factories build marker views in
 * place of the real ones, which write their creation and deletion to a shared log and count
 * resizes and visibility changes. Tests change the mode through the fixture, which pumps so that
 * the value's listener runs, and then ask which views show. Further tests cover unset factories,
 * the library callbacks and snapshots under a top bar.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "support/TestCorpusAnalysis.h"
#include "support/ThemedSnapshots.h"
#include "views/SwitchModeTabbedComponent.h"
#include "views/TopBarButtons.h"

#include <gtest/gtest.h>

using vardel::SwitchModeTabbedComponent;

namespace
{
    /** A view that records what happens to it in a shared log. */
    struct MarkerView : juce::Component
    {
        MarkerView (juce::String viewName, juce::StringArray& logToUse, juce::Colour colourToUse)
            : log (logToUse), colour (colourToUse)
        {
            setName (viewName);
            log.add ("made " + viewName);
        }

        // The log is held by reference, so it must outlive the view; the fixture owns it, while
        // the switchers are local to the tests.
        ~MarkerView() override { log.add ("deleted " + getName()); }

        void resized() override { ++resizes; }
        void visibilityChanged() override { ++visibilityChanges; }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (colour);
            g.setColour (juce::Colours::white);
            g.drawText (getName(), getLocalBounds().removeFromBottom (40), juce::Justification::centred);
        }

        juce::StringArray& log;
        juce::Colour colour;
        int resizes = 0;
        int visibilityChanges = 0;
    };

    struct SwitcherFixture : ::testing::Test
    {
        // The lambdas also check that the switcher passes on the processor's own web manager and
        // package manager. They use EXPECT because an ASSERT returns without a value, which does
        // not compile in a function that returns a view.
        SwitchModeTabbedComponent::ViewFactories factories()
        {
            SwitchModeTabbedComponent::ViewFactories made;
            made.createEditModeView = [this] (VardelStudioAudioProcessor&)
            { return std::make_unique<MarkerView> ("edit", log, juce::Colour (0xff2b4a6f)); };
            made.createPerformModeView = [this] (VardelStudioAudioProcessor&, WebManager& web)
            {
                EXPECT_EQ (&web, &processor.webManager);
                return std::make_unique<MarkerView> ("perform", log, juce::Colour (0xff3f6b3a));
            };
            made.createContentLibraryView = [this] (WebManager&, std::shared_ptr<PackageManager> packages)
            {
                EXPECT_EQ (packages, processor.getPackageManager());
                return std::make_unique<MarkerView> ("library", log, juce::Colour (0xff6b3a5e));
            };
            return made;
        }

        /** Writes the editor's mode; Value listeners hear of it on the message loop. */
        void setMode (const juce::var& mode)
        {
            modeValue = mode;
            vardel::test::pumpMessagesUntil ([] { return false; }, 20);
        }

        std::unique_ptr<SwitchModeTabbedComponent> makeSwitcher()
        {
            return std::make_unique<SwitchModeTabbedComponent> (processor, processor.webManager, modeValue, factories());
        }

        /** The names of the views that show, in page order. */
        static juce::StringArray showing (const SwitchModeTabbedComponent& switcher)
        {
            juce::StringArray names;
            // Being visible is not enough: a view that is not a child of the switcher does not
            // show, whatever its own flag says.
            for (auto* view : { switcher.performModeView.get(), switcher.editModeView.get(), switcher.contentLibraryView.get() })
                if (view->isVisible() && view->getParentComponent() == &switcher)
                    names.add (view->getName());
            return names;
        }

        VardelStudioAudioProcessor processor;
        juce::Value modeValue { processor.getEditorModeValue() };
        juce::StringArray log;
    };
}

TEST_F (SwitcherFixture, BuildsTheViewsAsHiddenTabsAndShowsTheCurrentMode)
{
    modeValue = 1;
    auto switcher = makeSwitcher();

    // Creation order, edit first, differs from the page order, where perform comes first.
    EXPECT_EQ (log, juce::StringArray ({ "made edit", "made perform", "made library" }));
    EXPECT_EQ (switcher->getComponentID(), "Switch Mode");
    EXPECT_EQ (switcher->getName(), "Switch Mode");
    EXPECT_EQ (switcher->getTabBarDepth(), 0);
    EXPECT_EQ (switcher->getTabbedButtonBar().getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    EXPECT_EQ (switcher->getTabNames(), juce::StringArray ({ "Perform Mode", "Edit Mode", "Content Library" }));
    EXPECT_EQ (switcher->getTabContentComponent (0), switcher->performModeView.get());
    EXPECT_EQ (switcher->getTabContentComponent (2), switcher->contentLibraryView.get());

    // Both start as the opposite of what is expected, so the checks fail if the call leaves them
    // unwritten.
    bool clicksSelf = true, clicksChildren = false;
    switcher->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_TRUE (clicksChildren);

    // Selected before the constructor returned.
    EXPECT_EQ (switcher->getCurrentTabIndex(), 1);
    EXPECT_EQ (showing (*switcher), juce::StringArray ({ "edit" }));
    EXPECT_TRUE (switcher->modeValue.refersToSameSourceAs (processor.getEditorModeValue()));
}

TEST_F (SwitcherFixture, FollowsTheModeValueAndShowsNothingOutsideTheModes)
{
    auto switcher = makeSwitcher();
    switcher->setSize (1144, 614);

    struct Case { juce::var mode; int index; const char* shown; };
    // The values 3 and -1 match no mode and give index -1, with no content and nothing showing.
    // Valid modes stand between them, to show that the switcher recovers from having no tab. The
    // text "1" counts as the number 1.
    const Case cases[] = {
        { 0, 0, "perform" }, { 2, 2, "library" }, { 1, 1, "edit" }, { 3, -1, "" },
        { 0, 0, "perform" }, { -1, -1, "" }, { 2, 2, "library" }, { juce::var ("1"), 1, "edit" },
    };

    for (const auto& c : cases)
    {
        setMode (c.mode);
        SCOPED_TRACE (c.mode.toString());
        EXPECT_EQ (switcher->getCurrentTabIndex(), c.index);
        EXPECT_EQ (showing (*switcher).joinIntoString (","), juce::String (c.shown));
        EXPECT_EQ (switcher->getCurrentContentComponent() == nullptr, c.index < 0);
    }
}

TEST_F (SwitcherFixture, WritingTheSameModeTwiceChangesNothing)
{
    modeValue = 1;
    auto switcher = makeSwitcher();
    auto& edit = static_cast<MarkerView&> (*switcher->editModeView);
    // Noted after construction, which may itself have changed the visibility, so that later
    // changes alone are measured.
    const auto changes = edit.visibilityChanges;
    const auto bounds = edit.getBounds();

    // The same number, then the same mode as text (which does notify).
    setMode (1);
    // juce::Value compares type as well as content, so text after a number is a change and reaches
    // the listener. The switcher must then see that the mode is still 1 and leave the view alone.
    setMode (juce::var ("1"));
    EXPECT_EQ (edit.visibilityChanges, changes);
    EXPECT_EQ (edit.getBounds(), bounds);
    EXPECT_EQ (showing (*switcher), juce::StringArray ({ "edit" }));
}

TEST_F (SwitcherFixture, ResizingLaysOutEveryViewAndDestructionDeletesInReverse)
{
    auto switcher = makeSwitcher();
    std::array<int, 3> before {};
    std::array<MarkerView*, 3> marker { static_cast<MarkerView*> (switcher->performModeView.get()),
                                        static_cast<MarkerView*> (switcher->editModeView.get()),
                                        static_cast<MarkerView*> (switcher->contentLibraryView.get()) };
    // Construction may already have resized the views, so the counts are compared with these and
    // not with zero.
    for (size_t i = 0; i < 3; ++i)
        before[i] = marker[i]->resizes;

    switcher->setSize (1144, 614);
    // Hidden views must be laid out too, not just the current one, so that switching later shows a
    // view of the right size.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT (marker[i]->resizes, before[i]) << marker[i]->getName();
    // The tab bar has depth 0 and takes no room, so the page gets the full 614.
    EXPECT_EQ (switcher->performModeView->getBounds(), juce::Rectangle<int> (0, 0, 1144, 614));

    log.clear();
    switcher.reset();
    // Deletion runs backwards through the page order perform, edit, library. It is not the reverse
    // of creation, which would delete perform before edit.
    EXPECT_EQ (log, juce::StringArray ({ "deleted library", "deleted edit", "deleted perform" }));

    // No longer listening: a later mode change reaches nothing.
    setMode (2);
}

TEST_F (SwitcherFixture, UnsetFactoriesGiveEmptyViewsAndTheLibraryCallbacksAreHandedOn)
{
    // Built without factories: the three views must still exist, and the two setters must accept
    // callbacks although no hook is there to receive them.
    SwitchModeTabbedComponent bare (processor, processor.webManager, modeValue);
    EXPECT_NE (bare.performModeView, nullptr);
    EXPECT_NE (bare.editModeView, nullptr);
    EXPECT_NE (bare.contentLibraryView, nullptr);
    bare.setOnOpenLibrarySettings ([] {});
    bare.setOnDownloadsActiveChanged ([] (bool) {});

    auto made = factories();
    juce::Component* givenTo = nullptr;
    std::function<void()> openSettings;
    std::function<void (bool)> downloadsActive;
    // The hooks stand in for the library view: they keep the callbacks they are handed, so that
    // the test can fire them as the library would.
    made.setOnOpenLibrarySettings = [&] (juce::Component& library, std::function<void()> callback)
    {
        givenTo = &library;
        openSettings = std::move (callback);
    };
    made.setOnDownloadsActiveChanged = [&] (juce::Component&, std::function<void (bool)> callback) { downloadsActive = std::move (callback); };

    SwitchModeTabbedComponent switcher (processor, processor.webManager, modeValue, made);
    int opened = 0;
    bool active = false;
    switcher.setOnOpenLibrarySettings ([&] { ++opened; });
    switcher.setOnDownloadsActiveChanged ([&] (bool a) { active = a; });
    EXPECT_EQ (givenTo, switcher.contentLibraryView.get());
    // Calling an empty std::function throws, so the test stops here if a hook was not used.
    ASSERT_TRUE (openSettings && downloadsActive);
    openSettings();
    downloadsActive (true);
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (active);
}

TEST_F (SwitcherFixture, SnapshotsOfTheThreeModesWithTheTopBarButtons)
{
    // The switcher under a top bar with the five buttons, as the editor places them.
    struct Frame : juce::Component
    {
        void resized() override
        {
            // Five buttons 28 wide at steps of 40: x runs 700, 740, 780, 820, 860.
            int x = 700;
            for (auto* button : buttons)
            {
                button->setBounds (x, 10, 28, 28);
                x += 40;
            }
            // The pointer is not owned and is null until the test sets it, so a resize before that
            // places the buttons alone.
            if (switcher != nullptr)
                switcher->setBounds (getLocalBounds().withTrimmedTop (48));
        }

        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }

        vardel::PerformModeButton perform;
        vardel::EditModeButton edit;
        vardel::ContentLibraryButton library;
        vardel::LearnPageButton learn;
        vardel::PresetBrowserButton browser;
        std::array<juce::Component*, 5> buttons { &browser, &perform, &edit, &library, &learn };
        SwitchModeTabbedComponent* switcher = nullptr;
    };

    auto switcher = makeSwitcher();
    Frame frame;
    for (auto* button : frame.buttons)
        frame.addAndMakeVisible (button);
    frame.addAndMakeVisible (*switcher);
    // Set before setSize, whose resized call then gives the switcher the 1144 by 614 left under
    // the 48 high bar.
    frame.switcher = switcher.get();
    frame.setSize (1144, 662);

    const char* names[] = { "perform", "edit", "library" };
    for (int mode = 0; mode < 3; ++mode)
    {
        setMode (mode);
        // The button states vary with the mode, so the snapshots show the browser active in mode
        // 0, the library active in mode 2, and the update mark in both but not in mode 1.
        frame.browser.setActive (mode == 0);
        frame.library.setActive (mode == 2);
        frame.library.setUpdateAvailable (mode != 1);
        const auto images = vardel::test::writeThemedSnapshots (frame, juce::String ("switch-mode-") + names[mode]);
        ASSERT_EQ (images.size(), 2);
        // The current view fills the area below the top bar.
        const auto colour = static_cast<MarkerView*> (switcher->getCurrentContentComponent())->colour;
        // The point (20, 300) lies below the bar, which ends at 48, and above the view's name,
        // drawn in the bottom 40 from 622 on, so it shows plain fill colour.
        EXPECT_EQ (images[0].getPixelAt (20, 300), colour);
        EXPECT_EQ (images[1].getPixelAt (20, 300), colour);
    }

    // The switcher belongs to the unique_ptr and not to the frame, so it is taken out while both
    // are still alive.
    frame.removeChildComponent (switcher.get());
}
