/*
 * Holds the controls of the audio page as members for its whole life, while the sections show just
 * the rows that suit the current device. The page owns no audio state: it works on an outputs
 * object and the device manager obtained from it. Callers can refresh a section by itself, and the
 * private callbacks for changes, time and visibility keep the page current between those calls.
 */
#pragma once

#include "settings/SettingsLayout.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

class StandaloneAudioOutputs;

/** "Audio" (the program only): driver, device, rate and buffer size, where the stereo pair
    plays on the device's outputs, a test tone, and the MIDI devices. */
class AudioSettings : public SettingsPane,
                      private juce::ChangeListener,
                      private juce::Timer
{
public:
    /* Both the outputs object and its device manager are kept by reference and must outlive the
       page. */
    AudioSettings (StandaloneAudioOutputs& outputs, const juce::Value& theme);
    /* Defined where MidiInputRow is complete, since destroying the vector of unique pointers needs
       the full type. */
    ~AudioSettings() override;

    /** The page came into view: the MIDI poll runs again. */
    void refresh() override;

    /* Each of these three rebuilds one section from the current state and lays out the page again.
       They can be called in any order. */
    void refreshDevice();
    void refreshOutputs();
    void refreshMidi();
    /* Tries the setup, goes back to the previous one with a message if it fails, and refreshes the
       page in both cases. */
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    /** "512 samples (10.7 ms)". */
    static juce::String formatBufferSize (int samples, double sampleRate);

    /** The system's MIDI devices; replaceable for tests. */
    using MidiDeviceLister = std::function<juce::Array<juce::MidiDeviceInfo>()>;
    /* The constructor already calls both listers, so a replacement set afterwards takes effect at
       the next poll or refreshMidi. */
    MidiDeviceLister listMidiInputs = [] { return juce::MidiInput::getAvailableDevices(); };
    MidiDeviceLister listMidiOutputs = [] { return juce::MidiOutput::getAvailableDevices(); };

    static constexpr int midiPollIntervalMs = 1000;
    /* Layout items use their table index plus one, so this id stays free as long as the table has
       at most six entries. */
    static constexpr int customLayoutItem = 7;

    juce::ComboBox& getDriverBox() noexcept { return driverBox; }
    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    juce::ComboBox& getSampleRateBox() noexcept { return sampleRateBox; }
    juce::ComboBox& getBufferSizeBox() noexcept { return bufferSizeBox; }
    juce::ComboBox& getLayoutBox() noexcept { return layoutBox; }
    juce::ComboBox& getLeftBox() noexcept { return leftBox; }
    juce::ComboBox& getRightBox() noexcept { return rightBox; }
    juce::ComboBox& getMidiOutputBox() noexcept { return midiOutputBox; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    /* Never null: the button exists even while its row is left out of the section. */
    juce::TextButton* getControlPanelButton() noexcept { return &controlPanelButton; }
    juce::TextButton* getResetButton() noexcept { return &resetButton; }
    const SettingsSection& getDeviceSection() const noexcept { return deviceSection; }
    const SettingsSection& getOutputSection() const noexcept { return outputSection; }
    const SettingsSection& getMidiSection() const noexcept { return midiSection; }
    /** The switch of each MIDI input row, in row order. */
    std::vector<juce::ToggleButton*> getMidiInputSwitches() const;

private:
    struct MidiInputRow;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void updateMidiPoll();
    void pollMidiDevices();
    void refreshAll();
    void relayout();
    void setupActions();

    /* The page registers as a change listener on this object and removes itself in the destructor. */
    StandaloneAudioOutputs& outputs;
    juce::AudioDeviceManager& deviceManager;
    /* Identifiers as of the last MIDI refresh, in list order; the poll compares the present
       devices with them. */
    juce::StringArray lastMidiInputIds, lastMidiOutputIds;

    /* Declared before the controls that use them, so both look and feel objects are destroyed
       after those controls. */
    SettingsControlsLAF controlsLookAndFeel { 0 };
    SettingsSelectorLAF selectorLookAndFeel;

    SettingsSection deviceSection { "Device" };
    SettingsRow driverRow { "Driver", "The kind of audio driver to choose a device from." };
    juce::ComboBox driverBox;
    SettingsRow outputDeviceRow { "Output device" };
    juce::ComboBox deviceBox;
    SettingsRow sampleRateRow { "Sample rate" };
    juce::ComboBox sampleRateBox;
    SettingsRow bufferSizeRow { "Buffer size", "Smaller buffers respond faster but use more CPU." };
    juce::ComboBox bufferSizeBox;
    SettingsRow controlPanelRow { "Control panel", "Opens the device's own settings." };
    juce::TextButton controlPanelButton { "Open..." };
    SettingsRow resetRow { "Reset device", "Restarts the device. Sometimes needed after changing it in its control panel." };
    juce::TextButton resetButton { "Reset" };

    SettingsSection outputSection { "Output" };
    SettingsRow layoutRow { "Speaker layout", "Vardel Studio plays in stereo: it comes out of your layout's front Left and Right." };
    juce::ComboBox layoutBox;
    SettingsRow leftRow { "Left", "The device output Left plays on." };
    juce::ComboBox leftBox;
    SettingsRow rightRow { "Right", "The device output Right plays on." };
    juce::ComboBox rightBox;
    SettingsRow testRow { "Test", "Plays a tone on Left, then on Right." };
    juce::TextButton playButton { "Play" };

    SettingsSection midiSection { "MIDI" };
    /* Rebuilt by each refreshMidi. The section is given references to these rows, so it must be
       cleared before the vector is. */
    std::vector<std::unique_ptr<MidiInputRow>> midiInputRows;
    SettingsRow noMidiInputsRow { "No MIDI inputs found" };
    SettingsRow midiOutputRow { "MIDI output", "Where Vardel Studio sends the MIDI it produces." };
    juce::ComboBox midiOutputBox;
};
