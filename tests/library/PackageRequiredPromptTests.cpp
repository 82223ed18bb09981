/*
 * Drives the prompt that asks the user to install a missing package, from the wording of its
 * message to the way each ending is handled. The package manager takes its list from JSON written
 * in the test, so the expected names and sizes come from there. The popups are really modal: a
 * test ends one, then pumps messages until no modal component is left, and only then reads what
 * the callback recorded.
 */
#include "library/PackageRequiredPrompt.h"

#include "content/PackageManager.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    std::shared_ptr<PackageManager> managerWithList (const char* listJson)
    {
        const auto list = juce::JSON::parse (listJson);
        PackageManager::PackageSource source { [list] { return list; }, [] {} };
        return std::make_shared<PackageManager> (source, juce::String(), PackageDirectories {});
    }

    juce::TextButton* buttonNamed (juce::AlertWindow& window, const juce::String& text)
    {
        for (auto* button : getAlertTextButtons (window))
            if (button->getButtonText() == text)
                return button;
        return nullptr;
    }
}

TEST (PackageRequiredPrompt, Messages)
{
    ScopedStudioRoot root;
    const auto manager = managerWithList (R"([{"name":"Forest Ambience","slug":"forest","pkg_size":"1.2 GB"}])");
    // The slug is looked up in the list for its name and size. An unlisted slug stands for itself,
    // without a size in brackets, and DIZadozed gets a name of its own although the list lacks it.
    EXPECT_EQ (getPackageRequiredMessage ("forest", *manager), "Install the Forest Ambience package (1.2 GB) to access this preset.");
    EXPECT_EQ (getPackageRequiredMessage ("mystery-pack", *manager), "Install the mystery-pack package to access this preset.");
    EXPECT_EQ (getPackageRequiredMessage ("DIZadozed", *manager), "Install the Factory Content package to access this preset.");
}

TEST (PackageRequiredPrompt, OnlyInstallShowsTheLibrary)
{
    ScopedStudioRoot root;
    const auto manager = managerWithList (R"([{"name":"Forest Ambience","slug":"forest","pkg_size":"1.2 GB"}])");

    juce::Component editor;
    juce::Component alertAnchor;
    alertAnchor.setComponentID ("AlertWindowAssociatedComponent");
    editor.addChildComponent (alertAnchor);
    VardelStudioAlertWindow::LAF lookAndFeel;
    alertAnchor.setLookAndFeel (&lookAndFeel);

    struct Case { const char* how; std::function<void (juce::AlertWindow&)> end; bool shows; };
    // The last two end the modal state directly. Both 0 and 1234 must count as not installing, so
    // a check for just any nonzero result would fail here.
    const std::vector<Case> cases {
        { "Install", [] (juce::AlertWindow& w) { buttonNamed (w, "Install")->triggerClick(); }, true },
        { "Cancel", [] (juce::AlertWindow& w) { buttonNamed (w, "Cancel")->triggerClick(); }, false },
        { "Escape", [] (juce::AlertWindow& w) { static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "a quit's cancel", [] (juce::AlertWindow& w) { w.exitModalState (0); }, false },
        { "the sign-in window", [] (juce::AlertWindow& w) { w.exitModalState (1234); }, false },
    };

    for (const auto& c : cases)
    {
        juce::StringArray shown;
        auto* window = showPackageRequiredPopup ("forest", &editor, *manager, [&] (const juce::String& slug) { shown.add (slug); });
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Package Required");
        EXPECT_TRUE (window->isCurrentlyModal());
        ASSERT_NE (buttonNamed (*window, "Install"), nullptr);
        EXPECT_NE (alertAnchor.getProperties()["CustomIconData"].toString(), "");

        c.end (*window);
        // A click and the end of a modal state are delivered through the message loop, so nothing
        // is recorded until it runs. The callback holds a reference to shown, so this has to
        // finish before the round ends.
        pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
        pumpMessagesUntil ([] { return false; }, 30);
        EXPECT_EQ (shown, c.shows ? juce::StringArray ({ "forest" }) : juce::StringArray()) << c.how;
    }
    auto* window = showPackageRequiredPopup ("forest", &editor, *manager, {});
    EXPECT_EQ (writeThemedSnapshots (*window, "package-required-prompt").size(), 2);
    window->exitModalState (0);
    pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    pumpMessagesUntil ([] { return false; }, 50);   // the dismissed windows delete themselves
    // lookAndFeel is declared after alertAnchor and so is destroyed first; the anchor must let go
    // of it before that.
    alertAnchor.setLookAndFeel (nullptr);
}
