/*
 * Shows the outcome of a version check and lets the user skip the version, read the news or fetch
 * the installer. The checker's completion is posted to the message thread, where checkFinished
 * fills the labels and then tells the owner through onUpdateCheckFinished. Apart from "Learn
 * More", the buttons finish in close, which hides the window and reports through onDismissed. The
 * window also works without a checker and then keeps its initial texts.
 */
#include "views/AutoupdateWindow.h"

#include "constants/BuildIdentity.h"
#include "constants/WebServiceAddresses.h"

namespace vardel
{
void openInDefaultBrowser (const juce::URL& url)
{
    url.launchInDefaultBrowser();
}

void openProductWebPage (const UrlOpener& open)
{
    // An empty opener makes this a no-op.
    if (open)
        open (juce::URL (constants::webServiceAddresses().productWebPageUrl));
}

//==============================================================================
AutoupdateWindow::AutoupdateWindow()
    : AutoupdateWindow (VersionChecker::createForProduct (true))
{
}

AutoupdateWindow::AutoupdateWindow (std::unique_ptr<VersionChecker> checker)
    : DesktopPopupWindow ("Welcome"),
      versionChecker (std::move (checker)),
      downloadUrl (constants::webServiceAddresses().installerUrl)
{
    // The check ends on the checker's thread (or on the one that stops it): the window is
    // reached only from the message thread, and only while it exists.
    if (versionChecker != nullptr)
    {
        // Captured by value, since the callback and the posted call may outlive the window.
        juce::WeakReference<AutoupdateWindow> window (this);
        versionChecker->onCheckFinished = [window] (bool)
        {
            juce::MessageManager::callAsync ([window]
            {
                // The test and the use share one message-thread call, so a window deleted on that
                // thread cannot vanish between them.
                if (auto* target = window.get())
                    target->checkFinished();
            });
        };
    }

    setDropShadowEnabled (true);
    setOpaque (false);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setText ("NEW VERSION AVAILABLE", juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centred);
    // The running build's own number stands here until showRemoteVersion replaces it.
    versionLabel.setText (constants::buildIdentity().versionNumber, juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (versionLabel);

    notNowButton.setButtonText ("Not Now");
    learnMoreButton.setButtonText ("Learn More");
    downloadButton.setButtonText ("Download");
    addAndMakeVisible (notNowButton);
    addAndMakeVisible (learnMoreButton);
    addAndMakeVisible (downloadButton);
    bodyLabel.setText (instructionText, juce::dontSendNotification);
    addAndMakeVisible (bodyLabel);

    // Covers the children added so far; closeButton is added later and keeps its own colours.
    // Labels and buttons get the same set of colours, as an id a component does not use has no
    // effect on it.
    for (auto* child : getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setFont (juce::Font (18.0f));
            label->setBorderSize (juce::BorderSize<int> (0));
        }

        child->setColour (juce::Label::textColourId, juce::Colour (0xffb2b2b2));
        child->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
        child->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
        child->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
        child->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffffff));
        child->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffffffff));
    }

    // These have to follow the loop, which gave every label an 18 point font.
    titleLabel.setFont (juce::Font (22.0f));
    versionLabel.setFont (juce::Font (16.0f));
    bodyLabel.setFont (juce::Font (18.5f));

    addAndMakeVisible (closeButton);

    closeButton.onClick = [this] { close(); };
    notNowButton.onClick = [this]
    {
        // Dismissed before close, so that onDismissed runs with the version already marked as
        // skipped.
        if (versionChecker != nullptr)
            versionChecker->dismissVersion();

        close();
    };
    // The window stays open here, so the user can still download or skip afterwards.
    learnMoreButton.onClick = [this]
    {
        if (openUrl)
            openUrl (juce::URL (constants::webServiceAddresses().latestNewsUrl));
    };
    downloadButton.onClick = [this]
    {
        if (openUrl)
            openUrl (downloadUrl);

        close();
    };
}

// The checker is declared before the labels and would be destroyed after them; resetting it here
// stops it while the other members still exist.
AutoupdateWindow::~AutoupdateWindow()
{
    // A check in flight is cancelled; its completion finds the window gone.
    versionChecker.reset();
}

void AutoupdateWindow::setVersionText (const juce::String& text)
{
    versionLabel.setText (text, juce::dontSendNotification);
}

void AutoupdateWindow::showRemoteVersion()
{
    if (versionChecker == nullptr)
        return;

    // Without a remote version the label keeps the text it had.
    if (const auto text = versionChecker->latestVersion.toString(); text.isNotEmpty())
        setVersionText (text);
}

void AutoupdateWindow::showDescription()
{
    if (versionChecker != nullptr && versionChecker->descriptionText.isNotEmpty())
        bodyLabel.setText (versionChecker->descriptionText, juce::dontSendNotification);
}

void AutoupdateWindow::checkFinished()
{
    if (versionChecker == nullptr)
        return;

    // The labels are filled before the owner hears of the result, so a window shown from that
    // callback already has its texts.
    showRemoteVersion();
    showDescription();

    if (onUpdateCheckFinished)
        onUpdateCheckFinished (versionChecker->updateAvailable.load());
}

void AutoupdateWindow::close()
{
    // A second call finds the window hidden and returns, so onDismissed runs once for each
    // showing.
    if (! isVisible())
        return;

    exitModalState (closeResult);
    setVisible (false);

    if (onDismissed)
        onDismissed();
}

void AutoupdateWindow::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto background = lookAndFeel.findColour (juce::AlertWindow::backgroundColourId);

    // An opaque window (no compositor) has no see-through corners to leave out.
    if (isOpaque())
        g.fillAll (background);

    // With a margin of 4 the frame sits 2 pixels inside the bounds, which leaves room for the
    // outer half of the 2 pixel outline.
    const auto frame = getLocalBounds().toFloat().reduced ((float) margin / 2.0f);
    g.setColour (background);
    g.fillRoundedRectangle (frame, 8.0f);
    g.setColour (lookAndFeel.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (frame, 8.0f, 2.0f);
}

void AutoupdateWindow::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (leftInset);
    area.removeFromTop (topInset);
    area.removeFromBottom (bottomInset);
    area.removeFromRight (rightInset);

    titleLabel.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (margin);
    versionLabel.setBounds (area.removeFromTop (15));

    // The buttons take their row before the body gets the rest. In a 400 x 200 window the insets
    // leave 300 x 152; title, gap, version and buttons use 20 + 4 + 15 + 20, so the body is 93
    // high.
    auto buttonRow = area.removeFromBottom (rowHeight);
    bodyLabel.setBounds (area);

    // Three buttons with their gaps need 3 * 95 = 285 pixels between the side insets; in a
    // narrower row the last ones shrink.
    for (auto* button : { &notNowButton, &learnMoreButton, &downloadButton })
    {
        buttonRow.removeFromLeft (10);
        button->setBounds (buttonRow.removeFromLeft (85));
    }

    // Placed from the window's top right corner, outside the insets: 28 wide and 8 from the edge.
    closeButton.setBounds (getWidth() - 36, 8, 28, 28);
}
}
