/*
 * Builds alert windows through two look-and-feels and checks their size, button row, icon column
 * and stored properties, then runs real modal boxes to check what clicks and Escape return. The
 * layout tests never show a window: they read button positions or probe pixels of an offscreen
 * snapshot. The associated component carries size, justification and custom icon into an alert as
 * properties, so these must be set before the alert is created. The two modal tests need a display
 * and skip without one.
 */
#include "constants/AlertCatalogue.h"
#include "support/TestCorpusAnalysis.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
using vardel::constants::AlertInfo;

// Takes ownership of the raw pointer the look-and-feel returns. The const StringArray gives an
// empty string for an index past its end, so a list of one or two captions is fine; buttons.size()
// tells the look-and-feel how many count.
std::unique_ptr<juce::AlertWindow> createAlert (juce::LookAndFeel& laf, const juce::String& title, juce::MessageBoxIconType icon,
                                                const juce::StringArray& buttons, juce::Component* associated = nullptr)
{
    return std::unique_ptr<juce::AlertWindow> (laf.createAlertWindow (title, "Message", buttons[0], buttons[1], buttons[2], icon,
                                                                      buttons.size(), associated));
}

// The green rectangle fills the whole view box, so a probe anywhere inside the drawn icon reads
// exactly 0xff00ff00.
const char* const squareIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60"><rect width="60" height="60" fill="#00FF00"/></svg>)";

/** Clicks one button of the modal alert once it is up. */
class ModalClicker : private juce::Timer
{
public:
    // Create the clicker before the call that runs the modal loop: that call blocks, and the timer
    // fires from inside its message loop.
    explicit ModalClicker (int buttonIndex) : index (buttonIndex) { startTimer (50); }

private:
    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        // A tick may come before the alert is modal. The cast then gives null and the timer simply
        // tries again 50 ms later.
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
        {
            // triggerClick works asynchronously, so the timer stops first; another tick could
            // otherwise click a second time before the alert has closed.
            stopTimer();
            getAlertTextButtons (*alert)[index]->triggerClick();
        }
    }

    int index;
};
}

TEST (AlertWindows, SizeRuleButtonWidthsAndComponentIds)
{
    VardelStudioAlertWindow::LAF laf;
    juce::Component associated;

    // Without a catalogue entry or size properties the alert falls back to 400 x 300.
    EXPECT_EQ (createAlert (laf, "Not in the catalogue", juce::MessageBoxIconType::NoIcon, { "OK" })->getBounds().getWidth(), 400);
    EXPECT_EQ (createAlert (laf, "Not in the catalogue", juce::MessageBoxIconType::NoIcon, { "OK" })->getHeight(), 300);

    // This size applies to "Sample Removal" but not to "Manage Library Assets", whose catalogue
    // entry takes precedence although the same component is passed.
    associated.getProperties().set ("AlertWidth", 440);
    associated.getProperties().set ("AlertHeight", 172);
    const auto sized = createAlert (laf, "Sample Removal", juce::MessageBoxIconType::NoIcon, { "OK" }, &associated);
    EXPECT_EQ (sized->getWidth(), 440);
    EXPECT_EQ (sized->getHeight(), 172);
    const auto catalogued = createAlert (laf, "Manage Library Assets", juce::MessageBoxIconType::NoIcon, { "OK" }, &associated);
    EXPECT_EQ (catalogued->getWidth(), 471) << "the catalogue's size wins";
    EXPECT_EQ (catalogued->getHeight(), 262);

    const auto alert = createAlert (laf, "Not in the catalogue", juce::MessageBoxIconType::NoIcon, { "Install", "Whatever", "Cancel" });
    const auto buttons = getAlertTextButtons (*alert);
    ASSERT_EQ (buttons.size(), 3);
    // Widths and IDs are looked up by caption. An unknown caption gets 100 pixels and an empty ID
    // rather than a failure.
    EXPECT_EQ (buttons[0]->getWidth(), 88);
    EXPECT_EQ (buttons[0]->getComponentID(), "InstallButton");
    EXPECT_EQ (buttons[1]->getWidth(), 100) << "a label outside the button catalogue";
    EXPECT_EQ (buttons[1]->getComponentID(), "");
    EXPECT_EQ (buttons[2]->getWidth(), 90);

    // The row is centred in the content column, 24 apart, 20 above the bottom edge.
    const int total = 88 + 100 + 90 + 2 * 24;
    // The content column is 400 - 2 * 20 = 360 wide and the row takes 326, so the first button
    // starts at 20 + 17 = 37 and the second at 37 + 88 + 24 = 149.
    EXPECT_EQ (buttons[0]->getX(), 20 + (360 - total) / 2);
    EXPECT_EQ (buttons[1]->getX(), buttons[0]->getRight() + 24);
    EXPECT_EQ (buttons[0]->getBottom(), 300 - 20);
    EXPECT_EQ (buttons[0]->getHeight(), 28);
}

