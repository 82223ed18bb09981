/*
 * Checks the convolution reverb's panel: the box of impulse responses, the knobs, the bypass
 * toggle and the layout. The fixture points the studio root at a test folder and creates the
 * module there; each test then writes the response files it needs before it opens the panel. The
 * module's ImpulsePath property is the shared state: a choice in the box writes it, and a change
 * to it from elsewhere updates the box.
 */
#include "constants/ModuleTypes.h"
#include "modules/ModulePanelRig.h"
#include "modules/VwidgetGUI_ConvolutionReverb.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vardel;

namespace
{
    class ReverbPanel : public ::testing::Test
    {
    protected:
        /** Writes short responses under the factory content's "IRs" folder. */
        void writeResponses (std::initializer_list<const char*> names)
        {
            for (const auto* name : names)
                test::writeWav (irs.getChildFile (name), 48000.0, 1, 10, [] (int, int) { return 0.1f; });
        }

        // Dereferenced without a check, so the module has to have an ImpulsePath parameter.
        CustomParameter& impulsePath() { return *module.getCustomParameter ("ImpulsePath"); }

        /** The item ids of the box in menu order, sub-menus included, with their texts. */
        static juce::StringArray itemsOf (juce::ComboBox& box)
        {
            // The iterator's second argument makes it enter sub-menus. Entries with id 0, such as
            // sub-menu headings, cannot be chosen and are left out. An entry reads like "2 b".
            juce::StringArray items;

            for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
                if (it.getItem().itemID != 0)
                    items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

            return items;
        }

        static juce::StringArray subMenusOf (juce::ComboBox& box)
        {
            // Stays on the top level, so a folder nested in another would not be listed.
            juce::StringArray names;

            for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
                if (it.getItem().subMenu != nullptr)
                    names.add (it.getItem().text);

            return names;
        }

        // Members are initialised in this order and depend on it: the root has to be in place
        // before the response folder is looked up, and the rig has to exist before it creates the
        // module.
        test::ScopedStudioRoot root;
        const juce::File irs { getImpulseResponseFolder() };
        test::PanelHost rig;
        Vwidget& module { rig.create (types::ConvolutionReverb) };
    };
}

TEST_F (ReverbPanel, TheBoxListsTheFactoryResponsesAndAChoiceWritesImpulsePath)
{
    // Makes sure the folder lies inside the test root before anything is written to it.
    ASSERT_TRUE (irs.getFullPathName().startsWith (root.getRoot().getFullPathName()));
    // The names cover the listing rules: the extension's case does not matter, .aif is taken but
    // .aiff is not, and a file directly in the top folder is left out.
    writeResponses ({ "Halls/A.wav", "Halls/b.WAV", "Halls/c.aiff", "Plates/D.aif", "top.wav" });

    auto& panel = rig.panelOf<VwidgetGUI_ConvolutionReverb> (module);
    EXPECT_EQ (subMenusOf (panel.impulseBox), juce::StringArray ({ "Halls  >", "Plates  >" }));
    // Ids start at 1 and run on across the folders, so D is 3 although it is the first entry of
    // its own sub-menu.
    EXPECT_EQ (itemsOf (panel.impulseBox), juce::StringArray ({ "1 A", "2 b", "3 D" }));
    EXPECT_TRUE (panel.impulseBox.getText().isEmpty());

    // The synchronous notification runs the panel's handler before the call returns, so the path
    // can be checked at once.
    panel.impulseBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (impulsePath().getValue().toString(), irs.getChildFile ("Halls/b.WAV").getFullPathName());
    EXPECT_EQ (panel.impulseBox.getText(), "b");

    // A path set elsewhere (a preset) shows by its file name.
    impulsePath().node.setProperty (impulsePath().property, irs.getChildFile ("Plates/D.aif").getFullPathName(), nullptr);
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 3);
}

TEST_F (ReverbPanel, TwoResponsesOfOneNameSelectTheFirstAndKeepThePath)
{
    writeResponses ({ "Halls/Room.wav", "Plates/Room.wav" });
    const auto second = irs.getChildFile ("Plates/Room.wav").getFullPathName();
    // Set before the panel exists, so the panel has to pick up the stored path when it opens.
    impulsePath().node.setProperty (impulsePath().property, second, nullptr);

    auto& panel = rig.panelOf<VwidgetGUI_ConvolutionReverb> (module);
    EXPECT_EQ (panel.impulseBox.getText(), "Room");
    // The box finds its entry by the displayed name, and both files show as "Room", so the first
    // one is marked. That must not write back, or opening the panel would replace the Plates path
    // with the Halls one.
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 1);
    EXPECT_EQ (impulsePath().getValue().toString(), second);

    // Choosing the second writes its own path, and the box marks the first again.
    panel.impulseBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (impulsePath().getValue().toString(), second);
    panel.impulseBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (impulsePath().getValue().toString(), irs.getChildFile ("Halls/Room.wav").getFullPathName());
}

