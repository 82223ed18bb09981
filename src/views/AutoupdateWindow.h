#pragma once

#include "app/VersionChecker.h"
#include "views/DesktopPopupWindow.h"
#include "ui/widgets/CloseButton.h"

#include <functional>
#include <memory>

namespace vardel
{
    /** Opens an address in the system's default browser. */
    using UrlOpener = std::function<void (const juce::URL&)>;
    /** juce::URL::launchInDefaultBrowser. */
    void openInDefaultBrowser (const juce::URL& url);

    /** Opens the product web page in the system's default browser. */
    void openProductWebPage (const UrlOpener& open = openInDefaultBrowser);

    /** The pop-up that offers a newer version: its number and release notes, and "Not Now"
        (skip this version), "Learn More" (the latest news) and "Download" (this platform's
        installer). It owns the version check it reports; the owner starts the checker's thread.
        The check's completion reaches the window through a posted call, never by waiting for
        the message thread. */
    class AutoupdateWindow : public DesktopPopupWindow
    {
    public:
        /** Reads the deployment's update files. */
        AutoupdateWindow();
        /** Reports the given checker. */
        explicit AutoupdateWindow (std::unique_ptr<VersionChecker> checker);
        ~AutoupdateWindow() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        void setVersionText (const juce::String& text);
        /** The checker's remote version, when it read one. */
        void showRemoteVersion();
        /** The checker's release notes, when there are any. */
        void showDescription();

        /** Only while visible: ends the modal state with closeResult, hides, then onDismissed. */
        void close();

        /** With true when a newer, undismissed version with release notes was found. */
        std::function<void (bool)> onUpdateCheckFinished;
        /** After a button closed the window. */
        std::function<void()> onDismissed;

        std::unique_ptr<VersionChecker> versionChecker;

        juce::Label titleLabel;
        juce::Label versionLabel;
        juce::Label bodyLabel;
        juce::TextButton notNowButton;
        juce::TextButton learnMoreButton;
        juce::TextButton downloadButton;

        juce::URL downloadUrl;
        /** Opens the pages and the installer; tests replace it. */
        UrlOpener openUrl = openInDefaultBrowser;

        const int margin = 4;
        const int rowHeight = 20;
        const int leftInset = 50;
        const int topInset = 24;
        const int bottomInset = 24;
        const int rightInset = 50;

        CloseButton closeButton;

        static constexpr int closeResult = 1234;
        static constexpr const char* instructionText = "In order to update click the Download button\nbelow. Then close your DAW and run the\ndownloaded Vardel Studio installer.";

    private:
        void checkFinished();

        JUCE_DECLARE_WEAK_REFERENCEABLE (AutoupdateWindow)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoupdateWindow)
    };
}