TEST (AlertWindows, QuestionAlertsReserveTheIconColumnButDrawNoIcon)
{
    VardelStudioAlertWindow::LAF laf;

    const auto plain = createAlert (laf, "Question", juce::MessageBoxIconType::NoIcon, { "OK" });
    const auto question = createAlert (laf, "Question", juce::MessageBoxIconType::QuestionIcon, { "OK" });
    // The icon column moves the content's left edge from 20 to 100 and narrows it from 360 to 280.
    // With integer division, the 61 pixel button moves from 20 + 149 = 169 to 100 + 109 = 209.
    EXPECT_EQ (getAlertTextButtons (*plain)[0]->getX(), 20 + (360 - 61) / 2);
    EXPECT_EQ (getAlertTextButtons (*question)[0]->getX(), 100 + (280 - 61) / 2);

    EXPECT_TRUE (getAlertIconSvg (*question, 1).isEmpty());
    const auto image = question->createComponentSnapshot (question->getLocalBounds(), false);
    // The point lies inside the reserved column, between x = 20 and 100, so plain background there
    // shows the column was left empty.
    EXPECT_EQ (image.getPixelAt (50, 150), laf.findColour (juce::AlertWindow::backgroundColourId));

    const auto warning = createAlert (laf, "Question", juce::MessageBoxIconType::WarningIcon, { "OK" });
    EXPECT_TRUE (getAlertIconSvg (*warning, 2).contains ("#83303F"));
    // The second argument selects the icon, not the alert's own type: this asks a warning alert
    // for icon 3.
    EXPECT_TRUE (getAlertIconSvg (*warning, 3).contains ("opacity=\"0.7\""));
    const auto drawn = warning->createComponentSnapshot (warning->getLocalBounds(), false);
    EXPECT_EQ (drawn.getPixelAt (21, 150).getARGB(), 0xff83303fu) << "the ring's left edge";
}

