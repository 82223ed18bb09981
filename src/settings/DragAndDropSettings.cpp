/*
 * Edits the recording options in the settings store and manages the folders where recordings are
 * kept. The constructor loads the stored values into the controls and then measures the folders;
 * later edits are written when a field commits or the switch is clicked. Changing the folder and
 * clearing recordings both go through hooks that answer by callback, so those callbacks check that
 * the page still exists before touching it. Sizes are measured again after either action, from the
 * same file search that decides what is deleted.
 */
#include "settings/DragAndDropSettings.h"

#include "core/DataFolders.h"
#include "core/SettingsStore.h"
#include "core/TextUtilities.h"
#include "settings/SettingsHooks.h"

#include <iostream>

namespace
{
    juce::String readReleaseTime()
    {
        // Shown with one decimal, so a stored 2 reads "2.0".
        const auto value = (float) (double) SettingsStore::getInstance().getValue (settings_keys::recorder_release_time);
        return juce::String (value, 1);
    }
}

DragAndDropSettings::DragAndDropSettings()
{
    textEditLookAndFeel.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x33000000));
    textEditLookAndFeel.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    textEditLookAndFeel.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditLookAndFeel.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    textEditLookAndFeel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff376cf5).withAlpha (0.5f));
    textEditLookAndFeel.setColour (juce::Label::textColourId, juce::Colour (0xb3ffffff));

    auto& settings = SettingsStore::getInstance();

    stemsSwitch.setLookAndFeel (&controlsLookAndFeel);
    stemsSwitch.setClickingTogglesState (true);
    // Set without a notification, because loading the stored state is not an edit.
    stemsSwitch.setToggleState ((bool) settings.getValue (settings_keys::enable_stems), juce::dontSendNotification);
    stemsSwitch.onClick = [this] { SettingsStore::getInstance().setValue (settings_keys::enable_stems, stemsSwitch.getToggleState()); };

    // The fields take their look before their texts: a text editor keeps the colour a text
    // was inserted with.
    for (auto* field : { &maxDurationField, &releaseField })
    {
        field->setLookAndFeel (&textEditLookAndFeel);
        field->getEditor().setLookAndFeel (&textEditLookAndFeel);
    }

    auto& minutes = maxDurationField.getEditor();
    // Two digits limit the entry to 99 minutes. Zero and an empty field are still possible here
    // and are dealt with on commit.
    minutes.setInputRestrictions (2, "0123456789");
    maxDurationField.setSuffix ("min");
    // The store holds seconds and the field shows whole minutes: 300 becomes 5, and 90 becomes 1
    // because the division drops the rest.
    minutes.setText (juce::String ((int) settings.getValue (settings_keys::autoplay_max_duration) / 60), juce::sendNotification);
    maxDurationField.onCommit = [this] { commitMaxDuration(); };

    // The second argument hands the filter over to the editor, which deletes it.
    releaseField.getEditor().setInputFilter (new DecimalPlaceFilter(), true);
    releaseField.setSuffix ("sec");
    releaseField.getEditor().setText (readReleaseTime(), juce::sendNotification);
    releaseField.onCommit = [this] { commitReleaseTime(); };

    changeButton.setLookAndFeel (&controlsLookAndFeel);
    clearStemsButton.setLookAndFeel (&destructiveLookAndFeel);
    clearStereoButton.setLookAndFeel (&destructiveLookAndFeel);

    stemsRow.setControl (&stemsSwitch, 36, 20);
    maxDurationRow.setControl (&maxDurationField, 80, 32);
    releaseRow.setControl (&releaseField, 80, 32);
    folderRow.setControl (&changeButton, getSettingsButtonWidth (changeButton), 32);
    stemStorageRow.setControl (&clearStemsButton, getSettingsButtonWidth (clearStemsButton), 32);
    stereoStorageRow.setControl (&clearStereoButton, getSettingsButtonWidth (clearStereoButton), 32);

    for (auto* row : { &stemsRow, &maxDurationRow, &releaseRow })
        recordingSection.addRow (*row);
    for (auto* row : { &folderRow, &stemStorageRow, &stereoStorageRow })
        storageSection.addRow (*row);

    addSection (recordingSection);
    addSection (storageSection);

    const auto folder = getDragAndDropFolder().getFullPathName();
    folderRow.setDescription (folder.isEmpty() ? juce::String ("unknown") : folder);
    stemsRow.setDescription (stemsDescription);

    // Lets a click on the page take the keyboard focus away from a text field.
    setWantsKeyboardFocus (true);

    refreshStorageSizes();
    setupButtonActions();
}

DragAndDropSettings::~DragAndDropSettings()
{
    // The inner editor was given the look and feel separately, so it has to be released separately
    // as well.
    for (auto* field : { &maxDurationField, &releaseField })
    {
        field->getEditor().setLookAndFeel (nullptr);
        field->setLookAndFeel (nullptr);
    }

    for (juce::Component* control : { (juce::Component*) &stemsSwitch, (juce::Component*) &changeButton,
                                      (juce::Component*) &clearStemsButton, (juce::Component*) &clearStereoButton })
        control->setLookAndFeel (nullptr);
}

void DragAndDropSettings::refreshStorageSizes()
{
    stemStorageRow.setDescription (formatFolderSize (getStemRecordingsFolder()));
    stereoStorageRow.setDescription (formatFolderSize (getMixRecordingsFolder()));
}

