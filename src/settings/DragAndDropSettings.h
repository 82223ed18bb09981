/*
 * Declares a settings page with two sections, one for recording options and one for storage, whose
 * rows pair a title with a switch, a number field or a button. The page owns the rows and controls
 * as members, while rows and sections work through pointers to them. The number fields signal a
 * commit through a callback, and the folder dialog is kept by the page itself. A page refresh goes
 * straight to the storage sizes.
 */
#pragma once

#include "settings/DragAndDropTextEdit.h"
#include "settings/SettingsLayout.h"
#include "ui/widgets/InWindowFileDialog.h"

/** "Drag & Drop": the recorder's settings, the recordings folder and the space its takes use. */
class DragAndDropSettings : public SettingsPane
{
public:
    DragAndDropSettings();
    ~DragAndDropSettings() override;

    void refresh() override { refreshStorageSizes(); }
    void refreshStorageSizes();

    /** The recordings the row counts (and Clear removes): the WAV files directly inside. */
    static juce::Array<juce::File> findRecordings (const juce::File& folder);
    /** "<size> on disk. Clearing them cannot be undone."; a missing folder counts "0KB". */
    static juce::String formatFolderSize (const juce::File& folder);

    juce::ToggleButton& getStemsSwitch() noexcept { return stemsSwitch; }
    DragAndDropTextEdit& getMaxDurationField() noexcept { return maxDurationField; }
    DragAndDropTextEdit& getReleaseField() noexcept { return releaseField; }
    juce::TextButton& getChangeButton() noexcept { return changeButton; }
    juce::TextButton& getClearStemsButton() noexcept { return clearStemsButton; }
    juce::TextButton& getClearStereoButton() noexcept { return clearStereoButton; }
    /* Rows are handed out const, unlike the controls: callers can read them, but changing their
       text or control stays with the page. */
    const SettingsRow& getFolderRow() const noexcept { return folderRow; }
    const SettingsRow& getStemStorageRow() const noexcept { return stemStorageRow; }
    const SettingsRow& getStereoStorageRow() const noexcept { return stereoStorageRow; }

private:
    void setupButtonActions();
    void commitMaxDuration();
    void commitReleaseTime();
    void applyNewFolder (const juce::File& chosen);
    void clearRecordingsFolder (const juce::File& folder, const juce::String& kind);

    const juce::String folderChooserTitle { "Choose New Drag and Drop Folder Location..." };
    const juce::String stemsDescription { "Uses more disk space and takes slightly longer to export." };
    /* Kept as a member because the chooseFolder hook borrows the page's dialog by reference
       instead of creating one. */
    vardel::InWindowFileDialog folderDialog;

    /* Declared ahead of the switch, fields and buttons: members are destroyed in reverse order, so
       the look-and-feel objects outlive the controls. */
    SettingsControlsLAF controlsLookAndFeel { 0 };
    SettingsControlsLAF destructiveLookAndFeel { 1 };
    SettingsTextEditLAF textEditLookAndFeel;

    SettingsSection recordingSection { "Recording" };
    SettingsRow stemsRow { "Record performance as stems" };
    juce::ToggleButton stemsSwitch;
    SettingsRow maxDurationRow { "Max recording duration", "Longest recording made with Start/Stop." };
    DragAndDropTextEdit maxDurationField;
    SettingsRow releaseRow { "Release duration", "Extra time recorded after you stop, so tails can ring out." };
    DragAndDropTextEdit releaseField;

    SettingsSection storageSection { "Storage" };
    SettingsRow folderRow { "Recordings folder" };
    juce::TextButton changeButton { "Change..." };
    SettingsRow stemStorageRow { "Stem recordings" };
    juce::TextButton clearStemsButton { "Clear" };
    SettingsRow stereoStorageRow { "Stereo recordings" };
    juce::TextButton clearStereoButton { "Clear" };
};
