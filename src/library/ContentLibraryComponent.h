#pragma once

#include "library/LibraryItem.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "views/ModeViews.h"

#include <map>
#include <memory>
#include <vector>

class PackageManager;
class WebManager;

/** The download-all button's look: text at height 19. */
class DownloadAllButtonLAF : public VardelStudio_LookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (19.0f); }
};

/** The library-location button's look: text at height 19, drawn at 20 % alpha while disabled. */
class LibrarySettingsButtonLAF : public VardelStudio_LookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (19.0f); }
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

/** The "Content Library" view: a header (title, last refresh, library location, download
    all) over a scrolling list of one tile per package of the web service's list. */
class ContentLibraryComponent : public vardel::ContentLibraryView,
                                private juce::Timer
{
public:
    ContentLibraryComponent (WebManager& web, std::shared_ptr<PackageManager> packageManager);
    explicit ContentLibraryComponent (std::shared_ptr<LibraryPackages> packages);
    ~ContentLibraryComponent() override;

    void librarySetup() override;
    /** Scrolls the list so that the package's tile is at the top; nothing for a slug without one. */
    void scrollToPackage (const juce::String& slug) override;
    void updateDownloadAllState();

    void visibilityChanged() override;
    void resized() override;

    /** Package slug -> y of its tile in the list. */
    std::map<juce::String, int> tileOffsets;

    const std::vector<std::unique_ptr<LibraryItem>>& getTiles() const noexcept { return tiles; }
    juce::TextButton& getDownloadAllButton() noexcept { return downloadAllButton; }
    juce::TextButton& getLibraryLocationButton() noexcept { return libraryLocationButton; }
    juce::Label& getProgressLabel() noexcept { return progressLabel; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getUpdatedLabel() noexcept { return updatedLabel; }
    juce::Viewport& getListViewport() noexcept { return listViewport; }
    double getDownloadProgress() const noexcept { return downloadProgress; }
    /** One poll of the download states (the timer's tick). */
    void poll() { timerCallback(); }
    bool isPolling() const noexcept { return isTimerRunning(); }
    void clickDownloadAll() { downloadAllClicked(); }

    /** "Size: ... \nCategories: ..." of a package-list entry. */
    static juce::String describePackage (const juce::var& entry);
    /** "12.5GB", "3MB": the remaining bytes in the largest unit up to TB, one decimal when not whole. */
    static juce::String formatRemainingSize (double bytes);

private:
    void timerCallback() override;
    void downloadAllClicked();
    bool isIdle (const juce::String& slug);
    juce::var findEntry (const juce::String& slug);

    std::shared_ptr<LibraryPackages> packages;
    DownloadAllButtonLAF downloadAllLookAndFeel;
    LibrarySettingsButtonLAF librarySettingsLookAndFeel;
    juce::Label titleLabel, updatedLabel;
    juce::TextButton libraryLocationButton, downloadAllButton;
    juce::Label progressLabel;
    std::vector<std::unique_ptr<LibraryItem>> tiles;
    juce::Viewport listViewport;
    juce::Component listContent;
    double downloadProgress = 0.0;
    double completedBytes = 0.0;
    double totalBytes = 0.0;
    bool downloadAllActive = false;
    juce::String currentDownloadSlug;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentLibraryComponent)
};
