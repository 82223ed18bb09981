#pragma once

#include "library/LibraryPackages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** One tile of the content library: thumbnail, name, shortened description, facts, and a
    download button that becomes a progress bar while the package installs. */
class LibraryItem : public juce::Component,
                    private juce::Timer
{
public:
    struct Layout
    {
        juce::Rectangle<int> thumbnail { 0, 0, 132, 132 };
        juce::Rectangle<int> title { 168, 10, 460, 30 };
        juce::Rectangle<int> description { 168, 50, 460, 60 };
        juce::Rectangle<int> info { 684, 5, 460, 132 };
        juce::Rectangle<int> downloadButton { 592, 15, 33, 24 };
        juce::Rectangle<int> progressBar { 521, 20, 119, 20 };
    };

    LibraryItem (const juce::String& name, const juce::String& slug, const juce::String& description,
                 const juce::String& info, const juce::String& thumbnail, std::shared_ptr<LibraryPackages> packages);
    ~LibraryItem() override;

    /** A watched download ended with the package installed. */
    std::function<void()> onInstallFinished;
    /** The tile's own button started an install. */
    std::function<void()> onDownloadStarted;

    void showProgress();

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override { applyProgressColours(); }
    void lookAndFeelChanged() override { applyProgressColours(); }

    /** The description as shown: line breaks removed, over 100 characters cut to 97 and "...". */
    static juce::String shortenDescription (const juce::String& description);
    /** The tile's picture from its file or download, no larger than it is shown: a PNG, JPEG,
        GIF or WebP through the checked decoders (core/ImageHeader); invalid for anything else,
        drawings among it. Slow for a hostile file: the tiles call it on their workers. */
    static juce::Image decodeThumbnail (const juce::MemoryBlock& data);

    const juce::String& getSlug() const noexcept { return slug; }
    double getProgress() const noexcept { return progress; }
    void setProgress (double value) noexcept { progress = value; }
    juce::ProgressBar* getProgressBar() const noexcept { return progressBar.get(); }
    juce::DrawableButton& getDownloadButton() const noexcept { return *downloadButton; }
    const juce::TextEditor& getDescriptionBox() const noexcept { return descriptionBox; }
    const juce::Label& getInfoLabel() const noexcept { return infoLabel; }
    bool hasThumbnail() const noexcept { return thumbnail != nullptr; }
    /** True while a thumbnail's bytes are read or decoded on a worker (any thread may ask). */
    bool isDecodingThumbnail() const noexcept { return decodesRunning->load() > 0; }
    bool isPolling() const noexcept { return isTimerRunning(); }
    /** One poll of the package's state (the timer's tick). */
    void poll() { timerCallback(); }

    /** The progress bar's colour when no product look-and-feel gives one. */
    static constexpr juce::uint32 defaultProgressColour = 0xff37c9db;

private:
    void timerCallback() override;
    void downloadClicked();
    void applyProgressColours();
    void loadThumbnail (const juce::String& source);
    void decodeOnWorker (const char* spanName, std::function<juce::MemoryBlock()> read);

    const Layout layout;
    const juce::String slug;
    double progress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    juce::Label titleLabel, infoLabel;
    juce::TextEditor descriptionBox;
    std::unique_ptr<juce::Drawable> placeholderThumbnail, thumbnail, downloadIcon, downloadIconHover;
    std::unique_ptr<juce::DrawableButton> downloadButton;
    std::shared_ptr<LibraryPackages> packages;
    std::shared_ptr<juce::ThreadPool> workers;
    std::shared_ptr<std::atomic<int>> decodesRunning = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryItem)
};
