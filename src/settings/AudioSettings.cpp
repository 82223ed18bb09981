/*
 * Presents the state of the audio device manager and the output routing as three sections, and
 * sends the user's choices back to them. Each refresh method empties its section, reads the
 * current state, refills the boxes without notifications and adds the rows that apply. The
 * handlers from setupActions change the manager or the routing; a change message from the outputs
 * object rebuilds the whole page. MIDI devices are also polled by a timer while the page is
 * showing, and the MIDI rows are rebuilt when the lists of identifiers differ from the last ones
 * seen.
 */
#include "settings/AudioSettings.h"

#include "app/StandaloneAudioOutputs.h"
#include "settings/SettingsHooks.h"

namespace
{
    juce::StringArray identifiersOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray ids;
        for (const auto& device : devices)
            ids.add (device.identifier);
        return ids;
    }

    // Channel lists hold pairs of channel index and name; an index that is not in the list, such
    // as a negative one, gives false.
    bool hasChannel (const StandaloneAudioOutputs::ChannelList& channels, int channel)
    {
        return std::any_of (channels.begin(), channels.end(), [channel] (const auto& entry) { return entry.first == channel; });
    }
}

// Keeps a MIDI input's row and its switch together. Each one is allocated on its own, so the
// addresses given to the section and to the click handler stay valid while the vector grows.
struct AudioSettings::MidiInputRow
{
    explicit MidiInputRow (const juce::String& name) : row (name) {}

    SettingsRow row;
    juce::ToggleButton toggle;
};

AudioSettings::AudioSettings (StandaloneAudioOutputs& outputsToEdit, const juce::Value& theme)
    : outputs (outputsToEdit), deviceManager (outputsToEdit.getDeviceManager()), selectorLookAndFeel (theme)
{
    const std::pair<SettingsRow*, juce::ComboBox*> boxes[] = {
        { &driverRow, &driverBox }, { &outputDeviceRow, &deviceBox }, { &sampleRateRow, &sampleRateBox },
        { &bufferSizeRow, &bufferSizeBox }, { &layoutRow, &layoutBox }, { &leftRow, &leftBox },
        { &rightRow, &rightBox }, { &midiOutputRow, &midiOutputBox }
    };

    for (auto [row, box] : boxes)
    {
        box->setLookAndFeel (&selectorLookAndFeel);
        // Boxes with short texts are 160 wide, the others 240.
        const auto narrow = box == &sampleRateBox || box == &leftBox || box == &rightBox;
        row->setControl (box, narrow ? 160 : 240, 32);
    }

    const std::pair<SettingsRow*, juce::TextButton*> buttons[] = {
        { &controlPanelRow, &controlPanelButton }, { &resetRow, &resetButton }, { &testRow, &playButton }
    };

    for (auto [row, button] : buttons)
    {
        button->setLookAndFeel (&controlsLookAndFeel);
        row->setControl (button, getSettingsButtonWidth (*button), 32);
    }

    addSection (deviceSection);
    addSection (outputSection);
    addSection (midiSection);

    setupActions();

    // Registered before the first refresh, and removed again in the destructor because the outputs
    // object is only referenced here.
    outputs.addChangeListener (this);
    lastMidiInputIds = identifiersOf (listMidiInputs());
    lastMidiOutputIds = identifiersOf (listMidiOutputs());

    refreshDevice();
    refreshOutputs();
    refreshMidi();
}

AudioSettings::~AudioSettings()
{
    // The timer and the change listener stop first, so neither can call back into a page that is
    // being taken apart.
    stopTimer();
    outputs.removeChangeListener (this);

    for (auto* box : { &driverBox, &deviceBox, &sampleRateBox, &bufferSizeBox, &layoutBox, &leftBox, &rightBox, &midiOutputBox })
        box->setLookAndFeel (nullptr);
    for (auto* button : { &controlPanelButton, &resetButton, &playButton })
        button->setLookAndFeel (nullptr);
    for (auto& input : midiInputRows)
        input->toggle.setLookAndFeel (nullptr);
}

juce::String AudioSettings::formatBufferSize (int samples, double sampleRate)
{
    // 512 samples at 48000 Hz give 512 * 1000 / 48000 = 10.67, shown as 10.7 ms. A rate of zero or
    // less shows 0.0 ms instead of dividing by it.
    const auto ms = sampleRate > 0.0 ? samples * 1000.0 / sampleRate : 0.0;
    return juce::String (samples) + " samples (" + juce::String (ms, 1) + " ms)";
}

void AudioSettings::refresh()
{
    // Polls at once, so devices that came or went while the page was hidden appear without waiting
    // for the first timer tick.
    pollMidiDevices();
    updateMidiPoll();
}

