/*
 * Compares the alert catalogue with tables written out by hand, then follows alerts from their
 * entry through createAlertOptions to the window JUCE builds from the options. Size and icon
 * travel beside the options, as properties of the associated component. The lookup functions find
 * a size by title and a button by caption, so these texts are keys as well as labels: changing one
 * changes which entry is found.
 */
#include "constants/AlertCatalogue.h"

#include <gtest/gtest.h>

using namespace vardel::constants;

namespace
{
    // Shared by alerts 5 and 7, which differ only in their buttons. The line breaks are part of
    // the text compared.
    const juce::String connectionMessage =
        "We are sorry, but there was a problem\nconnecting to the Vardel Servers!\n\nAs a result, Vardel Studio will be 'locked'\n"
        "to ensure the integrity of your data.\n\nClick \"OK\" to proceed to the Login Screen.\nIf you are using a DAW, please save your\n"
        "session. If you are using a Standalone\nversion, you can save your state from the\nOptions menu.";

    // number is the key by which alerts refer to a button, and the keys have gaps. An empty
    // componentId means that the button has no id.
    struct Button { int number; const char* label; int width; const char* componentId; };
    const Button buttons[] = {
        { 0, "Cancel", 90, "" }, { 2, "Locate Existing Assets", 180, "" }, { 4, "Move Assets", 113, "" },
        { 6, "OK", 61, "" }, { 7, "Retry", 90, "" }, { 11, "Install", 88, "InstallButton" },
    };

    // Buttons are listed here by caption in display order, although the catalogue stores their
    // numbers.
    struct Alert { int number; const char* title; juce::String message; int width, height; std::vector<juce::String> buttons; int icon; };
    const Alert alertTable[] = {
        { 4, "Manage Library Assets", "", 471, 262, { "Move Assets", "Locate Existing Assets", "Cancel" }, 0 },
        { 5, "Unable to Connect to Vardel Servers", connectionMessage, 441, 334, { "Retry", "OK" }, 2 },
        { 7, "Unable to Connect to Vardel Servers", connectionMessage, 441, 334, { "OK" }, 2 },
    };
}

TEST (AlertCatalogue, Tables)
{
    const auto& catalogue = alerts();

    // Equal sizes rule out extra entries; a missing one makes at() throw in the loop.
    ASSERT_EQ (catalogue.alertButtonCatalogue.size(), std::size (buttons));
    for (const auto& b : buttons)
    {
        const auto& info = catalogue.alertButtonCatalogue.at (b.number);
        EXPECT_EQ (info.label, b.label);
        EXPECT_EQ (info.width, b.width) << b.label;
        EXPECT_EQ (info.componentId, b.componentId) << b.label;
    }

    ASSERT_EQ (catalogue.alertCatalogue.size(), std::size (alertTable));
    for (const auto& a : alertTable)
    {
        const auto& info = catalogue.alertCatalogue.at (a.number);
        EXPECT_EQ (info.title, a.title) << a.number;
        EXPECT_EQ (info.message, a.message) << a.number;
        EXPECT_EQ (info.width, a.width) << a.number;
        EXPECT_EQ (info.height, a.height) << a.number;
        EXPECT_EQ (info.iconType, a.icon) << a.number;
        EXPECT_EQ (info.customIconData, nullptr) << a.number;
        EXPECT_EQ (info.customIconSize, 0) << a.number;

        // Resolves the numbers through the button catalogue, so the order of the buttons and the
        // link between the two catalogues are checked together.
        std::vector<juce::String> labels;
        for (auto number : info.buttons)
            labels.push_back (catalogue.alertButtonCatalogue.at (number).label);
        EXPECT_EQ (labels, a.buttons) << a.number;
    }

    EXPECT_EQ (catalogue.alertAssociatedComponentId, "AlertWindowAssociatedComponent");
    // 6 lies between two numbers in use but has no entry of its own, so the lookup throws instead
    // of giving a default.
    EXPECT_THROW (catalogue.alertCatalogue.at (6), std::out_of_range);
}

