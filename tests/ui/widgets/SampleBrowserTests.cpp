/*
 * Exercises the sample list and the button that shows a sample's name and position. Each record's
 * mute and solo values refer to properties of a state-tree node, so a click on a row writes
 * through to the tree, and the tests read the result there as well as in the widgets. Solo and
 * mute are coupled across rows, and the callbacks report a row index with the resulting state.
 * Simulated clicks use fixed pixel positions, so they depend on the button bounds that the layout
 * checks pin.
 */
#include "constants/ThemeCatalogue.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "ui/widgets/SampleBrowser.h"
#include "ui/widgets/SampleBrowserButton.h"

#include <gtest/gtest.h>

using vardel::SampleBrowser;
using vardel::test::DesktopMouse;

namespace
{
    constexpr int rowHeight = 40;

    /** A browser over four sample nodes of a state tree, on the desktop. */
    struct FourSamples : ::testing::Test
    {
        FourSamples()
        {
            juce::OwnedArray<SampleBrowser::Sample> records;
            for (int i = 0; i < 4; ++i)
            {
                juce::ValueTree node ("SAMPLE");
                node.setProperty ("name", "Take " + juce::String (i + 1), nullptr)
                    .setProperty ("path", "/samples/take" + juce::String (i + 1) + ".wav", nullptr)
                    .setProperty ("mute", false, nullptr)
                    .setProperty ("solo", false, nullptr);
                tree.appendChild (node, nullptr);

                auto* record = records.add (new SampleBrowser::Sample());
                record->name = node["name"];
                record->path = node["path"];
                record->index = i;
                // Bound to the node's property, not copied from it, so a change on either side
                // shows on the other.
                record->mute.referTo (node.getPropertyAsValue ("mute", nullptr));
                record->solo.referTo (node.getPropertyAsValue ("solo", nullptr));
            }

            browser = std::make_unique<SampleBrowser> (500, 4 * rowHeight, rowHeight, records);
            // The constructor takes the records out of the caller's array and leaves it empty.
            EXPECT_TRUE (records.isEmpty());
            browser->setSize (500, 4 * rowHeight);
            browser->onSoloChanged = [this] (int i, bool on) { solos.emplace_back (i, on); };
            browser->onMuteChanged = [this] (int i, bool on) { mutes.emplace_back (i, on); };
            browser->onRemoveClicked = [this] (int i) { removed.push_back (i); };
            mouse = std::make_unique<DesktopMouse> (*browser);
        }

        // The two buttons overlap: mute covers y 6 to 25 of a row and solo y 21 to 40. Offsets 15
        // and 33 both avoid the shared strip, so each click has one possible receiver. For row 2
        // they become 95 and 113.
        void clickMute (int row) { mouse->click ({ 12.0f, (float) (row * rowHeight + 15) }); }
        void clickSolo (int row) { mouse->click ({ 12.0f, (float) (row * rowHeight + 33) }); }

        std::vector<bool> property (const char* name) const
        {
            std::vector<bool> values;
            for (const auto& node : tree)
                values.push_back ((bool) node[name]);
            return values;
        }

        std::vector<bool> namesEnabled() const
        {
            std::vector<bool> values;
            for (int i = 0; i < browser->getNumRows(); ++i)
                values.push_back (browser->getRow (i)->nameButton.isEnabled());
            return values;
        }

        juce::ValueTree tree { "SAMPLES" };
        std::unique_ptr<SampleBrowser> browser;
        std::unique_ptr<DesktopMouse> mouse;
        std::vector<std::pair<int, bool>> solos, mutes;
        std::vector<int> removed;
    };

    using Flags = std::vector<bool>;
}

TEST_F (FourSamples, SoloingARowMutesTheOthersInTheTree)
{
    // The other three rows get muted, and a muted row has its name disabled. The click reports a
    // single solo change, though three mutes changed with it.
    clickSolo (2);
    EXPECT_EQ (property ("mute"), (Flags { true, true, false, true }));
    EXPECT_EQ (property ("solo"), (Flags { false, false, true, false }));
    EXPECT_EQ (namesEnabled(), (Flags { false, false, true, false }));
    EXPECT_TRUE (browser->getRow (2)->isSelected());
    EXPECT_EQ (solos, (std::vector<std::pair<int, bool>> { { 2, true } }));

    // Soloing another row moves the solo.
    clickSolo (0);
    EXPECT_EQ (property ("solo"), (Flags { true, false, false, false }));
    EXPECT_EQ (property ("mute"), (Flags { false, true, true, true }));

    // A second click on the soloed row ends the solo and unmutes every row.
    clickSolo (0);
    EXPECT_EQ (property ("mute"), (Flags { false, false, false, false }));
    EXPECT_EQ (namesEnabled(), (Flags { true, true, true, true }));
    EXPECT_EQ (solos.back(), (std::pair<int, bool> (0, false)));
}

