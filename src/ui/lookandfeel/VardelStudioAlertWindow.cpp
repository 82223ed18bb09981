/*
 * Builds, lays out and paints the alert boxes. createAlertWindow places the buttons once, when the
 * window is made, and drawAlertBox later paints title, icon and message around them, so both
 * repeat the same measurements: a 20 pixel margin, an 80 pixel icon column and the button height.
 * Window properties carry the custom icon and the message text from creation to painting. The free
 * functions find a window's buttons, choose its icon and move the Escape key to its cancel button.
 */
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

#include "constants/AlertCatalogue.h"
#include "constants/ComponentProperties.h"
#include "ui/lookandfeel/LookAndFeelHelpers.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace
{
    using vardel::looks::ownColourOrBlack;

    constexpr int manageLibraryAssetsAlert = 4;

    // The 60 by 60 size matches the fixed 60 that drawAlertBox uses to centre an icon vertically,
    // and leaves a 20 pixel gap in the 80 pixel icon column.
    const char* const warningIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60">)"
        R"(<circle cx="30" cy="30" r="28.5" fill="none" stroke="#83303F" stroke-width="3"/>)"
        R"(<path d="M27.375 12.375 L32.625 12.375 L31.3125 38.625 L28.6875 38.625 Z" fill="#83303F"/>)"
        R"(<circle cx="30" cy="45" r="2.625" fill="#83303F"/></svg>)";

    const char* const informationIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60"><g opacity="0.7">)"
        R"(<circle cx="30" cy="30" r="28.5" fill="none" stroke="#FFFFFF" stroke-width="3"/>)"
        R"(<rect x="27" y="22" width="6" height="26" fill="#FFFFFF"/>)"
        R"(<circle cx="30" cy="15" r="2.625" fill="#FFFFFF"/></g></svg>)";

    juce::String customIconOf (const juce::Component* component)
    {
        return component != nullptr ? component->getProperties()[vardel::constants::alerts().customIconDataProperty].toString()
                                    : juce::String();
    }
}

juce::String getAlertIconSvg (const juce::AlertWindow& window, int iconType)
{
    const auto custom = customIconOf (&window);
    if (custom.isNotEmpty())
        return custom;

    if (iconType == (int) juce::MessageBoxIconType::WarningIcon)
        return warningIcon;
    if (iconType == (int) juce::MessageBoxIconType::InfoIcon)
        return informationIcon;

    // Other types have no built-in drawing; the empty string makes drawAlertBox skip the icon and
    // give the message the full width.
    return {};
}

juce::Array<juce::TextButton*> getAlertTextButtons (const juce::AlertWindow& window)
{
    juce::Array<juce::TextButton*> buttons;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    return buttons;
}

// The match is on the whole caption and is case-sensitive, so "cancel" or "Cancel import" does not
// count.
bool isAlertCancelCaption (const juce::String& caption)
{
    static const juce::StringArray captions { "Cancel", "Close", "Remind Me Later", "Try Another Prompt" };
    return captions.contains (caption);
}

void giveEscapeToCancelButton (juce::AlertWindow& window)
{
    const auto buttons = getAlertTextButtons (window);
    if (buttons.size() < 2)
        return;

    // The first matching caption in child order wins; a later one, such as "Close" after "Cancel",
    // gives up Escape if it holds it.
    juce::TextButton* cancel = nullptr;
    for (auto* button : buttons)
        if (cancel == nullptr && isAlertCancelCaption (button->getButtonText()))
            cancel = button;

    if (cancel == nullptr)
        return;

    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    for (auto* button : buttons)
    {
        const auto isCancel = button == cancel;
        // Skips a button whose Escape state already fits its role. With "Cancel" first and
        // "Delete" second holding Escape, "Cancel" is rebuilt with Escape added and "Delete" is
        // rebuilt without it.
        if (button->isRegisteredForShortcut (escape) == isCancel)
            continue;

        // JUCE's other keys for alert buttons: Return and the caption's first letter.
        const auto text = button->getButtonText();
        const juce::KeyPress others[] { juce::KeyPress (juce::KeyPress::returnKey),
                                        juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (text[0]), 0, 0) };
        // clearShortcuts drops all keys at once, so those the button really has are collected
        // first. An empty caption yields key code 0, which isValid rejects.
        juce::Array<juce::KeyPress> kept;
        for (const auto& key : others)
            if (key.isValid() && button->isRegisteredForShortcut (key))
                kept.addIfNotAlreadyThere (key);

        button->clearShortcuts();
        for (const auto& key : kept)
            button->addShortcut (key);
        if (isCancel)
            button->addShortcut (escape);
    }
}