void AudioSettings::relayout()
{
    updateLayout();
}

void AudioSettings::refreshAll()
{
    refreshDevice();
    refreshOutputs();
    refreshMidi();
}

//==============================================================================
void AudioSettings::refreshDevice()
{
    // The rows are taken out and added again in a fixed order, which lets optional rows appear or
    // vanish with the driver and device. The boxes are members and survive this.
    deviceSection.clearRows();

    const auto& types = deviceManager.getAvailableDeviceTypes();
    auto* currentType = deviceManager.getCurrentDeviceTypeObject();

    // With a single driver type there is nothing to choose, so the row is left out.
    if (types.size() > 1)
    {
        driverBox.clear (juce::dontSendNotification);
        for (int i = 0; i < types.size(); ++i)
            if (const auto name = types[i]->getTypeName(); name.isNotEmpty())
                driverBox.addItem (name, i + 1);

        // A current type that is null or not in the list has index -1, which gives id 0, and that
        // leaves the box without a selection.
        driverBox.setSelectedId (types.indexOf (currentType) + 1, juce::dontSendNotification);
        deviceSection.addRow (driverRow);
    }

    const auto setup = deviceManager.getAudioDeviceSetup();
    deviceBox.clear (juce::dontSendNotification);

    if (currentType != nullptr)
    {
        // Id 1 stands for no device, so device i gets id i + 2: the first device is item 2.
        deviceBox.addItem ("None", 1);
        const auto names = currentType->getDeviceNames (false);
        auto selected = 1;

        for (int i = 0; i < names.size(); ++i)
        {
            // A combo box item needs a text. Skipping an unnamed device does not shift the ids of
            // those after it.
            if (names[i].isEmpty())
                continue;

            deviceBox.addItem (names[i], i + 2);
            // If two devices share a name, the first one is selected; the test for 1 stops later
            // matches from replacing it.
            if (names[i] == setup.outputDeviceName && selected == 1)
                selected = i + 2;
        }

        deviceBox.setSelectedId (selected, juce::dontSendNotification);
    }

    deviceSection.addRow (outputDeviceRow);

    // Rates and buffer sizes come from the open device, so without one these rows are left out.
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto currentRate = device->getCurrentSampleRate();
        sampleRateBox.clear (juce::dontSendNotification);

        for (auto rate : device->getAvailableSampleRates())
            if (const auto rounded = juce::roundToInt (rate); rounded != 0)
                sampleRateBox.addItem (juce::String (rounded) + " Hz", rounded);

        sampleRateBox.setSelectedId (juce::roundToInt (currentRate), juce::dontSendNotification);
        deviceSection.addRow (sampleRateRow);

        bufferSizeBox.clear (juce::dontSendNotification);
        // The size in samples serves as the id, which the change handler reads back as the new
        // buffer size. The milliseconds in the text depend on the current rate, so the list must
        // be refilled when the rate changes.
        for (auto size : device->getAvailableBufferSizes())
            if (size > 0)
                bufferSizeBox.addItem (formatBufferSize (size, currentRate), size);

        bufferSizeBox.setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
        deviceSection.addRow (bufferSizeRow);

        // The reset button is offered together with the control panel, and neither is shown for a
        // device without one.
        if (device->hasControlPanel())
        {
            deviceSection.addRow (controlPanelRow);
            deviceSection.addRow (resetRow);
        }
    }

    relayout();
}

void AudioSettings::refreshOutputs()
{
    outputSection.clearRows();

    const auto deviceChannels = outputs.getDeviceOutputChannels();
    const auto active = outputs.getActiveOutputChannels();
    const auto n = (int) deviceChannels.size();
    const auto& layouts = getOutputLayouts();

    layoutBox.clear (juce::dontSendNotification);
    // Custom is the answer unless a layout that fits the device matches the stored key. A stored
    // layout needing six channels therefore shows as Custom on a device with two.
    auto selectedLayout = customLayoutItem;

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        if (layouts[i].channels > n)
            continue;

        // The id follows the position in the full table, not in the box, so layouts left out above
        // do not disturb the lookup in the change handler.
        layoutBox.addItem (layouts[i].label, (int) i + 1);
        if (selectedLayout == customLayoutItem && outputs.layout == layouts[i].key)
            selectedLayout = (int) i + 1;
    }

    layoutBox.addItem ("Custom", customLayoutItem);
    layoutBox.setSelectedId (selectedLayout, juce::dontSendNotification);

    leftBox.clear (juce::dontSendNotification);
    rightBox.clear (juce::dontSendNotification);

    for (const auto& [index, name] : deviceChannels)
    {
        if (name.isEmpty())
            continue;

        // Ids are the channel index plus one, since channel 0 would otherwise get the reserved id
        // 0.
        leftBox.addItem (name, index + 1);
        rightBox.addItem (name, index + 1);
    }

    // The routing names device outputs; a pair that is not open shows the first two open ones.
    if (hasChannel (active, outputs.left) && hasChannel (active, outputs.right))
    {
        leftBox.setSelectedId (outputs.left + 1, juce::dontSendNotification);
        rightBox.setSelectedId (outputs.right + 1, juce::dontSendNotification);
    }
    else
    {
        // Id 0 leaves a box empty when there is no first or second open channel. This changes what
        // is shown, not the routing.
        leftBox.setSelectedId (active.size() > 0 ? active[0].first + 1 : 0, juce::dontSendNotification);
        rightBox.setSelectedId (active.size() > 1 ? active[1].first + 1 : 0, juce::dontSendNotification);
    }

    // The routing rows need a device with at least two outputs, while the test row needs just one
    // open channel.
    if (n >= 2)
    {
        outputSection.addRow (layoutRow);
        outputSection.addRow (leftRow);
        outputSection.addRow (rightRow);
    }

    if (! active.empty())
        outputSection.addRow (testRow);

    // The section disappears altogether when it has no rows.
    outputSection.setVisible (n >= 2 || ! active.empty());
    relayout();
}