TEST_F (FourSamples, AtLeastOneRowStaysUnmutedAndASoloedRowCannotBeMuted)
{
    clickMute (0);
    clickMute (1);
    clickMute (2);
    EXPECT_EQ (property ("mute"), (Flags { true, true, true, false }));
    EXPECT_EQ (namesEnabled(), (Flags { false, false, false, true }));

    // Row 3 is the last one unmuted, so the click is refused. The callback still fires, with the
    // state the row ended up in: (3, false).
    clickMute (3);
    EXPECT_EQ (property ("mute"), (Flags { true, true, true, false }));
    EXPECT_EQ (mutes.back(), (std::pair<int, bool> (3, false)));
    EXPECT_TRUE (browser->getRow (3)->nameButton.isEnabled());

    // Soloing unmutes row 1, which was muted above. A mute click on it is then refused and again
    // reported as false.
    clickSolo (1);
    clickMute (1);
    EXPECT_FALSE ((bool) tree.getChild (1)["mute"]);
    EXPECT_EQ (mutes.back(), (std::pair<int, bool> (1, false)));
}

TEST_F (FourSamples, SelectionAndRemoval)
{
    browser->selectSample (1);
    // With four rows the valid indices are 0 to 3. One below and one above must leave the
    // selection on row 1, not clear it.
    for (int bad : { -1, 4 })
    {
        browser->selectSample (bad);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (browser->getRow (i)->isSelected(), i == 1) << bad;
    }
    EXPECT_TRUE ((bool) browser->getRow (1)->nameButton.getProperties()["Cued"]);

    EXPECT_EQ (browser->getContent().getHeight(), 4 * rowHeight);
    // Rows are 7 pixels narrower than the browser, 500 - 7 = 493, and the fourth starts at 3 * 40
    // = 120.
    EXPECT_EQ (browser->getRow (3)->getBounds(), juce::Rectangle<int> (0, 120, 493, 40));
    EXPECT_EQ (browser->getRow (0)->muteButton.getBounds(), juce::Rectangle<int> (5, 6, 15, 19));
    EXPECT_EQ (browser->getRow (0)->soloButton.getBounds(), juce::Rectangle<int> (5, 21, 15, 19));
    EXPECT_EQ (browser->getRow (0)->removeButton.getBounds(), juce::Rectangle<int> (493 - 21, 3, 18, 34));
    EXPECT_EQ (browser->getViewport().getVerticalScrollBar().getComponentID(), "SamplerBrowserVertical");

    // The bounds are relative to the row, so one row height is added to reach browser coordinates:
    // the centre (481, 20) becomes (481, 60). The content is exactly as tall as the browser, so no
    // scroll offset enters.
    const auto removeAt = browser->getRow (1)->removeButton.getBounds().getCentre().toFloat();
    mouse->click (removeAt + juce::Point<float> (0.0f, (float) rowHeight));
    EXPECT_EQ (removed, std::vector<int> { 1 });
    EXPECT_EQ (browser->getNumRows(), 3);
}

TEST_F (FourSamples, HoveringAnEnabledNameShowsTheDotFaintly)
{
    clickMute (1);
    for (int row : { 0, 1 })
    {
        // Hover reads the pointer's real position, so the pointer goes there too.
        const juce::Point<float> position (200.0f, (float) (row * rowHeight + 20));
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (browser->localPointToGlobal (position));
        mouse->move (position);
        auto* item = browser->getRow (row);
        // Calling paint() directly draws the row without its child buttons, and the image starts
        // transparent, so alpha at the dot comes from the row itself. The inner scope ends the
        // Graphics before pixels are read.
        juce::Image image (juce::Image::ARGB, item->getWidth(), item->getHeight(), true);
        {
            juce::Graphics g (image);
            item->paint (g);
        }
        const auto dot = image.getPixelAt (482, 20);
        // Alpha 178 is about 70 percent of 255, with 3 either way allowed.
        if (row == 0)
            EXPECT_NEAR (dot.getAlpha(), 178, 3);
        else
            EXPECT_EQ (dot.getAlpha(), 0) << "a muted row shows no hover dot";
    }
}