juce::AlertWindow* VardelStudioAlertWindow::LAF::createAlertWindow (const juce::String& title, const juce::String& message,
                                                                    const juce::String& button1, const juce::String& button2,
                                                                    const juce::String& button3, juce::MessageBoxIconType iconType,
                                                                    int numButtons, juce::Component* associatedComponent)
{
    auto* window = createSizedAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

    // The icon is copied onto the window because drawAlertBox receives only the window, not the
    // associated component.
    const auto customIcon = customIconOf (associatedComponent);
    if (customIcon.isNotEmpty())
        window->getProperties().set (vardel::constants::alerts().customIconDataProperty, customIcon);

    const int width = window->getWidth(), height = window->getHeight();
    int x0 = 20;
    int column = juce::jmax (0, width - 40);

    if (iconType != juce::MessageBoxIconType::NoIcon || customIcon.isNotEmpty())
    {
        const int iconColumn = juce::jmin (column, 80);
        x0 += iconColumn;
        column -= iconColumn;
    }

    const auto buttons = getAlertTextButtons (*window);
    const auto widths = getWidthsForTextButtons (*window, buttons);
    const int buttonHeight = getAlertWindowButtonHeight();

    int total = 24 * juce::jmax (0, buttons.size() - 1);
    for (auto w : widths)
        total += w;

    // Centres the row in the space beside the icon. For a 500 pixel wide window with an icon, x0
    // is 100 and column 380; two 120 pixel buttons give a total of 264, so they start at 158 and
    // 302. A row wider than the column overhangs it on both sides.
    int x = x0 + (column - total) / 2;
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons[i];
        button->setBounds (x, height - 20 - buttonHeight, widths[i], buttonHeight);

        const auto componentId = vardel::constants::getAlertButtonComponentId (button->getButtonText());
        if (componentId.isNotEmpty())
            button->setComponentID (componentId);

        x += widths[i] + 24;
    }

    return window;
}

juce::Array<int> VardelStudioAlertWindow::LAF::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;

    for (auto* button : buttons)
        widths.add (vardel::constants::getAlertButtonWidth (button->getButtonText()));

    return widths;
}

// The text area and layout passed in are ignored; the message is laid out afresh from the window's
// property, in the space left by title, icon and buttons.
void VardelStudioAlertWindow::LAF::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout&)
{
    const int width = alert.getWidth(), height = alert.getHeight();
    const auto background = ownColourOrBlack (*this, juce::AlertWindow::backgroundColourId);
    const auto bounds = alert.getLocalBounds().toFloat();

    g.fillAll (background);
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (ownColourOrBlack (*this, juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

    int l = juce::jmax (0, width - 40);
    int m = juce::jmax (0, height - 40);
    const auto textColour = alert.findColour (juce::AlertWindow::textColourId);

    const auto titleFont = getAlertWindowTitleFont();
    g.setFont (titleFont);
    g.setColour (textColour);
    g.drawText (alert.getName(), 20, 20, l, m, juce::Justification::centredTop, false);

    // With the 20 pixel title font this takes 36, so the message starts at y 56. The jmin keeps m
    // from going below zero in a very low window.
    const int titleSpace = juce::jmin (m, (int) titleFont.getHeight() + 16);
    const int y = 20 + titleSpace;
    m -= titleSpace;
    int x = 20;

    const auto iconText = getAlertIconSvg (alert, (int) alert.getAlertType());
    if (iconText.isNotEmpty())
    {
        if (auto icon = vardel::createEmbeddedSvg (iconText))
            icon->draw (g, 1.0f, juce::AffineTransform::translation (20.0f, (float) (height - 60) / 2.0f));

        // The column is reserved even when createEmbeddedSvg yields nothing to draw.
        const int iconSpace = juce::jmin (l, 80);
        x = 20 + iconSpace;
        l -= iconSpace;
    }

    // Leaves 16 pixels above the buttons: at height 200, m goes from 160 to 124 to 80, so the
    // message area ends at 136 and the buttons start at 152.
    m -= juce::jmin (m, getAlertWindowButtonHeight() + 16);

    const auto message = alert.getProperties()[vardel::constants::componentProperties().alertMessage].toString();
    if (message.isEmpty())
        return;

    juce::AttributedString text;
    text.append (message, getAlertWindowMessageFont(), textColour);
    text.setJustification (juce::Justification::topLeft);

    juce::TextLayout layout;
    layout.createLayout (text, (float) l, 10000000.0f);
    layout.draw (g, juce::Rectangle<int> (x, y, l, m).toFloat());
}

int showManageLibraryAssetsAlert (const juce::String& folderPath)
{
    const auto options = vardel::constants::createAlertOptions (manageLibraryAssetsAlert, nullptr)
                             .withMessage ("Currently set Factory Assets location:\n" + folderPath);

    // showYesNoCancelBox takes three captions, so a missing button becomes an empty string instead
    // of an index past the end.
    const auto label = [&options] (int index) { return index < options.getNumButtons() ? options.getButtonText (index) : juce::String(); };

    // The last argument is the callback; passing null makes JUCE run the box modally and return
    // its result here.
    return juce::AlertWindow::showYesNoCancelBox (options.getIconType(), options.getTitle(), options.getMessage(),
                                                  label (0), label (1), label (2), nullptr, nullptr);
}
