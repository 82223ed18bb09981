#pragma once

#include "library/MissingVolumes.h"
#include "ui/widgets/InWindowFileDialog.h"
#include "views/DesktopPopupWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

/** "Missing Samples": the missing files of a loaded preset by folder, a paragraph on why
    they are missing, and the two remedies: searching a folder for moved samples ("Locate...")
    and pointing to the moved library ("Locate Library Folder..."). Rechecks after each and
    hides itself once nothing is missing. Message thread. */
class MissingAssetsWindow : public vardel::DesktopPopupWindow
{
public:
    class SearchThread;
    class FileList;

    struct Group
    {
        juce::String folder;
        juce::StringArray files;
    };

    /** The missing paths, one a line. */
    explicit MissingAssetsWindow (const juce::String& missingList);
    /** With the volume tables given (tests). */
    MissingAssetsWindow (const juce::String& missingList, missing_volumes::MountTables tables);
    ~MissingAssetsWindow() override;

    /** Reloads the preset (the flag: the library location just changed) and gives the paths
        still missing, or no value for the window to check them itself. */
    std::function<std::optional<juce::String> (bool libraryChanged)> onRecheck;

    void setMissingAssets (const juce::String& missingList);
    void setStatus (const juce::String& text, bool warning);

    void locateClicked();
    void locateLibraryClicked();
    void applyLibraryFolder (const juce::File& folder);
    void startSearch (const juce::File& folder);
    void stopSearch();
    void cancelSearch();
    void searchFinished (int generation, const juce::String& folder, const juce::StringArray& found, bool stoppedEarly);
    void searchProgress (int generation, int filesChecked);
    void recheckMissing (bool libraryChanged);

    /** The window's size for its content: 560 wide. */
    juce::Rectangle<int> getIdealBounds() const;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    const juce::StringArray& getMissing() const noexcept { return missing; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getStatus() const noexcept { return status; }
    bool isStatusWarning() const noexcept { return statusIsWarning; }
    bool isSearching() const noexcept { return searchThread != nullptr; }
    FileList& getFileList() noexcept { return *fileList; }
    /** The explaining text's height at the window's width. */
    int getMessageHeight() const noexcept { return textHeight; }
    juce::TextButton& getLocateButton() noexcept { return locateButton; }
    juce::TextButton& getLocateLibraryButton() noexcept { return locateLibraryButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    SearchThread* getSearchThread() const noexcept { return searchThread.get(); }

    /** The label of a folder in the list: whole when it fits, else "…" and the longest tail that does. */
    static juce::String fitFolderLabel (const juce::String& folder, const juce::Font& font, float width);

    static constexpr int windowWidth = 560;

private:
    void chooseFolder (const juce::String& title, const juce::File& start, void (MissingAssetsWindow::*chosenAction) (const juce::File&));
    void close();
    void buildMessage();
    void updateButtons();
    void layoutText();
    void updateSize();
    juce::StringArray ownMissing() const;
    int libraryMissingCount() const;

    const missing_volumes::MountTables tables;
    juce::StringArray missing;
    std::vector<Group> groups;
    juce::String message;
    bool libraryAtLocation = false;
    juce::String status;
    bool statusIsWarning = false;
    juce::TextLayout textLayout;
    int textHeight = 0;
    std::unique_ptr<juce::Drawable> icon;
    juce::Viewport viewport;
    std::unique_ptr<FileList> fileList;
    juce::TextButton locateButton { "Locate..." }, locateLibraryButton { "Locate Library Folder..." }, okButton { "OK" };
    vardel::InWindowFileDialog folderDialog;
    std::unique_ptr<SearchThread> searchThread;
    int searchGeneration = 0;
    juce::String lastSearchFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MissingAssetsWindow)
};

/** The grouped list of missing files. */
class MissingAssetsWindow::FileList : public juce::Component
{
public:
    explicit FileList (const std::vector<Group>& groupsToShow) : groups (groupsToShow) {}

    int getIdealHeight() const;
    void updateLabels();
    const juce::StringArray& getLabels() const noexcept { return labels; }

    void paint (juce::Graphics&) override;
    void resized() override { updateLabels(); }

private:
    const std::vector<Group>& groups;
    juce::StringArray labels;
};

/** One search below a folder for the wanted file names; reports to the window through
    posted messages that check the window and the search's generation. */
class MissingAssetsWindow::SearchThread : public juce::Thread
{
public:
    SearchThread (MissingAssetsWindow& window, int generation, juce::String root, std::set<juce::String> wanted);
    ~SearchThread() override;

    void run() override;

private:
    juce::Component::SafePointer<MissingAssetsWindow> window;
    const int generation;
    const juce::String root;
    const std::set<juce::String> wanted;
};

/** Searches that were stopped but may still be reading the disk, kept until they end (or
    until JUCE's shut-down), so that closing the window never waits for them. */
class StoppedSearches : public juce::DeletedAtShutdown
{
public:
    static StoppedSearches& getInstance();
    ~StoppedSearches() override;

    /** Deletes the held threads that have ended, then keeps this one. Message thread. */
    void adopt (std::unique_ptr<juce::Thread> thread);
    int getHeldCount() const;

private:
    StoppedSearches() = default;

    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<juce::Thread>> threads;
    static StoppedSearches* instance;
    static juce::CriticalSection instanceLock;
};