TEST_F (ReverbPanel, WithoutTheFolderTheBoxIsEmptyAndStillShowsTheStoredName)
{
    // No test file has been written, so the folder must not exist yet.
    ASSERT_FALSE (irs.exists());
    // Backslashes have to count as separators on every platform, and only the last extension is
    // dropped, which leaves "Big.Hall".
    impulsePath().node.setProperty (impulsePath().property, "C:\\Users\\x\\My IRs\\Big.Hall.wav", nullptr);

    auto& panel = rig.panelOf<VwidgetGUI_ConvolutionReverb> (module);
    EXPECT_EQ (panel.impulseBox.getNumItems(), 0);
    EXPECT_EQ (panel.impulseBox.getText(), "Big.Hall");
    // Id 0 is the ComboBox's value for no selection; the name is shown as plain text.
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 0);
}

TEST_F (ReverbPanel, StoredNamesTable)
{
    // Only a dot after the last separator starts an extension, so "IRs.old/Hall" stays "Hall". A
    // name that is nothing but an extension becomes empty.
    const std::pair<const char*, const char*> cases[] {
        { "", "" },
        { "/data/IRs/Halls/Hall.wav", "Hall" },
        { "/data/IRs/Halls/Hall", "Hall" },
        { "/data/IRs/Halls/Big.Hall.wav", "Big.Hall" },
        { "/data/IRs.old/Hall", "Hall" },
        { ".wav", "" },
    };

    for (const auto& [stored, shown] : cases)
        EXPECT_EQ (ImpulseResponseSelector::displayNameOf (stored), shown) << stored;
}

TEST_F (ReverbPanel, KnobsBypassAndStripLayout)
{
    auto& panel = rig.panelOf<VwidgetGUI_ConvolutionReverb> (module);

    for (const auto& [knob, id] : { std::pair { &panel.mixSlider, "Mix" }, { &panel.wetGainSlider, "WetGain" }, { &panel.predelaySlider, "Predelay" } })
    {
        // The second element of the label's drag description carries the parameter id, so this
        // shows that each knob is tied to the right parameter.
        EXPECT_EQ (knob->label.dragDescription[1].toString(), id);
        test::expectTwoWayBinding (module, id, knob->slider);
    }

    panel.bypassToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module.getParameter ("Bypass")->getDenormalisedValue(), 1.0f);

    // The box takes 0.8 of the panel's own width, the toggle the rest of the strip; the knobs
    // run Predelay, WetGain, Mix.
    panel.setSize (300, 150);
    // The box is 0.8 * 300 = 240 wide from x = 5. The toggle starts at 245 and gets the remaining
    // 50 up to the right margin at 295.
    EXPECT_EQ (panel.impulseBox.getBounds(), juce::Rectangle<int> (5, 25, 240, 30));
    EXPECT_EQ (panel.bypassToggle.getBounds(), juce::Rectangle<int> (245, 25, 50, 30));
    EXPECT_LT (panel.predelaySlider.getX(), panel.wetGainSlider.getX());
    EXPECT_LT (panel.wetGainSlider.getX(), panel.mixSlider.getX());
    // The strip ends at 25 + 30 = 55, so the knobs start 2 pixels below it.
    EXPECT_EQ (panel.mixSlider.getY(), 57);
}

TEST_F (ReverbPanel, APathWrittenOnAnotherThreadIsShownFromTheMessageThreadConcurrency)
{
    writeResponses ({ "Halls/A.wav" });
    auto& panel = rig.panelOf<VwidgetGUI_ConvolutionReverb> (module);

    std::thread writer ([this] { impulsePath().node.setProperty (impulsePath().property, irs.getChildFile ("Halls/A.wav").getFullPathName(), nullptr); });
    // After the join the path is certainly written, yet the box is still empty because this thread
    // has handled no messages since. The update therefore waits for the message thread and does
    // not touch the box from the writer.
    writer.join();
    EXPECT_TRUE (panel.impulseBox.getText().isEmpty());

    // Handles messages until the box shows the entry, for at most 2000 ms.
    EXPECT_TRUE (test::pumpMessagesUntil ([&panel] { return panel.impulseBox.getSelectedId() == 1; }, 2000));
}
