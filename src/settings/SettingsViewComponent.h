#pragma once

#include "settings/SettingsLayout.h"

#include <functional>
#include <map>
#include <memory>

class WebManager;
class StandaloneAudioOutputs;
class UserAccountSettings;
class LibrarySettings;
class DragAndDropSettings;
class AppearanceSettings;
class HelpSettings;
class AudioSettings;
class UpdateSettings;
class AboutSettings;

/** Draws the settings window's tab column: the front tab on a lighter pill with a blue marker. */
class SettingsTabButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit SettingsTabButtonLAF (const juce::Value& theme);

    int getTabButtonOverlap (int) override { return -4; }
    int getTabButtonBestWidth (juce::TabBarButton&, int) override { return 36; }
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

private:
    juce::Value themeValue;
};

/** The settings overlay: a veil over the editor with a centred panel of tabs and pages. The
    editor creates it once and shows and hides the same window. Message thread only. */
class SettingsViewComponent : public juce::Component,
                              private juce::Value::Listener
{
public:
    /** Tabs at the left that report a change of the current tab by its name. */
    class Tabs : public juce::TabbedComponent
    {
    public:
        Tabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft) {}
        void currentTabChanged (int, const juce::String& name) override
        {
            if (onTabChanged)
                onTabChanged (name);
        }

        std::function<void (const juce::String&)> onTabChanged;
    };

    enum TabId { userAccountTab = 0, libraryTab, audioTab, dragAndDropTab, appearanceTab, helpTab, updateTab, aboutTab };

    SettingsViewComponent (WebManager& web, juce::Value theme, juce::Value seasonalTheme, juce::Value presetIconSize,
                           StandaloneAudioOutputs* outputs);
    ~SettingsViewComponent() override;

    std::function<void()> onLogOut;
    std::function<void()> onLibraryLocationChanged;
    std::function<void (bool)> onVisibilityChanged;

    /** One refresh of the current tab's page, however often it is asked for before it runs. */
    void refreshCurrentPage();
    void updateAccountPage();
    void refreshAccountData();

    /** The tab index of an identifier, or -1 when this window has no such tab. */
    int getTabIndex (int identifier) const;
    /** Selects the tab when there is one, then refreshes its page; false without a tab. */
    bool showTab (int identifier);

    /** The panel inside a window of that size. */
    static juce::Rectangle<int> getPanelBounds (int width, int height);

    Tabs& getTabs() noexcept { return tabs; }
    juce::DrawableButton& getCloseButton() noexcept { return closeButton; }
    const juce::Label& getPageTitle() const noexcept { return pageTitleLabel; }
    const std::map<int, int>& getTabIndexById() const noexcept { return tabIndexById; }

    UserAccountSettings& getUserAccountPage() const noexcept { return *userAccountPage; }
    LibrarySettings& getLibraryPage() const noexcept { return *libraryPage; }
    DragAndDropSettings& getDragAndDropPage() const noexcept { return *dragAndDropPage; }
    AppearanceSettings& getAppearancePage() const noexcept { return *appearancePage; }
    HelpSettings& getHelpPage() const noexcept { return *helpPage; }
    AudioSettings* getAudioPage() const noexcept { return audioPage.get(); }
    UpdateSettings& getUpdatePage() const noexcept { return *updatePage; }
    AboutSettings& getAboutPage() const noexcept { return *aboutPage; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;

private:
    void valueChanged (juce::Value&) override;

    WebManager& web;
    StandaloneAudioOutputs* outputs;
    juce::Value themeValue, seasonalThemeValue, presetIconSizeValue;

    juce::Label titleLabel, pageTitleLabel;
    juce::DrawableButton closeButton { "settingsclose", juce::DrawableButton::ImageStretched };
    Tabs tabs;
    std::map<int, int> tabIndexById;
    bool refreshPending = false;
    SettingsTabButtonLAF tabLookAndFeel;

    std::unique_ptr<UserAccountSettings> userAccountPage;
    std::unique_ptr<LibrarySettings> libraryPage;
    std::unique_ptr<DragAndDropSettings> dragAndDropPage;
    std::unique_ptr<AppearanceSettings> appearancePage;
    std::unique_ptr<HelpSettings> helpPage;
    std::unique_ptr<AudioSettings> audioPage;
    std::unique_ptr<UpdateSettings> updatePage;
    std::unique_ptr<AboutSettings> aboutPage;
    std::unique_ptr<SettingsViewport> userAccountView, libraryView, dragAndDropView, appearanceView, helpView,
                                      audioView, updateView, aboutView;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsViewComponent)
};