TEST (AlertCatalogue, OptionsAndResultCodesMatchTheAlertWindow)
{
    // The last button gives 0 and the others give their position plus 1: three buttons give 1, 2,
    // 0, two give 1, 0, and a single one gives 0. The codes are written out here so that both the
    // helper function and JUCE's window are held to the same rule.
    struct Case { int alert; std::vector<int> codes; };
    for (const auto& c : { Case { 4, { 1, 2, 0 } }, Case { 5, { 1, 0 } }, Case { 7, { 0 } } })
    {
        juce::Component associated;
        const auto options = createAlertOptions (c.alert, &associated);
        const auto& info = alerts().alertCatalogue.at (c.alert);

        EXPECT_EQ (options.getTitle(), info.title);
        EXPECT_EQ (options.getMessage(), info.message);
        EXPECT_EQ ((int) options.getIconType(), info.iconType);
        EXPECT_EQ (options.getAssociatedComponent(), &associated);
        EXPECT_EQ ((int) associated.getProperties()["AlertWidth"], info.width);
        EXPECT_EQ ((int) associated.getProperties()["AlertHeight"], info.height);
        EXPECT_FALSE (associated.getProperties().contains ("CustomIconData"));

        // The alert window JUCE builds from the options hands out the codes of the rule.
        juce::LookAndFeel_V4 lookAndFeel;
        // createAlertWindow returns a raw pointer that the caller owns.
        std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (
            options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
            options.getButtonText (2), options.getIconType(), options.getNumButtons(), nullptr));

        // The window's children may include more than buttons, so the others are filtered out
        // before the loop below compares button i of the window with button i of the options.
        std::vector<juce::TextButton*> windowButtons;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                windowButtons.push_back (button);

        // These two stop the test before the loop can index past the end of a list.
        ASSERT_EQ (options.getNumButtons(), (int) c.codes.size());
        ASSERT_EQ (windowButtons.size(), c.codes.size());
        for (int i = 0; i < options.getNumButtons(); ++i)
        {
            const auto& label = alerts().alertButtonCatalogue.at (info.buttons[(size_t) i]).label;
            EXPECT_EQ (options.getButtonText (i), label);
            EXPECT_EQ (windowButtons[(size_t) i]->getButtonText(), label);
            EXPECT_EQ (getAlertButtonResultCode (i, options.getNumButtons()), c.codes[(size_t) i]) << c.alert << " button " << i;
            // AlertWindow keeps the value a button returns as its command ID, so the code can be
            // read without showing the window.
            EXPECT_EQ (windowButtons[(size_t) i]->getCommandID(), c.codes[(size_t) i]) << c.alert << " button " << i;
        }
    }

    EXPECT_THROW (createAlertOptions (99, nullptr), std::out_of_range);
    // An alert built by hand still takes its buttons from the catalogue. There is no button 5, so
    // the lookup throws although the alert itself needs no number.
    AlertInfo badButton { "T", "M", 10, 10, { 5 }, 0, nullptr, 0 };
    EXPECT_THROW (createAlertOptions (badButton, nullptr), std::out_of_range);
}

TEST (AlertCatalogue, RuntimeAlertCarriesItsIcon)
{
    static const char svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // An alert made at run time needs no entry in the catalogue. The - 1 leaves the terminating
    // zero out of the icon's size. Cancel is the first of two buttons, so by the rule above it
    // gives 1 and Install gives 0.
    const AlertInfo packageRequired { "Package Required", "Install it?", 480, 170, { 0, 11 }, 0, svg, (int) sizeof (svg) - 1 };

    juce::Component associated;
    // An old value of another type, so the string found below must have been written by
    // createAlertOptions.
    associated.getProperties().set ("CustomIconData", 1);
    const auto options = createAlertOptions (packageRequired, &associated);

    EXPECT_EQ (options.getButtonText (0), "Cancel");
    EXPECT_EQ (options.getButtonText (1), "Install");
    const auto icon = associated.getProperties()["CustomIconData"];
    EXPECT_TRUE (icon.isString()) << "SVG text, which the alert windows parse";
    EXPECT_EQ (icon.toString(), svg);
    // This title is not in the catalogue, so 480 x 170 can only come from the properties that
    // createAlertOptions set on the component.
    EXPECT_EQ (getAlertWindowSize ("Package Required", &associated), juce::Rectangle<int> (480, 170));
    EXPECT_EQ (getAlertButtonComponentId ("Install"), "InstallButton");

    createAlertOptions (4, &associated);
    EXPECT_FALSE (associated.getProperties().contains ("CustomIconData")) << "a later alert without an icon clears it";
}

TEST (AlertCatalogue, SizesAndButtonWidthsByText)
{
    juce::Component sized;
    sized.getProperties().set ("AlertWidth", 300);
    sized.getProperties().set ("AlertHeight", 120);
    juce::Component zero;
    zero.getProperties().set ("AlertWidth", 0);
    zero.getProperties().set ("AlertHeight", 0);

    struct Size { const char* title; const juce::Component* component; int width, height; };
    // A catalogue title wins over the component: Manage Library Assets stays at 471 x 262 although
    // sized asks for 300 x 120. An unknown title takes the component's size, and without a
    // component, or with a size of 0, it gets 400 x 300. Titles have to match exactly, so the
    // lower-case one counts as unknown.
    for (const auto& c : { Size { "Manage Library Assets", nullptr, 471, 262 },
                           Size { "Manage Library Assets", &sized, 471, 262 },
                           Size { "Unable to Connect to Vardel Servers", nullptr, 441, 334 },
                           Size { "manage library assets", nullptr, 400, 300 },
                           Size { "Something Else", &sized, 300, 120 },
                           Size { "Something Else", &zero, 400, 300 },
                           Size { "Something Else", nullptr, 400, 300 } })
        EXPECT_EQ (getAlertWindowSize (c.title, c.component), juce::Rectangle<int> (c.width, c.height)) << c.title;

    struct Width { const char* caption; int width; const char* componentId; };
    // Captions have to match exactly too. Close, the lower-case ok and the empty caption have no
    // entry, so they get the default width of 100 and no id.
    for (const auto& c : { Width { "Cancel", 90, "" }, Width { "OK", 61, "" }, Width { "Install", 88, "InstallButton" },
                           Width { "Close", 100, "" }, Width { "ok", 100, "" }, Width { "", 100, "" } })
    {
        EXPECT_EQ (getAlertButtonWidth (c.caption), c.width) << c.caption;
        EXPECT_EQ (getAlertButtonComponentId (c.caption), c.componentId) << c.caption;
    }
}