TEST (SampleBrowser, EmptyBrowserHasNoRows)
{
    juce::OwnedArray<SampleBrowser::Sample> none;
    SampleBrowser browser (300, 100, 40, none);
    browser.setSize (300, 100);
    EXPECT_EQ (browser.getNumRows(), 0);
    // Without rows the content has no height, yet the ideal size is still 300 by 100.
    EXPECT_EQ (browser.getContent().getHeight(), 0);
    int w = 0, h = 0;
    browser.getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (300, 100));
}

TEST (SampleBrowserButton, CounterArrowsAndLayout)
{
    vardel::SampleBrowserButton button ("Rain Heavy 03");
    button.setSize (260, 24);
    EXPECT_EQ (button.counterLabel.getText(), "0 of 0");

    button.counterPosition = 3;
    button.counterTotal = 12;
    button.updateCounterText();
    EXPECT_EQ (button.counterLabel.getText(), "3 of 12");

    // Laid out from the right edge at 260: next ends at 258, previous at 242, which is 4 before
    // next, and the counter at 224, which is 6 before previous.
    EXPECT_EQ (button.nextButton.getBounds(), juce::Rectangle<int> (246, 6, 12, 12));
    EXPECT_EQ (button.previousButton.getBounds(), juce::Rectangle<int> (230, 6, 12, 12));
    EXPECT_EQ (button.counterLabel.getBounds(), juce::Rectangle<int> (174, 0, 50, 24));

    int next = 0, previous = 0, opened = 0;
    button.onNext = [&] { ++next; };
    button.onPrevious = [&] { ++previous; };
    button.onClick = [&] { ++opened; };
    DesktopMouse mouse (button);
    // The first two clicks hit the arrow centres, 246 + 6 and 230 + 6. Neither may also fire
    // onClick, so the one opening counted comes from the last click, on the button's own surface.
    mouse.click ({ 252.0f, 12.0f });
    mouse.click ({ 236.0f, 12.0f });
    mouse.click ({ 200.0f, 12.0f });     // on the counter: covered, does not open
    mouse.click ({ 60.0f, 12.0f });
    EXPECT_EQ (std::vector<int> ({ next, previous, opened }), std::vector<int> ({ 1, 1, 1 }));
}

TEST (SampleBrowserSnapshots, BrowserAndButtonUnderClassicAndHalloween)
{
    for (const auto& key : { vardel::constants::themeCatalogue().themeClassic, vardel::constants::themeCatalogue().themeHalloween })
    {
        VardelStudio_LookAndFeel laf;
        laf.setTheme (getTheme (key).colours);

        juce::OwnedArray<SampleBrowser::Sample> records;
        juce::ValueTree tree ("SAMPLES");
        for (int i = 0; i < 5; ++i)
        {
            juce::ValueTree node ("SAMPLE");
            node.setProperty ("mute", i == 3, nullptr).setProperty ("solo", false, nullptr);
            tree.appendChild (node, nullptr);
            auto* record = records.add (new SampleBrowser::Sample());
            record->name = "Footsteps Gravel Slow Walk Long Take " + juce::String (i + 1) + ".wav";
            record->index = i;
            record->mute.referTo (node.getPropertyAsValue ("mute", nullptr));
            record->solo.referTo (node.getPropertyAsValue ("solo", nullptr));
        }

        juce::Component panel;
        panel.setLookAndFeel (&laf);
        panel.setSize (500, 210);
        SampleBrowser browser (500, 160, 32, records);
        vardel::SampleBrowserButton button ("Footsteps Gravel Slow Walk Long Take 2.wav");
        panel.addAndMakeVisible (button);
        panel.addAndMakeVisible (browser);
        button.setBounds (10, 10, 300, 24);
        browser.setBounds (0, 44, 500, 160);
        // The position counts from 1 while row indices count from 0, so 2 goes with the selected
        // row 1.
        button.counterPosition = 2;
        button.counterTotal = 5;
        button.updateCounterText();
        browser.selectSample (1);

        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        // The panel paints no background, so its snapshot is laid over the popup menu colour
        // before it is written.
        juce::Image onBackground (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (onBackground);
            g.fillAll (laf.findColour (juce::PopupMenu::backgroundColourId));
            g.drawImageAt (image, 0, 0);
        }
        vardel::test::writeSnapshot (onBackground, "SampleBrowser_" + key);
        // y is 44 for the top of the browser, 32 for row 0 and 16 to the middle of row 1, so 92.
        // The pixel comes from the bare snapshot, so the added background cannot affect it.
        EXPECT_GT (image.getPixelAt (476 + 6, 44 + 32 + 16).getBlue(), 150) << "selection dot of row 1";
        // The panel lets go of laf before laf is destroyed, as JUCE asserts on a look-and-feel
        // that is still in use.
        panel.setLookAndFeel (nullptr);
    }
}