TEST (AlertWindows, ACustomIconTravelsAsSvgTextAndReplacesTheBuiltInOne)
{
    VardelStudioAlertWindow::LAF laf;
    juce::Component associated;
    const AlertInfo info { "Custom", "With an icon of its own", 400, 300, { 6 }, 2, squareIcon, (int) std::strlen (squareIcon) };

    // Besides returning the options, this call stores the SVG text on the associated component,
    // where createAlertWindow picks it up. It therefore has to run before the alert is created.
    const auto options = vardel::constants::createAlertOptions (info, &associated);
    EXPECT_EQ (associated.getProperties()["CustomIconData"].toString(), squareIcon);

    std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow (options.getTitle(), options.getMessage(), options.getButtonText (0), {}, {},
                                                                     options.getIconType(), 1, &associated));
    EXPECT_EQ (getAlertIconSvg (*alert, 2), squareIcon);
    EXPECT_EQ (alert->getProperties()["AWMessage"].toString(), "With an icon of its own");

    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (50, 150).getARGB(), 0xff00ff00u);

    // Without an icon type, the custom icon still reserves its column.
    const AlertInfo untyped { "Custom", "", 400, 300, { 6 }, 0, squareIcon, (int) std::strlen (squareIcon) };
    // Called only for the properties it writes; the returned options are dropped and the next
    // alert gets its texts directly.
    vardel::constants::createAlertOptions (untyped, &associated);
    std::unique_ptr<juce::AlertWindow> second (laf.createAlertWindow ("Custom", {}, "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, &associated));
    EXPECT_EQ (getAlertTextButtons (*second)[0]->getX(), 100 + (280 - 61) / 2);
}

TEST (AlertWindows, ProductLookAndFeelNamesButtonsByTheirTextAndJustifiesByProperty)
{
    VardelStudio_LookAndFeel laf;
    juce::Component associated;
    associated.getProperties().set ("AlertJustification", 36);

    const auto alert = createAlert (laf, "Not in the catalogue", juce::MessageBoxIconType::InfoIcon, { "Retry", "OK" }, &associated);
    const auto buttons = getAlertTextButtons (*alert);
    ASSERT_EQ (buttons.size(), 2);
    // Here the ID is the caption itself, unlike the alert look-and-feel, which gives
    // "InstallButton" for "Install" and nothing for unknown captions.
    EXPECT_EQ (buttons[0]->getComponentID(), "Retry");
    EXPECT_EQ (buttons[0]->getX(), 100);
    EXPECT_EQ (buttons[1]->getX(), buttons[0]->getRight() + 24) << "JUCE's widths, 24 apart";
    EXPECT_EQ (buttons[0]->getBottom(), 300 - 20);
    EXPECT_TRUE (alert->getProperties()["AlertJustification"].isInt());
    // The alert refers to laf, so laf is declared first and destroyed last.
    EXPECT_EQ (&alert->getLookAndFeel(), &laf);
}

TEST (AlertWindows, TheLibraryAssetsBoxReturnsOneTwoAndZero)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    VardelStudioAlertWindow::LAF laf;
    // showManageLibraryAssetsAlert takes no look-and-feel, so the one under test is installed as
    // the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);

    // Pairs of button index and expected result: the last of three buttons returns 0, the ones
    // before it count up from 1.
    for (const auto& [index, result] : { std::pair { 0, 1 }, std::pair { 1, 2 }, std::pair { 2, 0 } })
    {
        ModalClicker clicker (index);
        EXPECT_EQ (showManageLibraryAssetsAlert ("/data/Factory Assets"), result) << "button " << index;
    }

    // One button alone returns 0.
    std::unique_ptr<juce::AlertWindow> single (laf.createAlertWindow ("Single", "One button", "OK", {}, {},
                                                                      juce::MessageBoxIconType::NoIcon, 1, nullptr));
    ModalClicker clicker (0);
    single->setVisible (true);
    EXPECT_EQ (single->runModalLoop(), 0);

    // Goes back to JUCE's own default before the local laf is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Runs each button row under both look-and-feels and compares captions rather than numbers,
// because the cancel choice may be the first button or the last: first in "Cancel/Switch", last in
// "OK/Cancel".
TEST (AlertWindows, EscapePicksTheCancelChoiceOfEveryBox)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    struct Row
    {
        juce::StringArray buttons;
        const char* chosenByEscape;
    };

    // The boxes the product shows with more than one button; a box without a cancel choice
    // keeps JUCE's Escape on its last button.
    const Row rows[] {
        { { "Cancel", "Switch" }, "Cancel" },
        { { "Cancel", "Remove" }, "Cancel" },
        { { "Cancel", "Install" }, "Cancel" },
        { { "OK", "Cancel" }, "Cancel" },
        { { "Remind Me Later", "Update Now" }, "Remind Me Later" },
        { { "Try Another Prompt", "Download More Content" }, "Try Another Prompt" },
        { { "Download Factory Content", "Close" }, "Close" },
        { { "Move Assets", "Locate Existing Assets", "Cancel" }, "Cancel" },
        { { "Retry", "OK" }, "OK" },
        { { "OK" }, "OK" },
    };

    VardelStudio_LookAndFeel product;
    VardelStudioAlertWindow::LAF catalogue;

    for (auto* laf : { static_cast<juce::LookAndFeel*> (&product), static_cast<juce::LookAndFeel*> (&catalogue) })
    {
        juce::Component associated;
        // showAsync creates its alert with the look-and-feel of the associated component, so this
        // line decides which one is tested.
        associated.setLookAndFeel (laf);

        for (const auto& row : rows)
        {
            auto options = juce::MessageBoxOptions().withTitle ("Question").withMessage ("Message").withAssociatedComponent (&associated);
            for (const auto& caption : row.buttons)
                options = options.withButton (caption);

            // Empty means that no callback has come yet; a plain int could not tell that from the
            // valid result 0.
            std::optional<int> result;
            juce::AlertWindow::showAsync (options, [&result] (int r) { result = r; });
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (alert, nullptr);

            // The result each button gives, as JUCE numbers them.
            std::map<int, juce::String> captionOfResult;
            // Read the captions before Escape is sent, since the alert deletes itself once
            // dismissed. For three buttons the map holds 1, 2 and 0 in button order.
            const auto buttons = getAlertTextButtons (*alert);
            for (int i = 0; i < buttons.size(); ++i)
                captionOfResult[vardel::constants::getAlertButtonResultCode (i, buttons.size())] = buttons[i]->getButtonText();

            ASSERT_NE (alert->getPeer(), nullptr);
            // Sending the key through the window's peer takes the same route as a real key press,
            // including focus and modal handling.
            alert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            // The callback arrives through the message queue, so messages must be pumped. Do not
            // use alert or buttons after this.
            vardel::test::pumpMessagesUntil ([&result] { return result.has_value(); }, 2000);
            ASSERT_TRUE (result.has_value()) << row.buttons.joinIntoString ("/");
            EXPECT_EQ (captionOfResult[*result], row.chosenByEscape) << row.buttons.joinIntoString ("/");
        }

        associated.setLookAndFeel (nullptr);
    }
}