juce::Array<juce::File> DragAndDropSettings::findRecordings (const juce::File& folder)
{
    // Looks at the folder itself and not at its subfolders, and takes just files with the wav
    // extension. A missing folder gives an empty list. Both the size display and the deletion rely
    // on this rule, so a change here alters what gets deleted.
    juce::Array<juce::File> recordings;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (entry.getFile().hasFileExtension ("wav"))
                recordings.add (entry.getFile());

    return recordings;
}

juce::String DragAndDropSettings::formatFolderSize (const juce::File& folder)
{
    // Stays at this text when the folder does not exist, which is different from an existing
    // folder with no recordings, whose total of zero is formatted by formatByteSize.
    juce::String size ("0KB");

    if (folder != juce::File() && folder.exists())
    {
        // Counted in 64 bits, as a folder of recordings can pass the 2 GB that a 32-bit int can
        // hold.
        std::int64_t total = 0;
        for (const auto& recording : findRecordings (folder))
            total += recording.getSize();

        size = formatByteSize (total);
    }

    return size + " on disk. Clearing them cannot be undone.";
}

void DragAndDropSettings::commitMaxDuration()
{
    auto& editor = maxDurationField.getEditor();
    // An empty field gives no digits and so 0, which is raised to 1 in the editor and in the
    // store. An entry of 12 is stored as 720 seconds.
    const auto digits = editor.getText().initialSectionContainingOnly ("0123456789");
    auto minutes = digits.getIntValue();

    if (minutes < 1)
    {
        editor.setText ("1", juce::dontSendNotification);
        minutes = 1;
    }

    SettingsStore::getInstance().setValue (settings_keys::autoplay_max_duration, minutes * 60);
}

void DragAndDropSettings::commitReleaseTime()
{
    auto& editor = releaseField.getEditor();
    // Text without a number reads as 0 and becomes 1.5, while 12 becomes 9.9.
    const auto value = juce::jlimit (1.5f, 9.9f, editor.getText().getFloatValue());

    SettingsStore::getInstance().setValue (settings_keys::recorder_release_time, (double) value);
    // The limited value is written back, so the field shows what was stored, rounded to one
    // decimal: 3.27 is stored but reads "3.3".
    editor.setText (juce::String (value, 1), juce::dontSendNotification);
}

void DragAndDropSettings::setupButtonActions()
{
    changeButton.onClick = [this]
    {
        // The answer can arrive after the page has been closed. The safe pointer is null by then,
        // and the choice is dropped.
        juce::Component::SafePointer<DragAndDropSettings> page (this);
        const auto start = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        getSettingsHooks().chooseFolder (*this, folderDialog, folderChooserTitle, start, [page] (const juce::File& chosen)
        {
            if (page != nullptr)
                page->applyNewFolder (chosen);
        });
    };

    clearStemsButton.onClick = [this] { clearRecordingsFolder (getStemRecordingsFolder(), "stem"); };
    clearStereoButton.onClick = [this] { clearRecordingsFolder (getMixRecordingsFolder(), "stereo"); };
}

void DragAndDropSettings::applyNewFolder (const juce::File& chosen)
{
    const auto path = chosen.getFullPathName();
    // An empty path means that no folder was chosen, so nothing changes.
    if (path.isEmpty())
        return;

    try
    {
        // Comes before the log entry and the new description, so if it throws, the row goes on
        // showing the old folder and the user gets the message.
        setDragAndDropFolder (chosen);
    }
    catch (const vardel::AssetException& failure)
    {
        const auto message = juce::String::fromUTF8 (failure.what());
        std::cout << message << std::endl;
        getSettingsHooks().showMessage (juce::MessageBoxIconType::WarningIcon, "Vardel Studio", message, this);
        return;
    }

    logModifiedSettings ("Action", "Changed Recordings Folder");

    if (path != folderRow.getDescription())
        folderRow.setDescription (path);

    // The folder change can affect where recordings are found, so both sizes are read again.
    refreshStorageSizes();
}

void DragAndDropSettings::clearRecordingsFolder (const juce::File& folder, const juce::String& kind)
{
    // This first search only supplies the total for the question; nothing is deleted before the
    // answer.
    const auto recordings = findRecordings (folder);
    std::int64_t total = 0;
    for (const auto& recording : recordings)
        total += recording.getSize();

    const auto message = "Delete the " + kind + " recordings in\n" + folder.getFullPathName() + "?\n\n"
                       + formatByteSize (total) + " of recordings will be removed. This cannot be undone.";

    juce::Component::SafePointer<DragAndDropSettings> page (this);
    // The folder is captured by value, so a confirmed deletion is carried out even if the page has
    // closed. The files are searched again at that point, so recordings added while the question
    // was open are removed too.
    getSettingsHooks().confirm ("Vardel Studio", message, this, [page, folder] (bool confirmed)
    {
        if (! confirmed)
            return;

        // Only what the recorder writes there: other files and folders of a chosen folder stay.
        for (const auto& recording : findRecordings (folder))
            recording.deleteFile();

        // Makes sure the folder exists afterwards, even if it was missing; an existing one is left
        // alone.
        folder.createDirectory();

        if (page != nullptr)
            page->refreshStorageSizes();
    });
}