void AudioSettings::refreshMidi()
{
    // The section drops the rows and the switches drop their look and feel before the row objects
    // are destroyed.
    midiSection.clearRows();
    for (auto& input : midiInputRows)
        input->toggle.setLookAndFeel (nullptr);
    midiInputRows.clear();

    const auto inputs = listMidiInputs();
    // Recording the identifiers here keeps the next poll from seeing the same devices as a change
    // and rebuilding again.
    lastMidiInputIds = identifiersOf (inputs);

    for (const auto& device : inputs)
    {
        auto input = std::make_unique<MidiInputRow> (device.name);
        auto& toggle = input->toggle;
        toggle.setLookAndFeel (&controlsLookAndFeel);
        toggle.setClickingTogglesState (true);
        toggle.setToggleState (deviceManager.isMidiInputDeviceEnabled (device.identifier), juce::dontSendNotification);
        // The identifier is copied because the device list ends with this method. The switch is
        // captured by reference, which holds because the handler belongs to that same switch.
        toggle.onClick = [this, &toggle, id = device.identifier]
        {
            deviceManager.setMidiInputDeviceEnabled (id, toggle.getToggleState());
        };

        input->row.setControl (&toggle, 36, 20);
        midiSection.addRow (input->row);
        midiInputRows.push_back (std::move (input));
    }

    if (inputs.isEmpty())
        midiSection.addRow (noMidiInputsRow);

    const auto midiOutputs = listMidiOutputs();
    lastMidiOutputIds = identifiersOf (midiOutputs);

    midiOutputBox.clear (juce::dontSendNotification);
    // Same numbering as the device box: 1 is none and output i is i + 2. None is selected first
    // and stays so if the default output is not connected.
    midiOutputBox.addItem ("None", 1);
    midiOutputBox.setSelectedId (1, juce::dontSendNotification);

    const auto defaultOutput = deviceManager.getDefaultMidiOutputIdentifier();
    for (int i = 0; i < midiOutputs.size(); ++i)
    {
        midiOutputBox.addItem (midiOutputs[i].name, i + 2);
        // An empty default means that no output is chosen, so it must not be matched against the
        // list.
        if (defaultOutput.isNotEmpty() && midiOutputs[i].identifier == defaultOutput)
            midiOutputBox.setSelectedId (i + 2, juce::dontSendNotification);
    }

    midiSection.addRow (midiOutputRow);
    relayout();
}

std::vector<juce::ToggleButton*> AudioSettings::getMidiInputSwitches() const
{
    // The pointers are valid until the next refreshMidi, which destroys the switches and makes new
    // ones.
    std::vector<juce::ToggleButton*> switches;
    for (const auto& input : midiInputRows)
        switches.push_back (&input->toggle);
    return switches;
}

//==============================================================================
void AudioSettings::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // Taken before the change, so that a setup the device refuses can be replaced by the one that
    // was in use. An empty error string means success.
    const auto previous = deviceManager.getAudioDeviceSetup();
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
    {
        getSettingsHooks().showMessage (juce::MessageBoxIconType::WarningIcon, "Error when trying to open audio device!", error, nullptr);
        deviceManager.setAudioDeviceSetup (previous, true);
    }

    // Runs after a failure too, so the boxes go back from the refused choice to what the manager
    // reports.
    refreshAll();
}

void AudioSettings::setupActions()
{
    driverBox.onChange = [this]
    {
        // Ids are positions in the type list plus one; the range check ignores an empty selection,
        // id 0.
        const auto item = driverBox.getSelectedId();
        const auto& types = deviceManager.getAvailableDeviceTypes();
        if (item >= 1 && item <= types.size())
            deviceManager.setCurrentAudioDeviceType (types[item - 1]->getTypeName(), true);
    };

    deviceBox.onChange = [this]
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        // An empty device name asks the manager for no output device.
        const auto name = deviceBox.getSelectedId() == 1 ? juce::String() : deviceBox.getText();
        setup.outputDeviceName = name;

        // A driver type that does not separate inputs from outputs opens one device for both, so
        // both names must be the same.
        if (auto* type = deviceManager.getCurrentDeviceTypeObject(); type != nullptr && ! type->hasSeparateInputsAndOutputs())
            setup.inputDeviceName = name;

        // The channels chosen on the previous device may not exist on this one, so the default set
        // is opened.
        setup.useDefaultOutputChannels = true;
        applySetup (setup);
    };

    sampleRateBox.onChange = [this]
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        // The number is read from the start of the text, so "48000 Hz" gives 48000.
        setup.sampleRate = sampleRateBox.getText().getDoubleValue();
        applySetup (setup);
    };

    bufferSizeBox.onChange = [this]
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = bufferSizeBox.getSelectedId();
        applySetup (setup);
    };

    controlPanelButton.onClick = [this]
    {
        // The device is restarted only when showControlPanel returns true, which is how JUCE
        // reports that it needs to be reopened.
        if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->showControlPanel())
            outputs.restartAudioDevice();
    };

    resetButton.onClick = [this] { outputs.restartAudioDevice(); };

    layoutBox.onChange = [this]
    {
        const auto item = layoutBox.getSelectedId();
        const auto& layouts = getOutputLayouts();

        // A table layout brings its own pair of channels. Any other item, Custom included, keeps
        // the present pair and passes it on as a custom routing.
        if (item >= 1 && item <= (int) layouts.size())
        {
            const auto& layout = layouts[(size_t) item - 1];
            outputs.layout = layout.key;
            outputs.left = layout.left;
            outputs.right = layout.right;
            outputs.applyRouting();
        }
        else
        {
            outputs.setCustomRouting (outputs.left, outputs.right);
        }
    };

    // Both boxes share this handler, because a routing is set as a pair even when one side
    // changes. Id 3 becomes channel 2, undoing the offset from refreshOutputs.
    const auto choosePair = [this] { outputs.setCustomRouting (leftBox.getSelectedId() - 1, rightBox.getSelectedId() - 1); };
    leftBox.onChange = choosePair;
    rightBox.onChange = choosePair;

    playButton.onClick = [this]
    {
        // The tone needs an open device with a valid rate and a bound callback; otherwise the
        // click does nothing.
        auto* device = deviceManager.getCurrentAudioDevice();
        if (device == nullptr || device->getCurrentSampleRate() <= 0.0 || ! outputs.requestTestTone)
            return;

        outputs.requestTestTone (device->getCurrentSampleRate());
    };

    midiOutputBox.onChange = [this]
    {
        const auto item = midiOutputBox.getSelectedId();
        const auto midiOutputs = listMidiOutputs();

        // With three outputs the valid ids are 2 to 4, and item 2 is the first output. Everything
        // else clears the default output by passing an empty identifier.
        if (item >= 2 && item <= midiOutputs.size() + 1)
            deviceManager.setDefaultMidiOutputDevice (midiOutputs[item - 2].identifier);
        else
            deviceManager.setDefaultMidiOutputDevice ({});

        // Reads the default output back from the manager, so the box shows what was really set.
        refreshMidi();
    };
}

//==============================================================================
void AudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message does not say what changed, so all three sections are rebuilt.
    refreshAll();
}

void AudioSettings::visibilityChanged()
{
    updateMidiPoll();
}

void AudioSettings::parentHierarchyChanged()
{
    updateMidiPoll();
}

void AudioSettings::updateMidiPoll()
{
    if (isShowing())
    {
        // Starting a running timer would begin its interval again, so repeated visibility events
        // could keep delaying the poll.
        if (! isTimerRunning())
            startTimer (midiPollIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void AudioSettings::timerCallback()
{
    // Hiding a parent calls neither visibilityChanged nor parentHierarchyChanged on this page, so
    // the timer checks for itself and stops. It starts again through refresh or one of those two
    // callbacks.
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    pollMidiDevices();
}

void AudioSettings::pollMidiDevices()
{
    // The comparison includes the order, so a reordered list also rebuilds the rows.
    if (identifiersOf (listMidiInputs()) != lastMidiInputIds || identifiersOf (listMidiOutputs()) != lastMidiOutputIds)
        refreshMidi();
}
